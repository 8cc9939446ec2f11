#pragma once

#include "frameworks/CoreRurureru/LCSyncKeyScanResult.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace rr {

class VeilDBManager;

// What first-run setup needs of the cloud account pages and the cloud client. The sync
// subsystem provides both and registers them with QKSetupViewController; until it does, the
// setup shows its own welcome page and makes a vault without a cloud account.

// The account details of a newly created cloud account, to keep as an entry once the vault exists.
struct QVRurureruCloudUser {
    QString username;
    SecureString password;
    QString userId;
};

// Callbacks of the cloud account pages to the setup.
class LCAccountTabViewControllerDelegate {
  public:
    // Where the user left the pages: 1 the welcome tab, 2 the create-account or sign-in tab.
    enum AbortLocation : unsigned { AbortNone = 0, AbortIntro = 1, AbortAccount = 2, AbortCompleted = 3 };

    virtual ~LCAccountTabViewControllerDelegate() = default;
    virtual void accountSetupSkipButtonPressed(unsigned abortLocation) = 0;
    virtual void accountSetupCompletedContinueButtonPressed() = 0;
    virtual void accountSetupCollectedUsername(const QString& username) = 0;
    virtual void accountSetupCollectedSyncKeyScanResult(const LCSyncKeyScanResult& result) = 0;
    virtual void accountSetupShouldPersistAccountDetails(const QVRurureruCloudUser& user) = 0;
};

// The cloud account pages in their tabs: create account, sign in, success, welcome. The
// controller owns its view; the setup only lends it a parent while it is shown.
class LCAccountTabViewController {
  public:
    virtual ~LCAccountTabViewController() = default;
    virtual QWidget* view() = 0;
    virtual void setDelegate(LCAccountTabViewControllerDelegate* delegate) = 0;
    virtual void setShowsSetupNavigationControls(bool shows) = 0;
    virtual void setAccountSetupWillGenerateNewSyncKey(bool generates) = 0;
    virtual void showWelcome() = 0;
    virtual void showWelcomeWithError(const Error& error) = 0;
    virtual void showWelcomeSyncKeyScanning() = 0;
    virtual void resetWelcomeControls() = 0;
    virtual void showCreateAccountWithUsername(const QString& username) = 0;
    virtual void showSignInWithUsername(const QString& username, const Error& error) = 0;
    virtual void showSuccess() = 0;
    virtual void showSuccessWithNoLCAccountInfo() = 0;
};

// The cloud client's part in setup. Answers may come on any thread; the setup handles them on
// the main queue.
class QKSetupCloudServices {
  public:
    // Return codes of the account-exists sheet.
    enum AccountExistsResponse {
        AccountExistsCancel = 0,
        AccountExistsScanSyncKey = 1000,
        AccountExistsSetUpLater = 1001
    };
    // Error codes of setSyncKeyUsingScanResult.
    enum SyncKeyError { SyncKeyDifferentKeyExists = 2, SyncKeyStoredButSignInFailed = 3 };

    using AccountCheck = std::function<void(bool exists, const Error& error)>;
    using SyncKeyCompletion = std::function<void(bool success, const Error& error)>;

    virtual ~QKSetupCloudServices() = default;
    virtual std::unique_ptr<LCAccountTabViewController> makeAccountTabViewController() = 0;
    // Shows the account-exists sheet on the window; the completion gets its return code.
    virtual void showAccountExistsSheet(QWidget* window, const QString& username,
                                        std::function<void(int)> completion) = 0;

    virtual void doesAccountExistForEmail(const QString& email, AccountCheck result) = 0;
    // A new random sync key, stored for the vault.
    virtual bool generateAndSetSyncKey(Error* error) = 0;
    virtual void setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result,
                                           SyncKeyCompletion completion) = 0;
    virtual bool deleteSyncKeyChangesetRemotesAndChangesetDb(Error* error) = 0;
    virtual void cacheAccountId() = 0;
    // The cloud user as a vault entry, saved.
    virtual void saveEntryWithCloudUser(VeilDBManager& manager, const QVRurureruCloudUser& user) = 0;
    // Loads the account information, then calls the completion on the main queue.
    virtual void initializeRurureruCloudService(std::function<void()> completion) = 0;
    virtual void setupBackupSyncKeyReminder() = 0;
    // The document's end-session polling, once the first cloud session has ended.
    virtual void startEndSessionPolling() = 0;
};

} // namespace rr
