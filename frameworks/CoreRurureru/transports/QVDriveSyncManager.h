#pragma once

#include "frameworks/CoreRurureru/QVSyncConfiguration.h"
#include "frameworks/CoreRurureru/transports/QVDriveFileStore.h"
#include "frameworks/CoreRurureru/transports/QVSignedInSyncManager.h"

#include <QPointer>
#include <memory>

class QWidget;

namespace rr {

class QVOAuthLoopbackReceiver;
class UserDefaults;

// Syncs the vault through the folder "Rurureru" of the user's Google Drive. The sign-in runs in
// the browser and comes back to a listener on this computer's loopback address.
class QVDriveSyncManager : public QVSignedInSyncManager {
  public:
    // The domain of Google's HTTP status errors: code 401 means Drive no longer takes the sign-in.
    static inline const QString HTTPStatusErrorDomain = QStringLiteral("com.google.HTTPStatus");
    static inline const QString KeyringService = QStringLiteral("Rurureru Google Drive");

    QVDriveSyncManager();
    ~QVDriveSyncManager() override;

    // Reads the client and the addresses from the settings; main thread.
    void configure(const UserDefaults& defaults);

    int serviceType() const override { return QVSyncConfiguration::ServiceDrive; }

    bool isDriveAuthorized() const { return m_oauth.isAuthorized(); }
    // Opens the sign-in in the browser; the completion runs once it came back (or failed), on a
    // thread of the transport's. Main thread.
    void startDriveAuthFromWindow(QWidget* window, SignInCompletion completion);
    void unlinkGoogleDrive();
    void loadDriveInfo(SignInCompletion completion) { loadAccountInfo(std::move(completion)); }
    // Reads the keyring once, so that later questions are quick; the completion is told whether
    // a sign-in is kept.
    void setupAuthorizationWithCompletion(const std::function<void(bool authorized)>& completion = {});

    QVOAuthClient& oauthClient() { return m_oauth; }
    QVDriveFileStore& driveStore() { return m_store; }

  protected:
    QVOAuthClient& oauth() const override { return m_oauth; }
    QVCloudFileStore& cloudStore() const override { return m_store; }
    std::optional<QVOAuthClient::Account> fetchAccount(std::stop_token cancel, Error* error) override
    {
        return m_store.fetchAccount(cancel, error);
    }
    Error refusedSignInError(const Error& error) const override;

  private:
    mutable QVOAuthClient m_oauth;
    mutable QVDriveFileStore m_store{m_oauth};
    std::unique_ptr<QVOAuthLoopbackReceiver> m_receiver;
};

} // namespace rr
