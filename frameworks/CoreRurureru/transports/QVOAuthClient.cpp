/*
 * Runs an OAuth 2 sign-in and keeps the resulting tokens in memory and in the keyring.
 * beginAuthorization creates a pending request and returns the address for the browser;
 * completeAuthorization consumes that request, checks the redirect and passes the code to
 * requestTokens, which posts it and stores the answer. Afterwards accessToken hands out the stored
 * token or renews it through refresh, which ends in requestTokens as well. m_mutex guards the
 * configuration, pending request, tokens and clock but is released during network traffic; now()
 * and the methods ending in Locked expect it to be held.
 */
#include "frameworks/CoreRurureru/transports/QVOAuthClient.h"

#include "frameworks/CoreRurureru/transports/QVHttpClient.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/linux/SecretStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <sodium.h>

namespace rr {

namespace {

// Loading, saving and unlinking all find the entry by this name, so changing it would leave tokens
// already stored out of reach.
const QString kKeyringAccount = QStringLiteral("tokens");
// A token this close to its end is renewed before use.
constexpr qint64 kExpiryMarginSeconds = 60;

// Unpadded URL-safe Base64 needs no escaping in an address: 16 bytes give 22 characters, and 32
// give 43, the shortest verifier PKCE accepts.
QByteArray randomURLSafe(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

Error oauthError(int code, const QString& description, const QString& reason = {})
{
    return Error(QVOAuthClient::ErrorDomain, code, description, reason);
}

// The sizes are compared first because sodium_memcmp reads the same number of bytes from both. It
// takes the same time wherever the difference lies, so timing does not reveal how much matched.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

QVOAuthClient::QVOAuthClient(QVOAuthConfiguration configuration) : m_configuration(std::move(configuration))
{
}

void QVOAuthClient::setConfiguration(QVOAuthConfiguration configuration)
{
    std::lock_guard lock(m_mutex);
    // Cached tokens belong to one keyring entry. Another service name drops them and makes the
    // next loadLocked read the new entry, while a changed key or address under the same name keeps
    // them.
    if (configuration.keyringService != m_configuration.keyringService) {
        m_tokens.reset();
        m_loaded = false;
    }
    m_configuration = std::move(configuration);
}

QVOAuthConfiguration QVOAuthClient::configuration() const
{
    std::lock_guard lock(m_mutex);
    return m_configuration;
}

void QVOAuthClient::setClock(std::function<qint64()> clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

qint64 QVOAuthClient::now() const
{
    // Runs with m_mutex held, so a clock set through setClock must not call back into this client.
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

std::optional<QUrl> QVOAuthClient::beginAuthorization(const QString& redirectURI, Error* error)
{
    std::lock_guard lock(m_mutex);
    // Refused before m_pending is touched, so a failed call leaves an earlier request as it was.
    if (m_configuration.clientId.isEmpty() || !m_configuration.authorizationURL.isValid() ||
        !m_configuration.tokenURL.isValid()) {
        if (error)
            *error = oauthError(ErrorNotConfigured, L("Sign-in is not set up"),
                                L("This installation has no application key for the service."));
        return std::nullopt;
    }
    Pending pending{randomURLSafe(16), randomURLSafe(32), redirectURI};
    // The browser carries only this hash. The verifier is sent later together with the code, so a
    // code caught on its way back cannot be traded without it.
    const QByteArray challenge =
        QCryptographicHash::hash(pending.verifier, QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QUrl url = m_configuration.authorizationURL;
    // Starts from the query the configured address may already have, so its parameters are kept.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("client_id"), m_configuration.clientId);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectURI);
    if (!m_configuration.scope.isEmpty())
        query.addQueryItem(QStringLiteral("scope"), m_configuration.scope);
    query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(pending.state));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    for (const auto& [name, value] : m_configuration.authorizationParameters)
        query.addQueryItem(name, value);
    // Encoded fully: a value may hold "+" or ":".
    QString encoded;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!encoded.isEmpty())
            encoded += u'&';
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'=' +
                   QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(encoded, QUrl::StrictMode);
    m_pending = std::move(pending);
    return url;
}

bool QVOAuthClient::hasPendingAuthorization() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.has_value();
}

bool QVOAuthClient::completeAuthorization(const QUrl& redirect, std::stop_token cancel, Error* error)
{
    std::optional<Pending> pending;
    {
        std::lock_guard lock(m_mutex);
        // One answer per request: a replayed or late redirect finds nothing to complete.
        pending.swap(m_pending);
    }
    if (!pending) {
        if (error)
            *error = oauthError(ErrorNoPendingRequest, L("Sign-in failed"),
                                L("This sign-in answers no request of this device."));
        return false;
    }
    const QUrlQuery query(redirect);
    // Compared before anything else in the answer is used. A missing state reads as empty and
    // fails on its length against the 22 characters expected.
    if (!sameBytes(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1(),
                   pending->state)) {
        if (error)
            *error = oauthError(ErrorStateMismatch, L("Sign-in failed"),
                                L("The sign-in answer does not belong to the request this device made."));
        return false;
    }
    // An answer with neither an error nor a code ends here too, with empty brackets in the
    // message. The text comes from the URL, so it is cut to 80 characters.
    if (query.hasQueryItem(QStringLiteral("error")) || !query.hasQueryItem(QStringLiteral("code"))) {
        if (error)
            *error = oauthError(
                ErrorDenied, L("Sign-in failed"),
                L("The service did not grant access (%1).")
                    .arg(query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).left(80)));
        return false;
    }
    {
        // requestTokens merges its answer into m_tokens, so the former account's tokens are
        // dropped first, or its refresh token and identifier could carry over. m_loaded is set so
        // that loadLocked does not fetch them back from the keyring. A failed trade thus leaves
        // this object signed out.
        std::lock_guard lock(m_mutex);
        m_tokens.reset();
        m_loaded = true;
    }
    // The redirect address is repeated exactly as in the first leg, because the service compares
    // the two.
    return requestTokens(
        {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
         {QStringLiteral("code"), query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)},
         {QStringLiteral("code_verifier"), QString::fromLatin1(pending->verifier)},
         {QStringLiteral("redirect_uri"), pending->redirectURI}},
        cancel, error);
}

// Serves both grants: adds the client's identity to the form, posts it and merges the answer into
// m_tokens. Call it without m_mutex, which it takes itself, first through configuration() and
// again for the merge.
bool QVOAuthClient::requestTokens(const QList<QPair<QString, QString>>& form, std::stop_token cancel,
                                  Error* error)
{
    const QVOAuthConfiguration configuration = this->configuration();
    QUrlQuery body;
    for (const auto& [name, value] : form)
        body.addQueryItem(name, value);
    body.addQueryItem(QStringLiteral("client_id"), configuration.clientId);
    if (!configuration.clientSecret.isEmpty())
        body.addQueryItem(QStringLiteral("client_secret"), configuration.clientSecret);
    QVHttpClient::Request request;
    request.method = "POST";
    request.url = configuration.tokenURL;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    QByteArray encoded;
    // Encoded by hand for the same reason as the authorization address: a "+" inside a code or
    // token must not arrive as a space.
    for (const auto& [name, value] : body.queryItems(QUrl::FullyDecoded))
        encoded += (encoded.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(name) + '=' +
                   QUrl::toPercentEncoding(value);
    request.body = encoded;
    // A longer answer makes send return nothing, which is reported below as ErrorNetwork, just
    // like a timeout or a cancel.
    request.maxBytes = 64 * 1024;
    Error httpError;
    const std::optional<QVHttpClient::Response> response =
        QVHttpClient::shared().send(request, cancel, &httpError);
    if (!response) {
        if (error)
            *error = oauthError(ErrorNetwork, L("Sign-in failed"), httpError.localizedFailureReason());
        return false;
    }
    // A body that is not a JSON object gives an empty one, so access stays empty and the answer is
    // refused even with status 200.
    const QJsonObject answer = QJsonDocument::fromJson(response->body).object();
    const QByteArray access = answer.value(QStringLiteral("access_token")).toString().toLatin1();
    if (response->status != 200 || access.isEmpty()) {
        // The service's error code names the trouble; its free text is not shown.
        if (error)
            *error = oauthError(ErrorTokenRefused, L("Sign-in failed"),
                                L("The service refused the sign-in (%1).")
                                    .arg(answer.value(QStringLiteral("error")).toString().left(80)));
        return false;
    }
    std::lock_guard lock(m_mutex);
    // Starts from the current tokens because a refresh answer may leave out the refresh token or
    // the account; the old values then stay.
    Tokens tokens = m_tokens.value_or(Tokens{});
    tokens.access = access;
    const QByteArray refreshToken = answer.value(QStringLiteral("refresh_token")).toString().toLatin1();
    if (!refreshToken.isEmpty())
        tokens.refresh = refreshToken;
    const qint64 lifetime = answer.value(QStringLiteral("expires_in")).toInteger(0);
    // Kept as a point in time: at 1000 with a lifetime of 14400 it is 15400. A missing or
    // non-positive lifetime gives 0, which accessToken treats as having no known end.
    tokens.expiresAt = lifetime > 0 ? now() + lifetime : 0;
    const QString accountId = answer.value(QStringLiteral("account_id")).toString();
    if (!accountId.isEmpty())
        tokens.account.identifier = accountId;
    m_tokens = std::move(tokens);
    m_loaded = true;
    // The new tokens are already in memory here, so false with ErrorKeyring means they were
    // obtained but not stored.
    return saveLocked(error);
}

std::optional<QByteArray> QVOAuthClient::accessToken(std::stop_token cancel, Error* error)
{
    {
        std::lock_guard lock(m_mutex);
        if (!loadLocked()) {
            if (error)
                *error =
                    oauthError(ErrorNotAuthorized, L("Not signed in"), L("Sign in to the service first."));
            return std::nullopt;
        }
        // With expiresAt at 15400 the token is current up to 15339, as 15399 is below 15400; from
        // 15340 on it is renewed.
        const bool current = m_tokens->expiresAt == 0 || now() + kExpiryMarginSeconds < m_tokens->expiresAt;
        // Without a refresh token there is nothing to renew with, so even an expired token is
        // handed out as it is.
        if (current || m_tokens->refresh.isEmpty())
            return m_tokens->access;
    }
    // Called outside the block above, because refresh locks m_mutex again.
    if (!refresh(cancel, error))
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    return m_tokens->access;
}

// Does not look at expiresAt, so a caller can force a renewal after a refusal. Having no tokens
// and having only an access token both end in ErrorNotAuthorized.
bool QVOAuthClient::refresh(std::stop_token cancel, Error* error)
{
    QByteArray refreshToken;
    {
        std::lock_guard lock(m_mutex);
        if (loadLocked())
            refreshToken = m_tokens->refresh;
    }
    if (refreshToken.isEmpty()) {
        if (error)
            *error = oauthError(ErrorNotAuthorized, L("Not signed in"), L("Sign in to the service again."));
        return false;
    }
    return requestTokens({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                          {QStringLiteral("refresh_token"), QString::fromLatin1(refreshToken)}},
                         cancel, error);
}

// Judged by the stored tokens alone: an expired one still counts and no request is sent, though
// the first call may read the keyring.
bool QVOAuthClient::isAuthorized() const
{
    std::lock_guard lock(m_mutex);
    return loadLocked();
}

std::optional<QVOAuthClient::Account> QVOAuthClient::account() const
{
    std::lock_guard lock(m_mutex);
    if (!loadLocked())
        return std::nullopt;
    return m_tokens->account;
}

void QVOAuthClient::setAccount(const Account& account)
{
    std::lock_guard lock(m_mutex);
    // An account is kept only alongside tokens, so when signed out the call does nothing.
    if (!loadLocked())
        return;
    m_tokens->account = account;
    saveLocked(nullptr); // kept in memory as well; the next sign-in stores it again
}

void QVOAuthClient::unlink()
{
    std::lock_guard lock(m_mutex);
    m_tokens.reset();
    // A redirect that comes in after this finds no request to complete, so it cannot undo the
    // unlink.
    m_pending.reset();
    // Records that having no tokens is the known state, so the keyring is not asked again.
    m_loaded = true;
    if (!m_configuration.keyringService.isEmpty())
        SecretStore::remove(m_configuration.keyringService, kKeyringAccount);
}

bool QVOAuthClient::loadLocked() const
{
    if (m_loaded)
        return m_tokens.has_value();
    // Set before the lookup, so a missing or unusable entry is remembered as well and not looked
    // up on each call. Only a change of the keyring service in setConfiguration clears it; a new
    // sign-in fills m_tokens directly.
    m_loaded = true;
    if (m_configuration.keyringService.isEmpty())
        return false;
    const std::optional<SecureBytes> secret =
        SecretStore::lookup(m_configuration.keyringService, kKeyringAccount);
    if (!secret)
        return false;
    const QJsonObject stored =
        QJsonDocument::fromJson(
            QByteArray(reinterpret_cast<const char*>(secret->data()), qsizetype(secret->size())))
            .object();
    Tokens tokens;
    tokens.access = stored.value(QStringLiteral("access")).toString().toLatin1();
    tokens.refresh = stored.value(QStringLiteral("refresh")).toString().toLatin1();
    tokens.expiresAt = stored.value(QStringLiteral("expiresAt")).toInteger(0);
    tokens.account = {stored.value(QStringLiteral("accountId")).toString(),
                      stored.value(QStringLiteral("accountName")).toString()};
    // Either token alone counts as signed in. Damaged JSON parses to an empty object and ends here
    // as signed out.
    if (tokens.access.isEmpty() && tokens.refresh.isEmpty())
        return false;
    m_tokens = std::move(tokens);
    return true;
}

bool QVOAuthClient::saveLocked(Error* error) const
{
    // Reported as success: without a keyring service the tokens simply stay in memory for the life
    // of this object.
    if (!m_tokens || m_configuration.keyringService.isEmpty())
        return true;
    QJsonObject stored{{QStringLiteral("access"), QString::fromLatin1(m_tokens->access)},
                       {QStringLiteral("refresh"), QString::fromLatin1(m_tokens->refresh)},
                       {QStringLiteral("expiresAt"), m_tokens->expiresAt},
                       {QStringLiteral("accountId"), m_tokens->account.identifier},
                       {QStringLiteral("accountName"), m_tokens->account.name}};
    QByteArray json = QJsonDocument(stored).toJson(QJsonDocument::Compact);
    const SecureBytes secret = SecureBytes::takeFrom(json);
    Error keyringError;
    if (!SecretStore::store(m_configuration.keyringService, kKeyringAccount, m_configuration.keyringService,
                            secret, &keyringError)) {
        if (error)
            *error = oauthError(ErrorKeyring, L("The sign-in could not be kept in the keyring"),
                                keyringError.localizedFailureReason());
        return false;
    }
    return true;
}

} // namespace rr
