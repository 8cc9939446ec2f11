// The vault document's side of the Google Drive and Dropbox transports: their sign-ins, their
// cached account names and unlinking them.

#include "app/AppDelegate.h"
#include "app/PreferenceController.h"
#include "app/QKDocument.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/transports/QVDriveSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/MainWindowKeys.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "sync/QVSyncController.h"
#include "uikit/HelpLinkAlerts.h"

#include <QPointer>

namespace rr {

namespace {

// Names the preferences row that holds the Dropbox account name. Loading, storing and unlinking
// all use it, so changing the text would leave existing rows neither read nor deleted.
const QString kDropboxAccountNameKey = QStringLiteral("QKDropboxAccountNameKey");
const QString kDriveKeychainDeniedHelpKey = QStringLiteral("QKDriveAuthKeychainDeniedHelpURLKey");

// Having no application delegate counts as locked, so callers then leave the vault's preferences
// table alone.
bool locked()
{
    const AppDelegate* delegate = AppDelegate::shared();
    return !delegate || delegate->isLocked();
}

} // namespace

// The notice is a member function to call on the preferences controller. The controller is looked
// up only once the block runs on the main thread. If there is none by then, the cast gives null
// and the notice is dropped.
void QKDocument::_tellPreferences(void (PreferenceController::*notice)())
{
    QPointer<QKDocument> self(this);
    Dispatch::main([self, notice] {
        if (!self)
            return;
        if (auto* preferences = dynamic_cast<PreferenceController*>(self->preferenceController()))
            (preferences->*notice)();
    });
}

// Besides answering, this starts a sign-in when there is none, so a false answer usually means one
// is under way and the operation resumes from its callback. Any type other than Drive is treated
// as Dropbox.
bool QKDocument::_isCloudDriveAuthorized(const QString& syncType)
{
    if (syncType == QKSyncTypeDrive) {
        QVDriveSyncManager& drive = m_syncController->driveSyncManager();
        if (!drive.isDriveAuthorized()) {
            QPointer<QKDocument> self(this);
            drive.startDriveAuthFromWindow(windowForSheet(), [self](const QString& name, const Error& error) {
                // The document is tested inside the main-thread block, not before it, because it
                // can be destroyed while the block is queued.
                Dispatch::main([self, name, error] {
                    if (self)
                        self->_driveSignInEnded(name, error);
                });
            });
        }
        // Asked again after the start, so the answer reflects the state at this moment.
        return drive.isDriveAuthorized();
    }
    if (QVDropboxSyncManager::authorizedClientExists())
        return true;
    // The sign-in comes back through the program's URL handler, which resumes the operation.
    Error error;
    // The error covers only a failure to begin the sign-in. Its outcome arrives later in
    // dropboxSignInReturned, so the answer is false even when the start succeeds.
    if (!QVDropboxSyncManager::authorizeFromWorkspace({}, &error))
        alertWithError(error, {}, windowForSheet())->runModal();
    return false;
}

// A non-empty account name is the only sign of success; the error is read only when the name is
// empty.
void QKDocument::_driveSignInEnded(const QString& accountName, const Error& error)
{
    if (!accountName.isEmpty()) {
        m_driveAccountName = accountName;
        _tellPreferences(&PreferenceController::cloudAccountLinked);
        startSync();
        return;
    }
    QVLog(QStringLiteral("Google Drive sign-in failed: %1 (%2 %3)")
              .arg(error.localizedDescription(), error.domain())
              .arg(error.code()));
    // The code is compared together with its domain because error codes are only unique within
    // one: code 2 from another domain gets the plain alert.
    auto alert = error.code() == 2 && error.domain() == QVOAuthClient::ErrorDomain
                     ? alertWithHelpURLKey(kDriveKeychainDeniedHelpKey, windowForSheet())
                     : std::make_unique<Alert>(windowForSheet());
    alert->setMessageText(error.localizedDescription());
    alert->setInformativeText(error.localizedFailureReason());
    alert->runModal();
}

void QKDocument::dropboxSignInReturned(int result, const Error& error)
{
    if (result == QVDropboxSyncManager::AuthError) {
        QVLogger::sharedLogger().addTextToLog(QStringLiteral("Dropbox Auth Result Error"));
        QVLog(QStringLiteral("Dropbox sign-in refused: %1").arg(error.localizedFailureReason()));
        return;
    }
    // Any result that is neither an error nor a success ends here silently, and the pending
    // operation is not resumed.
    if (result != QVDropboxSyncManager::AuthSuccess)
        return;
    QPointer<QKDocument> self(this);
    m_syncController->dropboxSyncManager().loadAccountInfo([self](const QString& name, const Error&) {
        Dispatch::main([self, name] {
            if (!self)
                return;
            // Authorization succeeded even though no name came back, so preferences are still
            // told, but the operation does not go on.
            if (name.isEmpty()) {
                self->_tellPreferences(&PreferenceController::dropboxAuthorized);
                return;
            }
            self->m_dropboxAccountName = name;
            self->_tellPreferences(&PreferenceController::dropboxAuthorized);
            // Read when the account reply arrives, so an operation selected during the sign-in is
            // the one that runs.
            switch (self->m_syncOperation) {
            case QVSyncOperationSync:
                return self->startSync();
            case QVSyncOperationOverwrite:
                return self->startOverwrite();
            case QVSyncOperationRestore:
                return self->startRestore();
            case QVSyncOperationMerge:
                return self->startMerge();
            default:
                QVLogger::sharedLogger().addTextToLog(
                    QStringLiteral("No sync operation appears to be selected"));
            }
        });
    });
}

// Matches by name alone, whatever the scope, so several rows with the same name all go at once.
void QKDocument::_deletePreferenceRows(const QString& name)
{
    if (!m_veilDBManager->isDatabaseUnlocked())
        return;
    try {
        m_veilDBManager->execute(QStringLiteral("DELETE FROM preferences WHERE name = ?;"), {name});
    } catch (const DatabaseException& exception) {
        // The row only caches the name: the next sign-in asks the service again.
        QVLog(QStringLiteral("Could not remove a cached account name: %1").arg(exception.message()));
    }
}

void QKDocument::_storeAccountName(const QString& rowName, const QString& accountName)
{
    if (locked() || !m_veilDBManager->isDatabaseUnlocked())
        return;
    try {
        // Each call adds a row instead of replacing one. The id is 16 random bytes written as 32
        // lowercase hex digits, and the three bound values fill scope, name and value in that
        // order.
        m_veilDBManager->execute(
            QStringLiteral(
                "INSERT INTO preferences (id, scope, name, value) VALUES(lower(hex(randomblob(16))),?,?,?);"),
            {VeilDBManager::applicationIdentifier(), rowName, accountName});
    } catch (const DatabaseException& exception) {
        // Asked of the service again after the next unlock.
        QVLog(QStringLiteral("Could not keep the account name: %1").arg(exception.message()));
    }
}

// For Dropbox, true means only that unlinking has been started; the row is deleted and preferences
// told later. For Drive, all but the queued notice is done on return.
bool QKDocument::unlinkCloudDrive(const QString& syncType)
{
    if (syncType == QKSyncTypeDrive) {
        m_syncController->driveSyncManager().unlinkGoogleDrive();
        m_driveAccountName.clear();
        _deletePreferenceRows(QKGoogleDriveAccountNameKey);
        _tellPreferences(&PreferenceController::cloudAccountUnlinked);
        return true;
    }
    if (syncType != QKSyncTypeDropbox)
        return false;
    m_dropboxAccountName.clear();
    QPointer<QKDocument> self(this);
    // The background block does not touch the document, so the unlink completes even if the
    // document is gone; only the follow-up on the main thread needs it.
    Dispatch::global(Priority::Low, [self] {
        QVDropboxSyncManager::unlinkAndResetClients();
        Dispatch::main([self] {
            if (!self)
                return;
            self->_deletePreferenceRows(kDropboxAccountNameKey);
            self->_tellPreferences(&PreferenceController::cloudAccountUnlinked);
        });
    });
    return true;
}

// Tries the cheapest source first: the cached name, then the vault's row, then the service itself.
// With Dropbox as the stored service, a call for Drive returns at once.
void QKDocument::_loadCloudDriveAccountName(const QString& syncType)
{
    const bool drive = syncType == QKSyncTypeDrive;
    // A reference, so the assignment from the database below fills the member itself. The later
    // callback picks the member again through the guarded pointer, since this reference would
    // dangle once the document is destroyed.
    QString& cached = drive ? m_driveAccountName : m_dropboxAccountName;
    // Only the chosen service's: asking the keyring about the others could make it ask for its
    // password at every start. Choosing a service loads its name then.
    if (!cached.isEmpty() ||
        UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey) != syncType)
        return;
    if (!drive && !QVDropboxSyncManager::authorizedClientExists())
        return;
    const QString rowName = drive ? QKGoogleDriveAccountNameKey : kDropboxAccountNameKey;
    if (!locked() && m_veilDBManager->isDatabaseUnlocked()) {
        cached = m_veilDBManager->preferenceValue(rowName);
        if (!cached.isEmpty()) {
            _tellPreferences(&PreferenceController::cloudAccountLinked);
            return;
        }
    }
    // Both branches of the conditional need a common type; casting one to the shared base lets the
    // other convert implicitly.
    QVSignedInSyncManager& transport =
        drive ? static_cast<QVSignedInSyncManager&>(m_syncController->driveSyncManager())
              : m_syncController->dropboxSyncManager();
    QPointer<QKDocument> self(this);
    transport.loadAccountInfo([self, drive, rowName](const QString& name, const Error&) {
        // The cache stays empty after a failure, so a later call asks again.
        if (name.isEmpty())
            return;
        Dispatch::main([self, drive, rowName, name] {
            if (!self)
                return;
            (drive ? self->m_driveAccountName : self->m_dropboxAccountName) = name;
            self->_tellPreferences(&PreferenceController::cloudAccountLinked);
            // The lock is checked again inside, because the vault may have been locked while the
            // service was answering; the name then stays in memory only.
            self->_storeAccountName(rowName, name);
        });
    });
}

} // namespace rr
