#pragma once

#include "importexport/QKExportOperation.h"

namespace rr {

// Writes every attachment of the chosen entries into a zip archive, in a folder tree of category
// and entry names below "Rurureru Images". The files are staged in a private temporary folder
// that is removed at the end, whatever happens; the archive replaces the target only whole.
class QKImageExportOperation : public QKExportOperation {
  public:
    using QKExportOperation::QKExportOperation;

    static inline const QString RootFolderName = QStringLiteral("Rurureru Images");

    QString operationName() const override;
    void main() override;

  private:
    void writeArchive();
};

} // namespace rr
