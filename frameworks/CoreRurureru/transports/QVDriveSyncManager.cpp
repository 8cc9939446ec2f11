/*
 * Runs the Google Drive sign-in and passes the user's settings to the OAuth client and the file
 * store. A sign-in listens on a loopback address, opens the browser at the address the OAuth
 * client builds for that listener, and continues in completeSignIn when the redirect arrives.
 * m_receiver keeps the listener alive in between. Settings reach the client only through
 * configure, so call that before a sign-in that needs them.
 */
#include "frameworks/CoreRurureru/transports/QVDriveSyncManager.h"

#include "frameworks/CoreRurureru/transports/QVCloudDriveKeys.h"
#include "frameworks/CoreRurureru/transports/QVHttpClient.h"
#include "frameworks/CoreRurureru/transports/QVOAuthLoopbackReceiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

namespace rr {

namespace {
QUrl settingURL(const UserDefaults& defaults, const QString& key, const QString& fallback)
{
    const QString value = defaults.stringForKey(key);
    return QUrl(value.isEmpty() ? fallback : value);
}
} // namespace

QVDriveSyncManager::QVDriveSyncManager()
{
    setServiceName(L("Google Drive"));
}

QVDriveSyncManager::~QVDriveSyncManager() = default;

void QVDriveSyncManager::configure(const UserDefaults& defaults)
{
    QVOAuthConfiguration configuration;
    configuration.authorizationURL = settingURL(
        defaults, QVDriveAuthorizationURLKey, QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    configuration.tokenURL =
        settingURL(defaults, QVDriveTokenURLKey, QStringLiteral("https://oauth2.googleapis.com/token"));
    configuration.clientId = defaults.stringForKey(QVDriveClientIDKey);
    configuration.clientSecret = defaults.stringForKey(QVDriveClientSecretKey);
    // This scope reaches only files the app made or the user opened with it, not the rest of the
    // Drive.
    configuration.scope = QStringLiteral("https://www.googleapis.com/auth/drive.file");
    // Google issues a refresh token only for offline access, and on a repeated sign-in only if
    // consent is asked again.
    configuration.authorizationParameters = {{QStringLiteral("access_type"), QStringLiteral("offline")},
                                             {QStringLiteral("prompt"), QStringLiteral("consent")}};
    configuration.keyringService = KeyringService;
    m_oauth.setConfiguration(configuration);
    m_store.setServiceURL(
        settingURL(defaults, QVDriveServiceURLKey, QStringLiteral("https://www.googleapis.com")));
    // The HTTP client is shared, so this setting reaches its other users too.
    QVHttpClient::shared().setCertificateAuthorityFile(defaults.stringForKey(QVHttpCAFileKey));
}

void QVDriveSyncManager::startDriveAuthFromWindow(QWidget* window, SignInCompletion completion)
{
    (void)window; // the browser shows the sign-in, not a window of ours
    // Replacing the receiver ends an attempt still waiting for its redirect; that attempt's
    // completion is not called.
    m_receiver = std::make_unique<QVOAuthLoopbackReceiver>();
    Error error;
    std::optional<QUrl> address;
    if (m_receiver->listen())
        address = m_oauth.beginAuthorization(m_receiver->redirectURI(), &error);
    else
        error =
            Error(QVOAuthClient::ErrorDomain, QVOAuthClient::ErrorNetwork,
                  L("Unable to sign in to Google Drive"), L("No local address could receive the sign-in."));
    // With no address, error already tells why; with one, only the browser can have failed. Either
    // way the completion runs before this method returns.
    if (!address || !openURL(*address)) {
        if (address)
            error = Error(QVOAuthClient::ErrorDomain, QVOAuthClient::ErrorNetwork,
                          L("Unable to sign in to Google Drive"), L("The browser could not be opened."));
        m_receiver.reset();
        if (completion)
            completion({}, error);
        return;
    }
    QObject::connect(m_receiver.get(), &QVOAuthLoopbackReceiver::redirectReceived, m_receiver.get(),
                     [this, completion](const QUrl& redirect) { completeSignIn(redirect, completion); });
}

void QVDriveSyncManager::unlinkGoogleDrive()
{
    // The listener goes first, so that a late redirect cannot sign in again after the unlink.
    m_receiver.reset();
    m_oauth.unlink();
}

void QVDriveSyncManager::setupAuthorizationWithCompletion(const std::function<void(bool)>& completion)
{
    // Asked even without a completion, because the question itself loads the keyring.
    const bool authorized = m_oauth.isAuthorized();
    if (completion)
        completion(authorized);
}

Error QVDriveSyncManager::refusedSignInError(const Error& error) const
{
    return Error(HTTPStatusErrorDomain, 401, L("Google Drive refused the sign-in"),
                 error.localizedFailureReason());
}

} // namespace rr
