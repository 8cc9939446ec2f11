#include "frameworks/CoreRurureru/QVCloudClient.h"

#include "frameworks/CoreRurureru/CloudServerConfiguration.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVCloudAuth.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/foundation/UserDefaults.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

namespace rr {

namespace {

constexpr int kTimeoutMs = 60 * 1000;
constexpr qint64 kJsonCap = 1 << 20;

Error makeError(int code, const QString& description, const QString& reason = {}, bool halting = false)
{
    QVariantMap info;
    if (halting)
        info.insert(QVSessionHaltingErrorKey, true);
    return Error(QVCloudClient::ErrorDomain, code, description, reason, info);
}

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

QSslConfiguration sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    const QString caFile = UserDefaults::standardUserDefaults().stringForKey(QVRurureruCloudCAFileKey);
    if (!caFile.isEmpty()) {
        QFile file(caFile);
        if (file.open(QIODevice::ReadOnly))
            configuration.addCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
        else
            QVLogger::sharedLogger().addTextToLog(QStringLiteral("The cloud CA file cannot be read"));
    }
    return configuration;
}

// The password stretched into the account's signing key; the password itself goes nowhere.
bool signingKey(const QString& email, const SecureString& password, SecureBytes* publicKey,
                SecureBytes* secretKey)
{
    const QByteArray salt = QVCloudAuth::salt(email);
    SecureBytes seed(crypto_sign_SEEDBYTES);
    const bool stretched =
        crypto_pwhash(seed.data(), seed.size(), password.utf8(), quint64(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()),
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) == 0;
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
    static QVCloudClient* client = new QVCloudClient();
    return *client;
}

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

bool QVCloudClient::request(const QByteArray& method, const QString& path, const QByteArray& body,
                            const QHash<QByteArray, QByteArray>& headers, qint64 maxBytes,
                            std::stop_token cancel, Reply* reply, Error* error)
{
    QUrl url = serverURL();
    if (!url.isValid() || url.host().isEmpty())
        return fail(error, makeError(ErrorNetwork, L("Rurureru Cloud cannot be reached"),
                                     L("No cloud server is configured")));
    url.setPath(path);
    QNetworkRequest networkRequest(url);
    networkRequest.setSslConfiguration(sslConfiguration());
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(kTimeoutMs);
    for (auto it = headers.begin(); it != headers.end(); ++it)
        networkRequest.setRawHeader(it.key(), it.value());

    QNetworkAccessManager manager;
    QNetworkReply* networkReply = manager.sendCustomRequest(networkRequest, method, body);
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(networkReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(networkReply, &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 received, qint64 total) {
                         if (received > maxBytes || total > maxBytes) {
                             tooLarge = true;
                             networkReply->abort();
                         }
                     });
    QTimer cancelPoll;
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        if (cancel.stop_requested())
            networkReply->abort();
    });
    cancelPoll.start(100);
    if (!networkReply->isFinished())
        loop.exec();
    cancelPoll.stop();

    Reply result;
    result.status = networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!tooLarge)
        result.body = networkReply->readAll();
    for (const auto& pair : networkReply->rawHeaderPairs())
        result.headers.insert(pair.first.toLower(), pair.second);
    const QNetworkReply::NetworkError networkError = networkReply->error();
    const QString networkErrorText = networkReply->errorString();
    delete networkReply;

    if (tooLarge)
        return fail(error, makeError(ErrorProtocol, L("Unable to read sync data"),
                                     L("The server sent more data than expected")));
    if (cancel.stop_requested())
        return fail(error, makeError(ErrorNetwork, L("Sync cancelled")));
    if (result.status == 0) {
        QVLogger::sharedLogger().addTextToLog(
            QStringLiteral("Cloud request failed: %1").arg(networkErrorText));
        return fail(error, makeError(ErrorNetwork, L("Rurureru Cloud cannot be reached"), networkErrorText));
    }
    if (reply)
        *reply = result;
    if (result.status < 400)
        return true;
    (void)networkError;
    const QJsonObject object = QJsonDocument::fromJson(result.body).object();
    const QString message = object.value(QStringLiteral("error")).toString();
    const bool halting = object.value(QStringLiteral("halting")).toBool();
    if (result.status == 401 && headers.contains("Authorization")) {
        {
            std::lock_guard lock(m_mutex);
            m_expired = true;
        }
        return fail(error, makeError(ErrorSessionExpired, L("Password Required"),
                                     message.isEmpty() ? L("Sign in to Rurureru Cloud again to go on syncing")
                                                       : message));
    }
    return fail(error, makeError(result.status,
                                 message.isEmpty() ? L("Rurureru Cloud refused the request") : message,
                                 message, halting));
}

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
    {
        std::lock_guard lock(m_mutex);
        m_token = object.value(QStringLiteral("token")).toString().toLatin1();
        m_expired = false;
        m_email = email;
    }
    UserDefaults::standardUserDefaults().setObject(email, QVRurureruCloudAccountEmailKey);
    QVSession::sharedSession().sessionClient().setAuthorizedAccount(email);
}

void QVCloudClient::clearSession()
{
    {
        std::lock_guard lock(m_mutex);
        sodium_memzero(m_token.data(), size_t(m_token.size()));
        m_token.clear();
        m_expired = false;
        m_email.clear();
    }
    UserDefaults::standardUserDefaults().removeObjectForKey(QVRurureruCloudAccountEmailKey);
    QVSession::sharedSession().sessionClient().discardAuthorization();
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

std::optional<bool> QVCloudClient::accountExists(const QString& email, Error* error)
{
    const std::optional<QJsonObject> answer =
        postJson(QStringLiteral("/v1/accounts/lookup"),
                 {{QStringLiteral("email"), QVCloudAuth::normalizedEmail(email)}}, error);
    if (!answer)
        return std::nullopt;
    const QJsonValue exists = answer->value(QStringLiteral("exists"));
    if (!exists.isBool()) {
        fail(error, makeError(ErrorProtocol, L("Rurureru Cloud sent an answer this version cannot read")));
        return std::nullopt;
    }
    return exists.toBool();
}

bool QVCloudClient::signIn(const LCSignInCredentials& credentials, Error* error)
{
    if (credentials.hasToken()) {
        QByteArray secret;
        {
            // Only the answer to this device's latest request, and only once.
            std::lock_guard lock(m_mutex);
            secret = m_linkSecret;
            m_linkSecret.clear();
        }
        if (secret.isEmpty())
            return fail(error, makeError(ErrorUnexpectedLink, L("Invalid token")));
        const QString& token = credentials.token;
        Reply reply;
        const QJsonObject body{{QStringLiteral("token"), token},
                               {QStringLiteral("requestSecret"), base64(secret)}};
        if (!request("POST", QStringLiteral("/v1/auth/link/redeem"),
                     QJsonDocument(body).toJson(QJsonDocument::Compact),
                     {{"Content-Type", "application/json"}}, kJsonCap, {}, &reply, error))
            return false;
        storeSession(reply.body);
        return true;
    }
    const QString email = QVCloudAuth::normalizedEmail(credentials.username);
    const std::optional<QJsonObject> challenge =
        postJson(QStringLiteral("/v1/auth/challenge"), {{QStringLiteral("email"), email}}, error);
    if (!challenge)
        return false;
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
    const QByteArray message = QVCloudAuth::signedMessage(decoded.decoded, email);
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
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
        m_linkSecret = secret;
    }
    return postJson(QStringLiteral("/v1/auth/link"),
                    {{QStringLiteral("email"), QVCloudAuth::normalizedEmail(email)},
                     {QStringLiteral("requestHash"), base64(QVCloudAuth::hash(secret))}},
                    error)
        .has_value();
}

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
    if (!token.isEmpty()) {
        Error ignored;
        // Ending the server's session is a courtesy: signing out locally always goes on.
        request("DELETE", QStringLiteral("/v1/auth/session"), {}, {{"Authorization", "Bearer " + token}},
                kJsonCap, {}, nullptr, &ignored);
    }
    (void)error;
    clearSession();
    return true;
}

bool QVCloudClient::accountRequest(const QByteArray& method, const QString& path, Reply* reply, Error* error)
{
    return authorize(error) &&
           request(method, path, {}, {{"Authorization", bearer()}}, kJsonCap, {}, reply, error);
}

bool QVCloudClient::deleteAccount(Error* error)
{
    if (!accountRequest("DELETE", QStringLiteral("/v1/account"), nullptr, error))
        return false;
    clearSession();
    return true;
}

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

void QVCloudClient::doesAccountExistForEmail(const QString& email,
                                             std::function<void(bool exists, const Error& error)> result)
{
    Dispatch::global(Priority::High, [this, email, result = std::move(result)] {
        Error error;
        const std::optional<bool> exists = accountExists(email, &error);
        if (result)
            result(exists.value_or(false), exists ? Error() : error);
    });
}

} // namespace rr
