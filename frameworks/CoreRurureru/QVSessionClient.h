#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

namespace rr {

class QVSessionManager;

// The cloud account client of the sync session: whether an account is signed in, and the
// "rurureru:" URLs the cloud sends back to the application. Such URLs can be handed in by any
// local program, so only an answer the client is waiting for is accepted: its path and its
// one-time state must match a pending request, and each request is answered once.
class QVSessionClient {
  public:
    using URLHandler = std::function<void(const QUrl& url)>;

    static inline const QString Scheme = QStringLiteral("rurureru");
    static inline const QString StateQueryItem = QStringLiteral("state");

    bool isAuthorized() const;
    QString accountId() const;
    // Posts QVSessionClientAuthorizedNotification / QVSessionClientDeauthorizedNotification
    // when the state changes.
    void setAuthorizedAccount(const QString& accountId);
    void discardAuthorization();

    // The account's page on the cloud's web server, empty while no server is configured.
    QUrl URLForDashboard() const;

    // Waits for rurureru://<host>?state=<state>...; answers the state to put in the request.
    QString expectURL(const QString& host, URLHandler handler);
    void cancelExpectedURL(const QString& state);
    // True when the URL answered a pending request (its handler ran, on this thread).
    bool handleURL(const QUrl& url);

    // Made by the default factory on first use when none was set.
    std::shared_ptr<QVSessionManager> sessionManager() const;
    void setSessionManager(std::shared_ptr<QVSessionManager> manager);
    void setDefaultSessionManager(std::function<std::shared_ptr<QVSessionManager>()> factory);

  private:
    struct Expectation {
        QString host;
        URLHandler handler;
    };

    mutable std::mutex m_mutex;
    QString m_accountId;
    QHash<QString, Expectation> m_expected; // by state
    mutable std::shared_ptr<QVSessionManager> m_sessionManager;
    std::function<std::shared_ptr<QVSessionManager>()> m_defaultSessionManager;
};

} // namespace rr
