// The sync-key windows the application opens: the import of a key file and the backup.
#include "app/AppDelegate.h"

#include "app/QKDocument.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Log.h"

namespace rr {

void AppDelegate::importSyncKeyFile(const QUrl& file)
{
    QKDocument* document = vaultDocument();
    if (!document || !document->veilDBManager().isDatabaseUnlocked()) {
        QVLog("Sync Key file import skipped: no open vault");
        return;
    }
    document->showSyncKeyImportWindowForFile(file);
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
