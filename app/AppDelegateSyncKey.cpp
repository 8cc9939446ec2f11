// The sync-key windows the application opens: the import of a key file and the backup.
#include "app/AppDelegate.h"

#include "app/QKDocument.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/WindowController.h"

namespace rr {

WindowController* AppDelegate::fileImportWindowController() const
{
    return qobject_cast<WindowController*>(m_fileImportWindowController.data());
}

void AppDelegate::importSyncKeyFile(const QUrl& file)
{
    QKDocument* document = vaultDocument();
    if (!document || !document->veilDBManager().isDatabaseUnlocked()) {
        QVLog("Sync Key file import skipped: no open vault");
        return;
    }
    // One import window: a new file replaces the one shown.
    if (WindowController* previous = fileImportWindowController()) {
        previous->close();
        previous->deleteLater();
    }
    QKOnBoardThisDeviceWindowController* controller = document->makeSyncKeyFileImportWindow(file);
    m_fileImportWindowController = controller;
    QWidget* window = controller->window();
    window->setWindowFilePath(QString());
    window->setWindowTitle(L("Setup Sync Key"));
    document->setWindowFrameCenteredOnMainWindow(window);
    window->setWindowFilePath(QString());
    controller->showWindow();
    window->raise();
    window->activateWindow();
}

void AppDelegate::backupSyncKeyWithAuthentication(bool authenticate)
{
    QKDocument* document = vaultDocument();
    if (!document || isLocked())
        return;
    if (authenticate)
        document->backupSyncKey();
    else
        document->showBackupSyncKeyWindow();
}

} // namespace rr
