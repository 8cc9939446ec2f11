#pragma once

#include "editing/QKAttachmentServices.h"

#include <QObject>
#include <functional>

namespace rr {

class EditWindowController;
class QKAttachmentWindowsController;

// What the entry editor's attachments need of the main window: the export after the master
// password was given again, the viewer windows and the error alert.
class MainWindowAttachments : public QObject, public QKAttachmentServices {
    Q_OBJECT
  public:
    // The one of the window, made on first use.
    static MainWindowAttachments& of(EditWindowController& controller);

    // Opens the viewer windows of attachments; without one Open only beeps. The window's own
    // viewers (windowsController) are set from the start.
    using Viewer = std::function<void(const QList<DMFileAttachmentPtr>& attachments)>;
    void setViewer(Viewer viewer) { m_viewer = std::move(viewer); }

    QKAttachmentWindowsController* windowsController() const { return m_windows; }

    void exportAttachments(const QList<DMFileAttachmentPtr>& attachments, QWidget* window,
                           ExportResult result) override;
    void showAttachments(const QList<DMFileAttachmentPtr>& attachments) override;
    void presentAlertForError(const Error& error, QWidget* window) override;

  private:
    explicit MainWindowAttachments(EditWindowController& controller);

    EditWindowController& m_controller;
    Viewer m_viewer;
    QKAttachmentWindowsController* m_windows;
};

} // namespace rr
