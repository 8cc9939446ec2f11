#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/FileWrapper.h"
#include "platform/ui/Responder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>

class QWidget;

namespace rr {

class FilePresenter;
class UndoManager;
class WindowController;

// A package document: a folder read and written through a FileWrapper, the window controllers
// showing it, and a presenter telling it when its package changed on disk.
class Document : public QObject, public Responder {
    Q_OBJECT
  public:
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    QUrl fileURL() const { return m_fileURL; }
    // Also moves the presenter to the new package.
    void setFileURL(const QUrl& url);
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }

    // Reads the package: its folder as a FileWrapper, handed to readFromFileWrapper().
    virtual bool readFromURL(const QUrl& url, const QString& type, Error* error);
    // Writes fileWrapperOfType() into the package at fileURL().
    bool saveDocument(Error* error = nullptr);
    bool writeToURL(const QUrl& url, const QString& type, Error* error);

    // Window controllers. A controller without a parent is adopted by the document.
    virtual void makeWindowControllers() {}
    void addWindowController(WindowController* controller);
    void removeWindowController(WindowController* controller);
    QList<WindowController*> windowControllers() const;
    void showWindows();
    // The window that sheets about this document attach to: the first controller's window.
    QWidget* windowForSheet() const;

    virtual void windowControllerWillLoadNib(WindowController* controller) { (void)controller; }
    virtual void windowControllerDidLoadNib(WindowController* controller) { (void)controller; }

    // Closes the windows, stops presenting the package and leaves the document controller.
    virtual void close();

    // Made on first use unless switched off.
    UndoManager* undoManager();
    bool hasUndoManager() const { return m_hasUndoManager; }
    void setHasUndoManager(bool has);

    FilePresenter* filePresenter() const { return m_presenter.get(); }

  protected:
    virtual bool readFromFileWrapper(const FileWrapper& wrapper, const QString& type, Error* error);
    virtual std::optional<FileWrapper> fileWrapperOfType(const QString& type, Error* error) const;

    // The presenter's news about the package, on the main thread.
    virtual void presentedSubitemDidChange(const QString& path) { (void)path; }
    virtual void presentedItemDidChange() {}

  private:
    void presentPackage();

    QUrl m_fileURL;
    QString m_fileType;
    QList<QPointer<WindowController>> m_windowControllers;
    std::unique_ptr<FilePresenter> m_presenter;
    UndoManager* m_undoManager = nullptr;
    bool m_hasUndoManager = true;
    bool m_closing = false;
};

} // namespace rr
