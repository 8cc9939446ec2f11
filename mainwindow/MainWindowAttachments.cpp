/*
 * Connects attachment viewing and export to the main window. One object per window controller
 * holds the viewer windows, and their Export leads back into exportAttachments, which has the
 * document confirm the master password through a callback. Failures of a viewer's export end in an
 * alert.
 */
#include "mainwindow/MainWindowAttachments.h"

#include "editing/QKAttachmentWindowsController.h"
#include "importexport/QKAttachmentExporter.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/LoginDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"

#include <QApplication>
#include <QPointer>

namespace rr {

// The new object becomes a child of the controller, so the next call finds it here, and it is
// destroyed together with the controller.
MainWindowAttachments& MainWindowAttachments::of(EditWindowController& controller)
{
    if (auto* existing = controller.findChild<MainWindowAttachments*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new MainWindowAttachments(controller);
}

MainWindowAttachments::MainWindowAttachments(EditWindowController& controller)
    : QObject(&controller), m_controller(controller), m_windows(new QKAttachmentWindowsController(this))
{
    // A viewer's Export is the editor's: the master password again, then a folder.
    QPointer<MainWindowAttachments> self(this);
    // The callbacks can run after this object or the viewer window is gone; the QPointers then
    // read null. A lost viewer makes the alert fall back to the main window.
    m_windows->setExporter([self](const DMFileAttachmentPtr& attachment, QWidget* window) {
        if (!self || !attachment)
            return;
        self->exportAttachments({attachment}, window,
                                [self, window = QPointer<QWidget>(window)](bool success, const Error& error) {
                                    if (self && !success)
                                        self->presentAlertForError(error, window);
                                });
    });
    // This is the default viewer; setViewer can replace it.
    setViewer([windows = m_windows](const QList<DMFileAttachmentPtr>& attachments) {
        windows->showAttachments(attachments);
    });
}

void MainWindowAttachments::exportAttachments(const QList<DMFileAttachmentPtr>& attachments, QWidget* window,
                                              ExportResult result)
{
    QPointer<MainWindowAttachments> self(this);
    auto challenge = [self](QWidget* on, const QString& prompt,
                            QKAttachmentExporter::ChallengeCompletion completion) {
        LoginDelegate* document = self ? self->m_controller.loginDelegate() : nullptr;
        if (!document) {
            // Without a document the answer is Failed; a challenge that was asked but not proved
            // is reported as Cancelled. The completion is called either way, so the exporter is
            // not left waiting.
            completion(QVAuthorizationResult::resultWithStatus(QVAuthorizationResult::Failed, {}));
            return;
        }
        document->challengeAuthorization(on, prompt, [completion](bool proved) {
            completion(proved
                           ? QVAuthorizationResult::successResult()
                           : QVAuthorizationResult::resultWithStatus(QVAuthorizationResult::Cancelled, {}));
        });
    };
    QKAttachmentExporter::exportAttachments(attachments, window ? window : m_controller.window(), challenge,
                                            std::move(result));
}

void MainWindowAttachments::showAttachments(const QList<DMFileAttachmentPtr>& attachments)
{
    if (!m_viewer) {
        QVLog("No viewer window for attachments");
        QApplication::beep();
        return;
    }
    m_viewer(attachments);
}

void MainWindowAttachments::presentAlertForError(const Error& error, QWidget* window)
{
    QVLog(QStringLiteral("Attachment operation failed: %1").arg(error.localizedDescription()));
    std::unique_ptr<Alert> alert = Alert::fromError(error, window ? window : m_controller.window());
    alert->setAlertStyle(Alert::Style::Critical);
    // Blocks until the alert is closed, so the local pointer keeps it alive long enough.
    alert->runModal();
}

} // namespace rr
