#pragma once

#include "frameworks/CoreRurureru/QVFileStoreSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVCloudFileStore.h"
#include "frameworks/CoreRurureru/transports/QVOAuthClient.h"

#include <QUrl>
#include <functional>

namespace rr {

class UserDefaults;

// A file transport whose store is a web service the user signs in to (Google Drive, Dropbox):
// finishing a sign-in, the account it belongs to, and the run's refusal when the service no
// longer takes the sign-in.
class QVSignedInSyncManager : public QVFileStoreSyncManager {
  public:
    // Told the account name, or an error; on a thread of the transport's.
    using SignInCompletion = std::function<void(const QString& accountName, const Error& error)>;
    using URLOpener = std::function<bool(const QUrl&)>;

    using QVSessionSyncManager::setAccountName;
    QString remoteIdentifier() const override { return cloudStore().identifier(); }

    // The browser that a sign-in opens; the desktop's by default.
    static void setURLOpener(URLOpener opener);
    static bool openURL(const QUrl& url);

    // The account signed in, asked of the service (and remembered) when not known yet.
    void loadAccountInfo(SignInCompletion completion);

    void startOperation() override;
    void bailWithError(const Error& error) override;
    using QVSessionSyncManager::bailWithError;

  protected:
    virtual QVOAuthClient& oauth() const = 0;
    virtual QVCloudFileStore& cloudStore() const = 0;
    virtual std::optional<QVOAuthClient::Account> fetchAccount(std::stop_token cancel, Error* error) = 0;
    // How the run ends when the service refused the sign-in; the error as it is by default.
    virtual Error refusedSignInError(const Error& error) const { return error; }
    QVRemoteFileStore& store() override { return cloudStore(); }

    // Trades the redirect for tokens and learns the account, off the main thread.
    void completeSignIn(const QUrl& redirect, SignInCompletion completion);
    std::optional<QVOAuthClient::Account> ensureAccount(std::stop_token cancel, Error* error);
};

} // namespace rr
