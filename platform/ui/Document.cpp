/*
 * Ties a package folder to the window controllers showing it, the presenter watching it and an
 * undo manager made on demand. Reading and writing go through a FileWrapper; the two wrapper
 * methods fail here, so a subclass must override them to supply content. Reading does not set the
 * URL: setFileURL() does, and that starts the presenter. close() stops the presenter, closes the
 * windows and leaves the document to the shared DocumentController for deletion.
 */
#include "platform/ui/Document.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/FilePresenter.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/WindowController.h"

#include <QApplication>
#include <QWidget>

namespace rr {

Document::Document(QObject* parent) : QObject(parent) {}

// Adopted controllers are children, deleted by the QObject destructor after this class's members
// are gone, so each living controller must let go of the document here.
Document::~Document()
{
    for (const QPointer<WindowController>& controller : m_windowControllers)
        if (controller)
            controller->setDocument(nullptr);
}

void Document::setFileURL(const QUrl& url)
{
    if (url == m_fileURL)
        return;
    m_fileURL = url;
    presentPackage();
}

void Document::presentPackage()
{
    // The old presenter goes first, so a closing document, or one whose URL is not a local file,
    // ends up with none.
    m_presenter.reset();
    if (m_closing || !m_fileURL.isLocalFile())
        return;
    m_presenter = std::make_unique<FilePresenter>(m_fileURL.toLocalFile());
    connect(m_presenter.get(), &FilePresenter::subitemDidChange, this, &Document::presentedSubitemDidChange);
    connect(m_presenter.get(), &FilePresenter::itemDidChange, this, &Document::presentedItemDidChange);
}

bool Document::readFromURL(const QUrl& url, const QString& type, Error* error)
{
    if (!url.isLocalFile()) {
        if (error)
            *error = Error(QStringLiteral("rurureru.document"), 1, L("Unable to read file"),
                           L("Only files on this computer can be opened."));
        return false;
    }
    // When the folder cannot be read there is no wrapper, and readFromFileWrapper() is not called.
    const std::optional<FileWrapper> wrapper = FileWrapper::readDirectory(url.toLocalFile(), error);
    return wrapper && readFromFileWrapper(*wrapper, type, error);
}

bool Document::readFromFileWrapper(const FileWrapper& wrapper, const QString& type, Error* error)
{
    (void)wrapper;
    (void)type;
    if (error)
        *error = Error(QStringLiteral("rurureru.document"), 1, L("Unable to read file"),
                       L("This kind of document cannot be read."));
    return false;
}

std::optional<FileWrapper> Document::fileWrapperOfType(const QString& type, Error* error) const
{
    (void)type;
    if (error)
        *error = Error(QStringLiteral("rurureru.document"), 2, L("Unable to save document"),
                       L("This kind of document cannot be saved."));
    return std::nullopt;
}

bool Document::saveDocument(Error* error)
{
    return writeToURL(m_fileURL, m_fileType, error);
}

bool Document::writeToURL(const QUrl& url, const QString& type, Error* error)
{
    if (!url.isLocalFile()) {
        if (error)
            *error = Error(QStringLiteral("rurureru.document"), 2, L("Unable to save document"),
                           L("The document has no place on this computer yet."));
        return false;
    }
    // The content is built before the disk is touched: if that fails, the package stays as it was.
    const std::optional<FileWrapper> wrapper = fileWrapperOfType(type, error);
    if (!wrapper)
        return false;
    // The result is held until the presenter has resynchronized, which happens after a failed
    // write too, as that may have replaced some files. Writing to a URL other than fileURL()
    // leaves the presenter alone.
    const bool written = wrapper->writeToDirectory(url.toLocalFile(), error);
    // Our own write is no news to the document.
    if (m_presenter && url == m_fileURL)
        m_presenter->resynchronize();
    return written;
}

void Document::addWindowController(WindowController* controller)
{
    if (!controller || windowControllers().contains(controller))
        return;
    if (!controller->parent())
        controller->setParent(this);
    m_windowControllers.append(controller);
    controller->setDocument(this);
}

void Document::removeWindowController(WindowController* controller)
{
    // Entries whose controller has been deleted are swept out along with the one asked for.
    m_windowControllers.removeIf(
        [controller](const QPointer<WindowController>& c) { return !c || c == controller; });
    // A controller that meanwhile belongs to another document keeps that link.
    if (controller && controller->document() == this)
        controller->setDocument(nullptr);
}

QList<WindowController*> Document::windowControllers() const
{
    // A fresh list of the living controllers, so callers can loop over it while
    // m_windowControllers changes.
    QList<WindowController*> controllers;
    for (const QPointer<WindowController>& controller : m_windowControllers)
        if (controller)
            controllers.append(controller);
    return controllers;
}

void Document::showWindows()
{
    for (WindowController* controller : windowControllers())
        controller->showWindow();
}

QWidget* Document::windowForSheet() const
{
    for (WindowController* controller : windowControllers())
        if (controller->isWindowLoaded())
            return controller->window();
    return QApplication::activeWindow();
}

void Document::close()
{
    if (m_closing)
        return;
    // Set before anything closes, so a controller that calls close() again returns at once. It is
    // never cleared, so a later setFileURL() starts no presenter.
    m_closing = true;
    m_presenter.reset();
    for (WindowController* controller : windowControllers())
        controller->close();
    if (DocumentController* controller = DocumentController::shared())
        controller->removeDocument(this);
}

UndoManager* Document::undoManager()
{
    if (!m_hasUndoManager)
        return nullptr;
    if (!m_undoManager)
        m_undoManager = new UndoManager(this);
    return m_undoManager;
}

void Document::setHasUndoManager(bool has)
{
    m_hasUndoManager = has;
    if (!has) {
        // Pointers handed out by undoManager() die here; switching it on again makes a new, empty
        // one at the next call.
        delete m_undoManager;
        m_undoManager = nullptr;
    }
}

} // namespace rr
