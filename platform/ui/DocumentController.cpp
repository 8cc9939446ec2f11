/*
 * Owns the open documents and finds, opens and drops them. Opening first looks for a document with
 * the same canonical path; failing that, the factory makes one, which is read, given its URL,
 * added and, if asked, shown. Document::close() comes back through shared() to removeDocument(),
 * which takes the document off the list at once but deletes it later.
 */
#include "platform/ui/DocumentController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Document.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace rr {

namespace {
// Set by the first controller and cleared by its destructor. Another controller already living
// does not take over; the next one constructed does.
DocumentController* g_shared = nullptr;

// Two spellings of one package are the same document.
QString canonicalPath(const QUrl& url)
{
    // canonicalFilePath() resolves links but is empty for a path that does not exist, so the
    // cleaned path stands in: a missing /a/b/../c compares as /a/c.
    const QString path = QDir::cleanPath(url.toLocalFile());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}
} // namespace

DocumentController::DocumentController(QObject* parent) : QObject(parent)
{
    if (!g_shared)
        g_shared = this;
}

DocumentController::~DocumentController()
{
    if (g_shared == this)
        g_shared = nullptr;
}

DocumentController* DocumentController::shared()
{
    return g_shared;
}

std::unique_ptr<Document> DocumentController::makeUntitledDocumentOfType(const QString& type, Error* error)
{
    // An unset factory and one that returns nullptr for the type end in the same error.
    std::unique_ptr<Document> document = m_factory ? m_factory(type) : nullptr;
    if (!document) {
        if (error)
            *error = Error(QStringLiteral("rurureru.document"), 1, L("Unable to make a new document"),
                           L("No kind of document is set up for %1.").arg(type));
        return nullptr;
    }
    document->setFileType(type);
    return document;
}

Document* DocumentController::addDocument(std::unique_ptr<Document> document)
{
    Document* added = document.get();
    if (added && !documents().contains(added))
        m_documents.push_back(std::move(document));
    return added;
}

void DocumentController::removeDocument(Document* document)
{
    auto it = std::find_if(m_documents.begin(), m_documents.end(),
                           [document](const std::unique_ptr<Document>& d) { return d.get() == document; });
    // A document that was never added, or is already removed, is ignored.
    if (it == m_documents.end())
        return;
    // The document may be the caller (its own close()): let it finish first.
    it->release()->deleteLater();
    // Ownership was released above, so erasing the empty pointer deletes nothing, and
    // documentForURL() no longer finds the document.
    m_documents.erase(it);
}

QList<Document*> DocumentController::documents() const
{
    QList<Document*> list;
    for (const auto& document : m_documents)
        list.append(document.get());
    return list;
}

Document* DocumentController::documentForURL(const QUrl& url) const
{
    if (!url.isLocalFile())
        return nullptr;
    // Both sides are made canonical on each call, so a link to an open package finds its document.
    const QString wanted = canonicalPath(url);
    for (const auto& document : m_documents)
        if (document->fileURL().isLocalFile() && canonicalPath(document->fileURL()) == wanted)
            return document.get();
    return nullptr;
}

void DocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display,
                                                       const OpenCompletion& completion)
{
    // An open document is handed back as it stands, without reading the disk again.
    if (Document* open = documentForURL(url)) {
        if (display)
            open->showWindows();
        if (completion)
            completion(open, true, {});
        return;
    }
    Error error;
    std::unique_ptr<Document> document = makeUntitledDocumentOfType(m_defaultType, &error);
    if (!document || !document->readFromURL(url, m_defaultType, &error)) {
        // A subclass may fail to read without filling in the error; the completion still gets one
        // that is not null.
        if (error.isNull())
            error = Error(QStringLiteral("rurureru.document"), 1, L("Unable to read file"));
        if (completion)
            completion(nullptr, false, error);
        return;
    }
    // Set only after a successful read, since this starts the presenter; a document that failed to
    // read is simply destroyed, never having been listed.
    document->setFileURL(url);
    QPointer<Document> added = addDocument(std::move(document));
    if (display) {
        added->makeWindowControllers();
        added->showWindows();
    }
    if (completion)
        completion(added, false, {});
}

} // namespace rr
