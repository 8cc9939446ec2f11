/*
 * Tracks the signed-in account and matches incoming URLs to the requests that wait for them.
 * expectURL() stores a handler under a random state, handleURL() uses that entry up when state and
 * host both fit, and cancelExpectedURL() drops it unanswered. One mutex guards all of this and the
 * session manager; notifications and URL handlers run after it is released.
 */
#include "frameworks/CoreRurureru/QVSessionClient.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QUrlQuery>

#include <sodium.h>

namespace rr {

QUrl QVSessionClient::URLForDashboard() const
{
    const std::optional<CloudServerConfiguration> server =
        RurureruSyncState::sharedState().serverConfiguration();
    if (!server)
        return {};
    QUrl url = server->URLComponentsWithServerType(CloudServerConfiguration::WebServer);
    url.setPath(QStringLiteral("/dashboard"));
    return url;
}

namespace {
QString randomState()
{
    // 16 random bytes become 32 hex digits, which need no escaping in a URL query.
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}
} // namespace

bool QVSessionClient::isAuthorized() const
{
    std::lock_guard lock(m_mutex);
    return !m_accountId.isEmpty();
}

QString QVSessionClient::accountId() const
{
    std::lock_guard lock(m_mutex);
    return m_accountId;
}

void QVSessionClient::setAuthorizedAccount(const QString& accountId)
{
    bool changed;
    {
        std::lock_guard lock(m_mutex);
        // Going from one account straight to another also counts as a change and posts the
        // authorized notification again; setting the same account posts nothing.
        changed = m_accountId != accountId;
        m_accountId = accountId;
    }
    if (!changed)
        return;
    NotificationCenter::defaultCenter().post(accountId.isEmpty() ? QVSessionClientDeauthorizedNotification
                                                                 : QVSessionClientAuthorizedNotification,
                                             this);
}

void QVSessionClient::discardAuthorization()
{
    setAuthorizedAccount(QString());
}

QString QVSessionClient::expectURL(const QString& host, URLHandler handler)
{
    const QString state = randomState();
    std::lock_guard lock(m_mutex);
    // Stored in lower case because handleURL() lowers the host it compares with.
    m_expected.insert(state, {host.toLower(), std::move(handler)});
    return state;
}

void QVSessionClient::cancelExpectedURL(const QString& state)
{
    std::lock_guard lock(m_mutex);
    m_expected.remove(state);
}

bool QVSessionClient::handleURL(const QUrl& url)
{
    // The query may carry a token: log neither it nor the URL.
    if (url.scheme().compare(Scheme, Qt::CaseInsensitive) != 0) {
        QVLog("Ignoring a URL that is not for the cloud client");
        return false;
    }
    const QString state = QUrlQuery(url).queryItemValue(StateQueryItem, QUrl::FullyDecoded);
    URLHandler handler;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_expected.constFind(state);
        // A known state with the wrong host is refused, but its entry stays, so the right answer
        // can still arrive.
        if (state.isEmpty() || found == m_expected.constEnd() || found->host != url.host().toLower()) {
            QVLog(QStringLiteral("Ignoring an unexpected %1 URL for \"%2\"").arg(Scheme, url.host()));
            return false;
        }
        // Copied before the erase invalidates the iterator. As the entry is gone before the
        // handler runs, the same URL cannot be answered twice.
        handler = found->handler;
        m_expected.erase(found);
    }
    if (handler)
        handler(url);
    return true;
}

std::shared_ptr<QVSessionManager> QVSessionClient::sessionManager() const
{
    std::lock_guard lock(m_mutex);
    // Built under the mutex so two threads cannot make two managers; the factory must therefore
    // not call back into this client.
    if (!m_sessionManager && m_defaultSessionManager)
        m_sessionManager = m_defaultSessionManager();
    return m_sessionManager;
}

void QVSessionClient::setDefaultSessionManager(std::function<std::shared_ptr<QVSessionManager>()> factory)
{
    std::lock_guard lock(m_mutex);
    m_defaultSessionManager = std::move(factory);
}

void QVSessionClient::setSessionManager(std::shared_ptr<QVSessionManager> manager)
{
    std::lock_guard lock(m_mutex);
    m_sessionManager = std::move(manager);
}

} // namespace rr
