// The vault document's sync-key backup and key-file import windows.
#include "app/QKDocument.h"

#include "mainwindow/EditWindowController.h"
#include "sync/QKBackupSyncKeyWindowController.h"
#include "sync/QKSyncKeyImportWindowController.h"

namespace rr {

QKSyncKeyServices QKDocument::syncKeyServices()
{
    return QKSyncKeyServices::forVault(*m_veilDBManager);
}

QKBackupSyncKeyWindowController* QKDocument::backupSyncKeyWindowController()
{
    if (!m_backupSyncKeyWC) {
        auto* controller = new QKBackupSyncKeyWindowController(syncKeyServices(), this);
        addWindowController(controller);
        m_backupSyncKeyWC = controller;
    }
    return static_cast<QKBackupSyncKeyWindowController*>(m_backupSyncKeyWC.data());
}

void QKDocument::showBackupSyncKeyWindow()
{
    QKBackupSyncKeyWindowController* controller = backupSyncKeyWindowController();
    const bool fresh = !controller->isWindowLoaded();
    QWidget* window = controller->window();
    if (fresh || !window->isVisible())
        setWindowFrameCenteredOnMainWindow(window);
    controller->showWindow();
    window->raise();
    window->activateWindow();
}

WindowController* QKDocument::makeSyncKeyFileImportWindow(const QUrl& file)
{
    auto* controller = new QKSyncKeyImportWindowController(syncKeyServices(), file, this);
    addWindowController(controller);
    return controller;
}

} // namespace rr
