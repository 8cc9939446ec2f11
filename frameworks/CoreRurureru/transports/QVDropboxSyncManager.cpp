/*
 * Keeps one process-wide set of Dropbox settings, the application key and three addresses, and
 * pushes it into the shared OAuth client and the file store of each living manager. Settings enter
 * through configure or setupAppWithKey and are spread by applyLocked under s_mutex; a new manager
 * picks up the current addresses in its constructor. Sign-in has two legs: authorizeFromWorkspace
 * opens the browser, and authResultUsingRedirectURL later takes the returning URL and finishes on
 * a background queue. The key must be set before either leg, since without one there is no client
 * id and no scheme to match.
 */
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"

#include "frameworks/CoreRurureru/transports/QVCloudDriveKeys.h"
#include "frameworks/CoreRurureru/transports/QVHttpClient.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <mutex>

namespace rr {

namespace {

std::mutex s_mutex;
QString s_appKey;
QUrl s_authorizationURL(QStringLiteral("https://www.dropbox.com/oauth2/authorize"));
QUrl s_apiURL(QStringLiteral("https://api.dropboxapi.com"));
QUrl s_contentURL(QStringLiteral("https://content.dropboxapi.com"));
// Every Dropbox transport is told when the addresses change.
QList<QVDropboxFileStore*> s_stores;

// Drops one trailing slash of the base before joining: a base path "/api/" and "/oauth2/token"
// give "/api/oauth2/token", with no double slash.
QUrl withPath(QUrl base, const QString& path)
{
    base.setPath(base.path().chopped(base.path().endsWith(u'/') ? 1 : 0) + path);
    return base;
}

// The caller holds s_mutex. The OAuth client's own mutex is taken inside, so the order is s_mutex
// first, then that one.
void applyLocked()
{
    QVOAuthConfiguration configuration;
    configuration.authorizationURL = s_authorizationURL;
    configuration.tokenURL = withPath(s_apiURL, QStringLiteral("/oauth2/token"));
    configuration.clientId = s_appKey;
    configuration.authorizationParameters = {
        {QStringLiteral("token_access_type"), QStringLiteral("offline")}};
    configuration.keyringService = QVDropboxSyncManager::KeyringService;
    QVDropboxSyncManager::sharedClient().setConfiguration(configuration);
    for (QVDropboxFileStore* store : s_stores)
        store->setServiceURLs(s_apiURL, s_contentURL);
}

QString redirectURILocked()
{
    return QStringLiteral("db-%1://2/token").arg(s_appKey);
}

} // namespace

QVOAuthClient& QVDropboxSyncManager::sharedClient()
{
    static QVOAuthClient* client = new QVOAuthClient();
    return *client;
}

QVDropboxSyncManager::QVDropboxSyncManager()
{
    setServiceName(L("Dropbox"));
    std::lock_guard lock(s_mutex);
    // Transports live as long as the process (the coordinator's), or as a test.
    s_stores.append(&m_store);
    // Done under the same lock as the registration, so no change of addresses can fall between the
    // two and be missed.
    m_store.setServiceURLs(s_apiURL, s_contentURL);
}

QVDropboxSyncManager::~QVDropboxSyncManager()
{
    // Taking the lock keeps applyLocked from walking the list while this store leaves it; m_store
    // itself is destroyed only after this body.
    std::lock_guard lock(s_mutex);
    s_stores.removeOne(&m_store);
}

void QVDropboxSyncManager::setupAppWithKey(const QString& appKey)
{
    std::lock_guard lock(s_mutex);
    // A key is lower-case letters and digits; anything else would make a scheme of its own.
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9]{1,64}$"));
    // A rejected key is kept as empty, which turns sign-in off: "AB12" fails for its capitals, and
    // redirectScheme() then returns an empty string.
    s_appKey = valid.match(appKey).hasMatch() ? appKey : QString();
    applyLocked();
}

void QVDropboxSyncManager::configure(const UserDefaults& defaults)
{
    const auto url = [&defaults](const QString& key, const QUrl& fallback) {
        const QString value = defaults.stringForKey(key);
        // The fallback is the built-in address, not the current one, so clearing a setting undoes
        // an earlier override.
        return value.isEmpty() ? fallback : QUrl(value);
    };
    {
        // Released before setupAppWithKey, which locks the same non-recursive mutex and then
        // applies the new addresses together with the key.
        std::lock_guard lock(s_mutex);
        s_authorizationURL = url(QVDropboxAuthorizationURLKey,
                                 QUrl(QStringLiteral("https://www.dropbox.com/oauth2/authorize")));
        s_apiURL = url(QVDropboxAPIURLKey, QUrl(QStringLiteral("https://api.dropboxapi.com")));
        s_contentURL = url(QVDropboxContentURLKey, QUrl(QStringLiteral("https://content.dropboxapi.com")));
    }
    setupAppWithKey(defaults.stringForKey(QKDropboxAppKeyKey));
    QVHttpClient::shared().setCertificateAuthorityFile(defaults.stringForKey(QVHttpCAFileKey));
}

QString QVDropboxSyncManager::redirectScheme()
{
    std::lock_guard lock(s_mutex);
    return s_appKey.isEmpty() ? QString() : QStringLiteral("db-") + s_appKey;
}

bool QVDropboxSyncManager::authorizedClientExists()
{
    return sharedClient().isAuthorized();
}

bool QVDropboxSyncManager::authorizeFromWorkspace(const URLOpener& open, Error* error)
{
    QString redirect;
    {
        std::lock_guard lock(s_mutex);
        // Copied out so that s_mutex is not held while the browser is being opened.
        redirect = s_appKey.isEmpty() ? QString() : redirectURILocked();
    }
    const std::optional<QUrl> address = sharedClient().beginAuthorization(redirect, error);
    if (!address)
        return false;
    if (!(open ? open(*address) : openURL(*address))) {
        if (error)
            *error = Error(QVOAuthClient::ErrorDomain, QVOAuthClient::ErrorNetwork,
                           L("Unable to sign in to Dropbox"), L("The browser could not be opened."));
        return false;
    }
    return true;
}

bool QVDropboxSyncManager::authResultUsingRedirectURL(
    const QUrl& url, std::function<void(int result, const Error& error)> completion)
{
    const QString scheme = redirectScheme();
    // QUrl lower-cases schemes, so this comparison relies on the key being lower-case. Returning
    // true later means only that the URL was taken, not that the sign-in succeeded.
    if (scheme.isEmpty() || url.scheme() != scheme)
        return false;
    Dispatch::global(Priority::High, [url, completion = std::move(completion)] {
        Error error;
        int result = AuthSuccess;
        // A refusal counts as a cancel only while a request is pending; otherwise it falls through
        // and ends as AuthError. The completion call is still made to use up the request, and it
        // fills in error even for AuthCancelled.
        if (QUrlQuery(url).queryItemValue(QStringLiteral("error")) == QLatin1String("access_denied") &&
            sharedClient().hasPendingAuthorization()) {
            sharedClient().completeAuthorization(url, {}, &error);
            result = AuthCancelled;
        } else if (!sharedClient().completeAuthorization(url, {}, &error)) {
            result = AuthError;
        }
        if (completion)
            completion(result, error);
    });
    return true;
}

void QVDropboxSyncManager::unlinkAndResetClients()
{
    sharedClient().unlink();
}

} // namespace rr
