#pragma once

#include "frameworks/CoreRurureru/QVSyncConfiguration.h"
#include "frameworks/CoreRurureru/transports/QVDropboxFileStore.h"
#include "frameworks/CoreRurureru/transports/QVSignedInSyncManager.h"

namespace rr {

class UserDefaults;

// Syncs the vault through the folder "/Rurureru" of the user's Dropbox. The sign-in runs in the
// browser and comes back through the program's URL handler, as "db-<application key>:".
class QVDropboxSyncManager : public QVSignedInSyncManager {
  public:
    static inline const QString KeyringService = QStringLiteral("Rurureru Dropbox");
    // The answers of authResultUsingRedirectURL.
    enum AuthResult : int { AuthCancelled = 0, AuthSuccess = 1, AuthError = 2 };

    QVDropboxSyncManager();
    ~QVDropboxSyncManager() override;

    // The application key and the addresses, from the settings; main thread.
    static void setupAppWithKey(const QString& appKey);
    static void configure(const UserDefaults& defaults);
    // "db-<key>", empty without a key.
    static QString redirectScheme();
    static bool authorizedClientExists();
    // Opens the sign-in with the given opener (the desktop's browser when none).
    static bool authorizeFromWorkspace(const URLOpener& open, Error* error = nullptr);
    // False when the URL is no Dropbox sign-in redirect; else the completion is told the result,
    // on a thread of the transport's.
    static bool authResultUsingRedirectURL(const QUrl& url,
                                           std::function<void(int result, const Error& error)> completion);
    static void unlinkAndResetClients();
    static QVOAuthClient& sharedClient();

    int serviceType() const override { return QVSyncConfiguration::ServiceDropbox; }
    QVDropboxFileStore& dropboxStore() { return m_store; }

  protected:
    QVOAuthClient& oauth() const override { return sharedClient(); }
    QVCloudFileStore& cloudStore() const override { return m_store; }
    std::optional<QVOAuthClient::Account> fetchAccount(std::stop_token cancel, Error* error) override
    {
        return m_store.fetchAccount(cancel, error);
    }

  private:
    mutable QVDropboxFileStore m_store{sharedClient()};
};

} // namespace rr
