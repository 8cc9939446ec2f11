/*
 * Connects first-run setup to the shared cloud client, the vault's sync key and the document's
 * sync services. Database work goes to the open document's manager, or to the shared one when
 * there is no document. Storing a scanned key and loading the profile run on the global queue; the
 * first answers on that queue, the second on the main one. Generating a key and deleting the old
 * key's data report failure through their return value and an optional Error.
 */
#include "app/QKSetupCloudAccountServices.h"

#include "app/AppDelegate.h"
#include "app/LCAccountTabViewController.h"
#include "app/LCAccountWindowController.h"
#include "app/QKDocument.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/SheetManager.h"
#include "sync/QKBackupSyncKeyReminder.h"
#include "sync/QKSyncKeyStore.h"

namespace rr {

namespace {

QKDocument* vaultDocument()
{
    AppDelegate* application = AppDelegate::shared();
    return application ? application->vaultDocument() : nullptr;
}

VeilDBManager& vaultManager()
{
    QKDocument* document = vaultDocument();
    return document ? document->veilDBManager() : VeilDBManager::sharedManager();
}

// A scan that carries the other device's cloud account: this device signs in to the same one.
// Its session never travels with the key, so unless this client holds it already the user
// signs in with the account's password.
Error cloudSignInError(const LCSyncKeyScanResult& result)
{
    // An expired session counts as none, and the address is compared without regard to case, so
    // addresses that differ only in capitals are one account. An empty Error means no sign-in is
    // left to do.
    const QVCloudClient& client = QVCloudClient::sharedClient();
    if (client.hasSession() && !client.sessionExpired() &&
        client.accountEmail().compare(result.authorizationId, Qt::CaseInsensitive) == 0)
        return {};
    // The setup's handleSyncKeyResult recognises this case by the code alone, so it has to equal
    // SyncKeyStoredButSignInFailed, which is 3.
    return Error(QVSessionSyncKeyHelper::kOnBoardErrorDomain,
                 QVSessionSyncKeyHelper::OnBoardErrorStoredButSignInFailed,
                 L("Sign in to Rurureru Cloud to finish"),
                 L("The Sync Key is stored. Sign in with the Rurureru Cloud account of your other "
                   "device to sync with it."));
}

} // namespace

QKSetupCloudAccountServices::QKSetupCloudAccountServices(QKQRFrameSourceFactory frameSources)
    : m_frameSources(std::move(frameSources))
{
}

bool QKSetupCloudAccountServices::isCloudConfigured()
{
    // A URL can be valid and still have no host, as a relative path does, so both are checked.
    const QUrl server = QVCloudClient::sharedClient().serverURL();
    return server.isValid() && !server.host().isEmpty();
}

std::unique_ptr<LCAccountTabViewController> QKSetupCloudAccountServices::makeAccountTabViewController()
{
    auto context = std::make_shared<QKSyncKeySetupContext>();
    // No vault yet: the scanned key goes to the set-up, which stores it once the vault exists.
    context->store = nullptr;
    context->frameSources = m_frameSources;
    return std::make_unique<LCAccountTabContainer>(std::move(context));
}

void QKSetupCloudAccountServices::showAccountExistsSheet(QWidget* window, const QString& username,
                                                         std::function<void(int)> completion)
{
    auto* sheet = new LCAccountExistsWindowController(username);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    SheetManager::shared().beginSheet(sheet, window,
                                      [sheet = QPointer<QDialog>(sheet), completion](int code) {
                                          // The QPointer guards against a sheet that
                                          // WA_DeleteOnClose has already destroyed by the time the
                                          // handler runs.
                                          if (sheet)
                                              sheet->deleteLater();
                                          if (completion)
                                              completion(code);
                                      });
}

void QKSetupCloudAccountServices::doesAccountExistForEmail(const QString& email, AccountCheck result)
{
    QVCloudClient::sharedClient().doesAccountExistForEmail(email, std::move(result));
}

bool QKSetupCloudAccountServices::generateAndSetSyncKey(Error* error)
{
    VeilDBManager& manager = vaultManager();
    try {
        // The engine is needed only to store the key, so it lives for this block; a database
        // exception from it becomes a false return, and an Error if the caller passed a place for
        // it.
        QVSyncEngine engine(manager);
        engine.setSyncKey(QVSessionSyncKeyHelper::generateSyncKey());
    } catch (const DatabaseException& exception) {
        if (error)
            *error =
                Error(QVSessionSyncKeyHelper::kOnBoardErrorDomain, QVSessionSyncKeyHelper::OnBoardErrorFailed,
                      L("Unable to store the Sync Key"), QString::fromUtf8(exception.what()));
        return false;
    }
    // Marked only after the key is stored, so a failed attempt leaves the flag as it was.
    RurureruSyncState::sharedState().syncConfiguration().setHasSyncKey(true);
    return true;
}

void QKSetupCloudAccountServices::setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result,
                                                            SyncKeyCompletion completion)
{
    // The manager is looked up on the calling thread and captured as a bare pointer, so it has to
    // outlive the queued job.
    VeilDBManager* manager = &vaultManager();
    Dispatch::global(Priority::High, [manager, result, completion = std::move(completion)] {
        Error error;
        bool stored = QVSessionSyncKeyHelper::setSyncKeyUsingScanResult(*manager, result, &error);
        // With an account in the scan, a stored key is only half of the job: without a matching
        // session the completion gets false although the key is in the vault. A scan without an
        // account succeeds on storage alone.
        if (stored && !result.authorizationId.isEmpty()) {
            error = cloudSignInError(result);
            stored = error.isNull();
        }
        if (completion)
            completion(stored, error);
    });
}

bool QKSetupCloudAccountServices::deleteSyncKeyChangesetRemotesAndChangesetDb(Error* error)
{
    return QKVaultSyncKeyStore(vaultManager()).deleteSyncKeyChangesetRemotesAndChangesetDb(error);
}

void QKSetupCloudAccountServices::cacheAccountId()
{
    const QString account = QVCloudClient::sharedClient().accountEmail();
    if (account.isEmpty())
        return;
    // The vault remembers its cloud account: the sign-in form offers it again after a restart.
    VeilDBManager& manager = vaultManager();
    // The account name is captured by reference, which relies on inQueue returning after the block
    // has run.
    manager.inQueue([&] {
        try {
            manager.setSyncUsername(account);
        } catch (const DatabaseException& exception) {
            // Only the prefilled address of a later sign-in depends on it.
            QVLog(QStringLiteral("Could not keep the Rurureru Cloud account in the vault: %1")
                      .arg(QString::fromUtf8(exception.what())));
        }
    });
}

void QKSetupCloudAccountServices::saveEntryWithCloudUser(VeilDBManager& manager,
                                                         const QVRurureruCloudUser& user)
{
    // The entry is written only into an unlocked vault; otherwise the call does nothing.
    if (manager.isDatabaseUnlocked())
        persistCloudAccountDetails(user);
}

void QKSetupCloudAccountServices::initializeRurureruCloudService(std::function<void()> completion)
{
    Dispatch::global(Priority::High, [completion = std::move(completion)] {
        // The account's details, which also prove the new session works.
        Error error;
        // A failed profile request is only logged: the document's service and the completion still
        // run.
        if (QVCloudClient::sharedClient().hasSession() &&
            !QVCloudClient::sharedClient().requestProfile(&error))
            QVLog(QStringLiteral("Could not load the Rurureru Cloud account: %1").arg(error.fullText()));
        Dispatch::main([completion] {
            if (QKDocument* document = vaultDocument())
                document->_initializeRurureruCloudService();
            if (completion)
                completion();
        });
    });
}

void QKSetupCloudAccountServices::setupBackupSyncKeyReminder()
{
    QKBackupSyncKeyReminder::setupReminder();
}

void QKSetupCloudAccountServices::startEndSessionPolling()
{
    if (QKDocument* document = vaultDocument())
        document->startEndSessionPolling();
}

} // namespace rr
