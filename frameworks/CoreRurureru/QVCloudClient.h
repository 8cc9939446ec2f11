#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace rr {

// A PEM file of certificate authorities the cloud client trusts besides the system's (a test
// or company server). Certificates are always verified.
inline const QString QVRurureruCloudCAFileKey = QStringLiteral("QVRurureruCloudCAFileKey");
// The signed-in account's e-mail address (not a secret); set while a session is kept. The
// session token itself is kept only in memory and in the keyring.
inline const QString QVRurureruCloudAccountEmailKey = QStringLiteral("QVRurureruCloudAccountEmailKey");

// E-mail and password, or the token of an e-mailed sign-in link.
struct LCSignInCredentials {
    QString username;
    SecureString password;
    QString token;

    bool hasToken() const { return !token.isEmpty(); }
};

// The registration data of a new account.
struct QVRurureruCloudUser {
    QString email;
    SecureString password;
    QString firstName;
    QString lastName;
    QString hostname;
    QString userId;

    static QVRurureruCloudUser userWithEmail(const QString& email, const SecureString& password,
                                             const QString& firstName, const QString& lastName,
                                             const QString& hostname)
    {
        return {email, password, firstName, lastName, hostname, {}};
    }
};

struct QVCloudResult {
    bool success = false;
    Error error;
};

// The client of the cloud service over HTTPS: the account calls and the account's store of
// sealed files. Blocking calls run on the caller's thread (never the main thread: each waits in
// its own event loop); the result-callback forms run on a global queue and call back there.
class QVCloudClient {
  public:
    using Result = std::function<void(const QVCloudResult&)>;
    enum ErrorCode : int {
        ErrorNetwork = -1,
        ErrorProtocol = -2,
        ErrorNotSignedIn = -3,
        ErrorUnexpectedLink = -4,
        ErrorSessionExpired = 401,
    };
    static inline const QString ErrorDomain = QStringLiteral("QVSessionClientErrorDomain");

    // The keyring entry of the shared client's session.
    static inline const QString KeyringService = QStringLiteral("Rurureru Cloud");

    static QVCloudClient& sharedClient();

    // Where the session outlives the program: a keyring service, or empty for memory only.
    void setKeyringService(const QString& service);
    // Takes up the session a previous start left in the keyring. The keyring is asked only while
    // the settings name a signed-in account; nothing there is no error.
    bool restoreSession(Error* error = nullptr);

    // The server's address: the cloud server configuration's API server unless one is set.
    QUrl serverURL() const;
    void setServerURL(const QUrl& url);

    struct Reply {
        int status = 0;
        QByteArray body;
        QHash<QByteArray, QByteArray> headers;
    };
    // One request to the server; false with an error for a network failure or an answer of 400 or
    // more (401 also marks the session expired). A body above maxBytes is refused unread.
    bool request(const QByteArray& method, const QString& path, const QByteArray& body,
                 const QHash<QByteArray, QByteArray>& headers, qint64 maxBytes, std::stop_token cancel,
                 Reply* reply, Error* error);

    bool createAccount(const QVRurureruCloudUser& user, Error* error);
    bool signIn(const LCSignInCredentials& credentials, Error* error);
    // Asks for a sign-in link by e-mail; only a link answering the latest request is accepted.
    bool sendSignInLink(const QString& email, Error* error);
    // True while this device waits for the link of a sign-in it asked for.
    bool isAwaitingEmailSignIn() const;
    bool signOut(Error* error);
    // Removes the account and everything the server keeps for it, then signs out.
    bool deleteAccount(Error* error);
    // Removes the account's sync data; the account stays.
    bool deleteUserData(Error* error);
    std::optional<QJsonObject> requestProfile(Error* error);

    void sendMagicLinkForEmail(const QString& email, Result result);
    void getAccessTokenUsingCredentials(const LCSignInCredentials& credentials, Result result);
    void createUserAccountForRurureruCloudUser(const QVRurureruCloudUser& user, Result result);

    // "Bearer <token>" for the store's requests; empty token when signed out.
    QByteArray bearer() const;
    bool authorize(Error* error);
    bool hasSession() const;
    bool sessionExpired() const;
    QString accountEmail() const;
    QUrl URLForTOS() const;

  private:
    void storeSession(const QByteArray& body);
    bool clearSession(Error* error);
    bool accountRequest(const QByteArray& method, const QString& path, Reply* reply, Error* error);
    std::optional<QJsonObject> postJson(const QString& path, const QJsonObject& object, Error* error);

    mutable std::mutex m_mutex;
    QString m_keyringService;
    QUrl m_serverURL;
    QByteArray m_token;
    bool m_expired = false;
    QString m_email;
    // The secret of this device's last sign-in link request: only its answer signs in.
    QByteArray m_linkSecret;
};

} // namespace rr
