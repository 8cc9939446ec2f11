// The vault document's sync-key backup window.
#include "app/QKDocument.h"

#include "mainwindow/EditWindowController.h"
#include "sync/QKBackupSyncKeyWindowController.h"

namespace rr {

// Takes its context from syncKeySetupContext, so it works on the same store as the set-up windows.
// It is made again if the earlier controller has been deleted.
QKBackupSyncKeyWindowController* QKDocument::backupSyncKeyWindowController()
{
    if (!m_backupSyncKeyWC) {
        auto* controller = new QKBackupSyncKeyWindowController(syncKeySetupContext(), this);
        addWindowController(controller);
        m_backupSyncKeyWC = controller;
    }
    return static_cast<QKBackupSyncKeyWindowController*>(m_backupSyncKeyWC.data());
}

void QKDocument::showBackupSyncKeyWindow()
{
    QKBackupSyncKeyWindowController* controller = backupSyncKeyWindowController();
    QWidget* window = controller->window();
    window->setWindowTitle(tr("Backup Sync Key"));
    // A window already on screen stays where the user put it; only a hidden one is centred.
    if (!window->isVisible())
        setWindowFrameCenteredOnMainWindow(window);
    controller->showWindow();
    window->raise();
    window->activateWindow();
}

void QKDocument::backupSyncKey()
{
    // The password answer comes back through a callback, by which time the document may be gone. A
    // refused challenge opens nothing.
    QPointer<QKDocument> self(this);
    challengeAuthorization(windowForSheet(), tr("Enter your master password to back up the Sync Key."),
                           [self](bool proved) {
                               if (proved && self)
                                   self->showBackupSyncKeyWindow();
                           });
}

} // namespace rr
