#include "mainwindow/MainWindowAttachments.h"

#include "importexport/QKAttachmentExporter.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/LoginDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"

#include <QApplication>
#include <QPointer>

namespace rr {

MainWindowAttachments& MainWindowAttachments::of(EditWindowController& controller)
{
    if (auto* existing = controller.findChild<MainWindowAttachments*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new MainWindowAttachments(controller);
}

MainWindowAttachments::MainWindowAttachments(EditWindowController& controller)
    : QObject(&controller), m_controller(controller)
{
}

void MainWindowAttachments::exportAttachments(const QList<DMFileAttachmentPtr>& attachments, QWidget* window,
                                              ExportResult result)
{
    QPointer<MainWindowAttachments> self(this);
    auto challenge = [self](QWidget* on, const QString& prompt,
                            QKAttachmentExporter::ChallengeCompletion completion) {
        LoginDelegate* document = self ? self->m_controller.loginDelegate() : nullptr;
        if (!document) {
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
    alert->runModal();
}

} // namespace rr
