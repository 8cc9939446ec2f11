/*
 * Speaks to the cloud server and keeps the sign-in: token, e-mail, expired flag and pending link
 * secret, guarded by one mutex. Traffic passes through request(), which turns refusals into
 * errors; postJson() serves calls made before signing in, accountRequest() those that need the
 * token. Signing in ends in storeSession(), which fills memory, keyring, settings and the session
 * client; signing out or deleting the account ends in clearSession(), which empties them again.
 * restoreSession() brings a kept sign-in back from the keyring. These calls block; the variants
 * taking a Result run them on a background queue.
 */
#include "frameworks/CoreRurureru/QVCloudClient.h"

#include "frameworks/CoreRurureru/CloudServerConfiguration.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVCloudAuth.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/CoreRurureru/transports/QVHttpClient.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/SecretStore.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QUrlQuery>

namespace rr {

namespace {

constexpr int kTimeoutMs = 60 * 1000;
// 1 << 20 is 1,048,576 bytes, the most accepted for a JSON answer; request() reports a longer one
// as a protocol error.
constexpr qint64 kJsonCap = 1 << 20;
// The one secret of the service in the keyring.
const QString kKeyringAccount = QStringLiteral("session");

// A halting error carries QVSessionHaltingErrorKey in its info; the key is left out otherwise, so
// its presence is the signal.
Error makeError(int code, const QString& description, const QString& reason = {}, bool halting = false)
{
    QVariantMap info;
    if (halting)
        info.insert(QVSessionHaltingErrorKey, true);
    return Error(QVCloudClient::ErrorDomain, code, description, reason, info);
}

// Returns false in every case, so a caller can set the error and leave in one statement; a null
// error pointer is allowed.
bool fail(Error* error, const Error& value)
{
    if (error)
        *error = value;
    return false;
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The cloud's own extra authorities: a test or company server, never those of Drive or Dropbox.
QString certificateAuthorityFile()
{
    // The path is returned even when the file cannot be read; the log entry then explains a
    // connection that fails later.
    const QString caFile = UserDefaults::standardUserDefaults().stringForKey(QVRurureruCloudCAFileKey);
    if (!caFile.isEmpty() && !QFileInfo(caFile).isReadable())
        QVLogger::sharedLogger().addTextToLog(QStringLiteral("The cloud CA file cannot be read"));
    return caFile;
}

// The password stretched into the account's signing key; the password itself goes nowhere.
bool signingKey(const QString& email, const SecureString& password, SecureBytes* publicKey,
                SecureBytes* secretKey)
{
    // The key must come out the same at registration and at each sign-in. Changing the salt, the
    // algorithm or the two limits would yield another key pair, and existing accounts could no
    // longer sign in with their password.
    const QByteArray salt = QVCloudAuth::salt(email);
    SecureBytes seed(crypto_sign_SEEDBYTES);
    const bool stretched =
        crypto_pwhash(seed.data(), seed.size(), password.utf8(), quint64(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()),
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) == 0;
    // crypto_pwhash typically fails because it cannot get its memory, which is why the callers
    // report a lack of memory.
    if (!stretched)
        return false;
    *publicKey = SecureBytes(crypto_sign_PUBLICKEYBYTES);
    *secretKey = SecureBytes(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(publicKey->data(), secretKey->data(), seed.data());
    return true;
}

QByteArray bytesOf(const SecureBytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

QVCloudClient& QVCloudClient::sharedClient()
{
    // Created on first use and never deleted, so background jobs still running at exit do not meet
    // a destroyed client.
    static QVCloudClient* client = [] {
        auto* shared = new QVCloudClient();
        shared->setKeyringService(KeyringService);
        return shared;
    }();
    return *client;
}

// An empty service name switches the keyring off: restoreSession, storeSession and clearSession
// then leave it alone, and the session lives in memory.
void QVCloudClient::setKeyringService(const QString& service)
{
    std::lock_guard lock(m_mutex);
    m_keyringService = service;
}

// True means that nothing went wrong, not that someone is signed in; hasSession() tells that.
// False is returned just when the keyring reported an error.
bool QVCloudClient::restoreSession(Error* error)
{
    QString service;
    {
        std::lock_guard lock(m_mutex);
        if (!m_token.isEmpty() || m_keyringService.isEmpty())
            return true;
        service = m_keyringService;
    }
    // Without a signed-in account in the settings there is nothing to ask the keyring for, and
    // a program that never used the cloud never opens the keyring for it.
    if (UserDefaults::standardUserDefaults().stringForKey(QVRurureruCloudAccountEmailKey).isEmpty())
        return true;
    Error keyringError;
    const std::optional<SecureBytes> secret = SecretStore::lookup(service, kKeyringAccount, &keyringError);
    if (!secret) {
        // The sign-in was never kept (no keyring then): the settings no longer name it.
        if (keyringError.isNull()) {
            UserDefaults::standardUserDefaults().removeObjectForKey(QVRurureruCloudAccountEmailKey);
            return true;
        }
        QVLogger::sharedLogger().addTextToLog(
            QStringLiteral("The cloud sign-in could not be read from the keyring: %1")
                .arg(keyringError.localizedFailureReason()));
        return fail(error, makeError(ErrorNotSignedIn, L("The Rurureru Cloud sign-in could not be read"),
                                     keyringError.localizedFailureReason()));
    }
    const QJsonObject stored = QJsonDocument::fromJson(bytesOf(*secret)).object();
    QByteArray token = stored.value(QStringLiteral("token")).toString().toLatin1();
    const QString email = stored.value(QStringLiteral("email")).toString();
    if (token.isEmpty() || email.isEmpty())
        return true;
    {
        // The lock was not held during the keyring lookup, so the check from the beginning is
        // repeated: a token from a newer sign-in must not be replaced by the stored one.
        std::lock_guard lock(m_mutex);
        if (!m_token.isEmpty())
            return true; // signed in meanwhile
        m_token = token;
        m_expired = false;
        m_email = email;
    }
    sodium_memzero(token.data(), size_t(token.size()));
    QVSession::sharedSession().sessionClient().setAuthorizedAccount(email);
    return true;
}

// An address set with setServerURL wins over the synced configuration. Without either, the result
// is an invalid URL, which request() refuses before sending anything.
QUrl QVCloudClient::serverURL() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_serverURL.isValid())
            return m_serverURL;
    }
    const std::optional<CloudServerConfiguration> configuration =
        RurureruSyncState::sharedState().serverConfiguration();
    return configuration ? configuration->URLComponentsWithServerType(CloudServerConfiguration::APIServer)
                         : QUrl();
}

void QVCloudClient::setServerURL(const QUrl& url)
{
    std::lock_guard lock(m_mutex);
    m_serverURL = url;
}

QUrl QVCloudClient::URLForTOS() const
{
    QUrl url = serverURL();
    url.setPath(QStringLiteral("/terms"));
    return url;
}

// Sends one request and waits for the answer. True means a status below 400; a failure to connect,
// a cancellation and a refusal by the server are told apart by the error's code.
bool QVCloudClient::request(const QByteArray& method, const QString& path, const QByteArray& body,
                            const QHash<QByteArray, QByteArray>& headers, qint64 maxBytes,
                            std::stop_token cancel, Reply* reply, Error* error)
{
    QUrl url = serverURL();
    if (!url.isValid() || url.host().isEmpty())
        return fail(error, makeError(ErrorNetwork, L("Rurureru Cloud cannot be reached"),
                                     L("No cloud server is configured")));
    url.setPath(path);
    QVHttpClient::Request httpRequest;
    httpRequest.method = method;
    httpRequest.url = url;
    httpRequest.body = body;
    httpRequest.maxBytes = maxBytes;
    httpRequest.timeoutMs = kTimeoutMs;
    httpRequest.certificateAuthorityFile = certificateAuthorityFile();
    // The server configuration allows plain http only for a server on this computer.
    httpRequest.allowsLoopbackHttp = true;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        httpRequest.headers.append({it.key(), it.value()});

    Error httpError;
    const std::optional<QVHttpClient::Response> response =
        QVHttpClient::shared().send(httpRequest, cancel, &httpError);
    if (!response) {
        // An oversized answer counts as a protocol error, while a cancellation and connection
        // trouble share ErrorNetwork and differ in their text.
        switch (httpError.code()) {
        case QVHttpClient::ErrorTooLarge:
            return fail(error, makeError(ErrorProtocol, L("Unable to read sync data"),
                                         L("The server sent more data than expected")));
        case QVHttpClient::ErrorCancelled:
            return fail(error, makeError(ErrorNetwork, L("Sync cancelled")));
        default:
            QVLogger::sharedLogger().addTextToLog(
                QStringLiteral("Cloud request failed: %1").arg(httpError.localizedFailureReason()));
            return fail(error, makeError(ErrorNetwork, L("Rurureru Cloud cannot be reached"),
                                         httpError.localizedFailureReason()));
        }
    }
    // Handed over before the status is checked, so the caller can also look at the body and
    // headers of a refused request.
    Reply result{response->status, response->body, response->headers};
    if (reply)
        *reply = result;
    if (result.status < 400)
        return true;
    // A body that is not a JSON object parses to an empty one, which gives an empty message and
    // halting false; the general texts below then take over.
    const QJsonObject object = QJsonDocument::fromJson(result.body).object();
    const QString message = object.value(QStringLiteral("error")).toString();
    const bool halting = object.value(QStringLiteral("halting")).toBool();
    // A 401 means an expired session only if the request carried the token. Without that header,
    // as when a password sign-in is refused, it falls through and becomes an ordinary error with
    // code 401.
    if (result.status == 401 && headers.contains("Authorization")) {
        {
            std::lock_guard lock(m_mutex);
            // The token is kept and merely marked, so that authorize() asks for a renewed sign-in
            // instead of reporting that nobody is signed in.
            m_expired = true;
        }
        return fail(error, makeError(ErrorSessionExpired, L("Password Required"),
                                     message.isEmpty() ? L("Sign in to Rurureru Cloud again to go on syncing")
                                                       : message));
    }
    // The HTTP status itself becomes the error code: a 409 from the server reaches the caller as
    // code 409.
    return fail(error, makeError(result.status,
                                 message.isEmpty() ? L("Rurureru Cloud refused the request") : message,
                                 message, halting));
}

// Sends no Authorization header, so it suits the calls made before a session exists. A successful
// status is not enough: an empty body or a JSON array fails with ErrorProtocol.
std::optional<QJsonObject> QVCloudClient::postJson(const QString& path, const QJsonObject& object,
                                                   Error* error)
{
    Reply reply;
    if (!request("POST", path, QJsonDocument(object).toJson(QJsonDocument::Compact),
                 {{"Content-Type", "application/json"}}, kJsonCap, {}, &reply, error))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isObject()) {
        fail(error, makeError(ErrorProtocol, L("Rurureru Cloud sent an answer this version cannot read")));
        return std::nullopt;
    }
    return document.object();
}

// Checks the local state without asking the server; a session the server has ended is noticed at
// the next request, through its 401.
bool QVCloudClient::authorize(Error* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_token.isEmpty() && !m_expired)
        return true;
    if (m_token.isEmpty())
        return fail(error, makeError(ErrorNotSignedIn, L("Sign in to Rurureru Cloud to sync")));
    return fail(error, makeError(ErrorSessionExpired, L("Password Required"),
                                 L("Sign in to Rurureru Cloud again to go on syncing")));
}

void QVCloudClient::storeSession(const QByteArray& body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString email = object.value(QStringLiteral("email")).toString();
    const QString token = object.value(QStringLiteral("token")).toString();
    QString service;
    {
        std::lock_guard lock(m_mutex);
        m_token = token.toLatin1();
        m_expired = false;
        m_email = email;
        service = m_keyringService;
    }
    // The keyring is used after the lock is released, so a slow keyring does not block other
    // threads that ask for the session state.
    if (!service.isEmpty()) {
        QByteArray json =
            QJsonDocument(QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("email"), email}})
                .toJson(QJsonDocument::Compact);
        Error keyringError;
        // Without the keyring the session still serves this start; the next one signs in again.
        if (!SecretStore::store(service, kKeyringAccount, L("Rurureru Cloud sign-in"),
                                SecureBytes::takeFrom(json), &keyringError))
            QVLogger::sharedLogger().addTextToLog(
                QStringLiteral("The cloud sign-in could not be kept in the keyring: %1")
                    .arg(keyringError.localizedFailureReason()));
    }
    // This setting is what makes restoreSession look in the keyring at the next start. If the
    // keyring holds nothing then, restoreSession removes the setting again.
    UserDefaults::standardUserDefaults().setObject(email, QVRurureruCloudAccountEmailKey);
    QVSession::sharedSession().sessionClient().setAuthorizedAccount(email);
}

// Memory, setting and session client are cleared in any case. False means that the keyring entry
// could not be removed and a second lookup still found it.
bool QVCloudClient::clearSession(Error* error)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QString service;
    {
        // This has to be decided before the token and the setting are erased below, since they are
        // the evidence that a keyring entry may exist.
        std::lock_guard lock(m_mutex);
        // Only a session this start or an earlier one kept can be in the keyring.
        if (!m_token.isEmpty() || !defaults.stringForKey(QVRurureruCloudAccountEmailKey).isEmpty())
            service = m_keyringService;
        sodium_memzero(m_token.data(), size_t(m_token.size()));
        m_token.clear();
        m_expired = false;
        m_email.clear();
    }
    defaults.removeObjectForKey(QVRurureruCloudAccountEmailKey);
    QVSession::sharedSession().sessionClient().discardAuthorization();
    Error keyringError;
    if (service.isEmpty() || SecretStore::remove(service, kKeyringAccount, &keyringError))
        return true;
    QVLogger::sharedLogger().addTextToLog(
        QStringLiteral("The cloud sign-in could not be removed from the keyring: %1")
            .arg(keyringError.localizedFailureReason()));
    // A keyring that cannot be reached may never have held it; one that still holds it is told.
    if (!SecretStore::lookup(service, kKeyringAccount))
        return true;
    return fail(error,
                makeError(ErrorProtocol, L("The Rurureru Cloud sign-in could not be removed"),
                          L("The keyring still holds it: %1").arg(keyringError.localizedFailureReason())));
}

bool QVCloudClient::hasSession() const
{
    std::lock_guard lock(m_mutex);
    return !m_token.isEmpty();
}

bool QVCloudClient::sessionExpired() const
{
    std::lock_guard lock(m_mutex);
    return m_expired;
}

QString QVCloudClient::accountEmail() const
{
    std::lock_guard lock(m_mutex);
    return m_email;
}

// Registers the public key as the verifier; the secret key is dropped on return. No session is
// stored, so a new account still has to go through signIn.
bool QVCloudClient::createAccount(const QVRurureruCloudUser& user, Error* error)
{
    SecureBytes publicKey, secretKey;
    if (!signingKey(user.email, user.password, &publicKey, &secretKey))
        return fail(error, makeError(ErrorProtocol, L("The account could not be created"),
                                     L("Not enough memory to protect the password")));
    return postJson(QStringLiteral("/v1/accounts"),
                    {{QStringLiteral("email"), QVCloudAuth::normalizedEmail(user.email)},
                     {QStringLiteral("firstName"), user.firstName},
                     {QStringLiteral("lastName"), user.lastName},
                     {QStringLiteral("verifier"), base64(bytesOf(publicKey))}},
                    error)
        .has_value();
}

// Two ways lead to a session: a token from an e-mailed link, redeemed with the secret kept by
// sendSignInLink, or a password, proved by signing a challenge from the server.
bool QVCloudClient::signIn(const LCSignInCredentials& credentials, Error* error)
{
    if (credentials.hasToken()) {
        QByteArray secret;
        {
            // Only the answer to this device's latest request, and only once.
            std::lock_guard lock(m_mutex);
            // Taking and clearing the secret under one lock lets a single caller have it, even if
            // two threads redeem at once. A failed redeem has used it up as well, and another try
            // needs a new link.
            secret = m_linkSecret;
            m_linkSecret.clear();
        }
        if (secret.isEmpty())
            return fail(error, makeError(ErrorUnexpectedLink, L("Invalid token")));
        const QString& token = credentials.token;
        Reply reply;
        // The link request carried just a hash of this secret. Sending the secret itself now shows
        // that the redeem comes from where the link was requested.
        const QJsonObject body{{QStringLiteral("token"), token},
                               {QStringLiteral("requestSecret"), base64(secret)}};
        if (!request("POST", QStringLiteral("/v1/auth/link/redeem"),
                     QJsonDocument(body).toJson(QJsonDocument::Compact),
                     {{"Content-Type", "application/json"}}, kJsonCap, {}, &reply, error))
            return false;
        storeSession(reply.body);
        return true;
    }
    // Normalised once and then used for the challenge, the key, the signed message and the
    // request; a different spelling in one of them would make the signature fail.
    const QString email = QVCloudAuth::normalizedEmail(credentials.username);
    const std::optional<QJsonObject> challenge =
        postJson(QStringLiteral("/v1/auth/challenge"), {{QStringLiteral("email"), email}}, error);
    if (!challenge)
        return false;
    // Decoding is strict, so a stray character is an error instead of being skipped, and the
    // result must be exactly 32 bytes before anything is signed.
    const auto decoded =
        QByteArray::fromBase64Encoding(challenge->value(QStringLiteral("challenge")).toString().toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != QVCloudAuth::kChallengeBytes)
        return fail(error,
                    makeError(ErrorProtocol, L("Rurureru Cloud sent an answer this version cannot read")));
    SecureBytes publicKey, secretKey;
    if (!signingKey(email, credentials.password, &publicKey, &secretKey))
        return fail(error, makeError(ErrorProtocol, L("Signing in failed"),
                                     L("Not enough memory to protect the password")));
    // The server has to rebuild the same bytes. For a 13-byte e-mail they are 24 of context, 1
    // zero byte, 32 of challenge and 13 of e-mail, 70 in total.
    const QByteArray message = QVCloudAuth::signedMessage(decoded.decoded, email);
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // The null argument declines the signature length, which is fixed at crypto_sign_BYTES for
    // Ed25519.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                         secretKey.data());
    Reply reply;
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("challenge"), base64(decoded.decoded)},
                           {QStringLiteral("signature"), base64(signature)}};
    if (!request("POST", QStringLiteral("/v1/auth/token"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                 {{"Content-Type", "application/json"}}, kJsonCap, {}, &reply, error))
        return false;
    storeSession(reply.body);
    return true;
}

bool QVCloudClient::sendSignInLink(const QString& email, Error* error)
{
    const QByteArray secret = QVCloudAuth::randomBytes(32);
    {
        std::lock_guard lock(m_mutex);
        // Kept before the request goes out, so a link opened very quickly already finds it. It
        // replaces an earlier secret, which leaves just the newest link redeemable.
        m_linkSecret = secret;
    }
    return postJson(QStringLiteral("/v1/auth/link"),
                    {{QStringLiteral("email"), QVCloudAuth::normalizedEmail(email)},
                     {QStringLiteral("requestHash"), base64(QVCloudAuth::hash(secret))}},
                    error)
        .has_value();
}

// True from the moment sendSignInLink draws a secret until signIn takes it.
bool QVCloudClient::isAwaitingEmailSignIn() const
{
    std::lock_guard lock(m_mutex);
    return !m_linkSecret.isEmpty();
}

bool QVCloudClient::signOut(Error* error)
{
    QByteArray token;
    {
        std::lock_guard lock(m_mutex);
        token = m_token;
    }
    // This must come before clearSession, which erases the token. It calls request() directly
    // because accountRequest() would refuse an expired session.
    if (!token.isEmpty()) {
        Error ignored;
        // Ending the server's session is a courtesy: signing out locally always goes on.
        request("DELETE", QStringLiteral("/v1/auth/session"), {}, {{"Authorization", "Bearer " + token}},
                kJsonCap, {}, nullptr, &ignored);
    }
    return clearSession(error);
}

// authorize() comes first, so without a usable session nothing is sent and the error says whether
// to sign in or to sign in again.
bool QVCloudClient::accountRequest(const QByteArray& method, const QString& path, Reply* reply, Error* error)
{
    return authorize(error) &&
           request(method, path, {}, {{"Authorization", bearer()}}, kJsonCap, {}, reply, error);
}

bool QVCloudClient::deleteAccount(Error* error)
{
    // The local session is cleared once the server has agreed; clearing it earlier would lose the
    // token needed for another try.
    if (!accountRequest("DELETE", QStringLiteral("/v1/account"), nullptr, error))
        return false;
    return clearSession(error);
}

// The session stays in place, unlike after deleteAccount, so the account remains signed in.
bool QVCloudClient::deleteUserData(Error* error)
{
    return accountRequest("DELETE", QStringLiteral("/v1/files"), nullptr, error);
}

std::optional<QJsonObject> QVCloudClient::requestProfile(Error* error)
{
    Reply reply;
    if (!accountRequest("GET", QStringLiteral("/v1/account"), &reply, error))
        return std::nullopt;
    return QJsonDocument::fromJson(reply.body).object();
}

QByteArray QVCloudClient::bearer() const
{
    std::lock_guard lock(m_mutex);
    return "Bearer " + m_token;
}

namespace {
// Both the call and the result handler run on the background queue, so a handler that touches the
// interface has to switch to the main thread itself. An empty handler is allowed; the call is
// still made.
void runAsync(std::function<bool(Error*)> call, QVCloudClient::Result result)
{
    Dispatch::global(Priority::High, [call = std::move(call), result = std::move(result)] {
        QVCloudResult outcome;
        outcome.success = call(&outcome.error);
        if (result)
            result(outcome);
    });
}
} // namespace

// The arguments are copied into the job because the caller's references may be gone by the time it
// runs. The client is captured as a bare pointer and has to outlive the job, as the shared one
// does.
void QVCloudClient::sendMagicLinkForEmail(const QString& email, Result result)
{
    runAsync([this, email](Error* error) { return sendSignInLink(email, error); }, std::move(result));
}

void QVCloudClient::getAccessTokenUsingCredentials(const LCSignInCredentials& credentials, Result result)
{
    runAsync([this, credentials](Error* error) { return signIn(credentials, error); }, std::move(result));
}

void QVCloudClient::createUserAccountForRurureruCloudUser(const QVRurureruCloudUser& user, Result result)
{
    runAsync([this, user](Error* error) { return createAccount(user, error); }, std::move(result));
}

} // namespace rr
