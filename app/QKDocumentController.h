#pragma once

#include "platform/ui/DocumentController.h"

namespace rr {

class QKDocument;

// The application's document controller: it makes vault documents, keeps no recent documents and
// never makes an untitled document by itself.
class QKDocumentController : public DocumentController {
    Q_OBJECT
  public:
    explicit QKDocumentController(QObject* parent = nullptr);

    // The vault document: the first open document, or nullptr.
    QKDocument* vaultDocument() const;
};

} // namespace rr
