/*
 * Gives the base controller a factory that builds a QKDocument for the vault type and nothing for
 * other types, and finds the open vault.
 */
#include "app/QKDocumentController.h"

#include "app/QKDocument.h"

namespace rr {

QKDocumentController::QKDocumentController(QObject* parent) : DocumentController(parent)
{
    setDefaultType(QKDocument::DocumentType);
    setDocumentFactory([](const QString& type) -> std::unique_ptr<Document> {
        if (type != QKDocument::DocumentType)
            return nullptr;
        return std::make_unique<QKDocument>();
    });
}

QKDocument* QKDocumentController::vaultDocument() const
{
    const QList<Document*> open = documents();
    // A first document of another class also gives nullptr.
    return open.isEmpty() ? nullptr : qobject_cast<QKDocument*>(open.first());
}

} // namespace rr
