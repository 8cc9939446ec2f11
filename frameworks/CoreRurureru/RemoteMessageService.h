#pragma once

#include "frameworks/CoreRurureru/RemoteMessage.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace rr {

class UserDefaults;

// Fetches the maker's notices from the configured address (HTTPS; nothing is fetched while
// none is configured) and answers the first one for this platform that was not viewed yet.
// Main thread; completions on the main thread.
class RemoteMessageService : public QObject {
    Q_OBJECT
  public:
    using Completion = std::function<void(const std::optional<RemoteMessage>& message)>;

    static inline const QString URLKey = QStringLiteral("QVRemoteMessageURLKey");
    static inline const QString ViewedMessagesKey = QStringLiteral("QVRemoteMessageViewedIdentifiersKey");
    static inline const QString ThisPlatform = QStringLiteral("linux");
    static constexpr int kTimeoutMs = 15000;
    static constexpr qint64 kMaximumAnswerBytes = 256 * 1024;
    static constexpr int kRememberedViews = 100;

    static RemoteMessageService& shared();
    static void fetchMessageWithCompletion(Completion completion)
    {
        shared().fetchMessage(std::move(completion));
    }
    static void viewedMessage(const RemoteMessage& message) { shared().markViewed(message); }

    RemoteMessageService(QUrl url, UserDefaults& defaults);

    void fetchMessage(Completion completion);
    void markViewed(const RemoteMessage& message);
    bool wasViewed(const QString& identifier) const;

    // The answer's first notice for this platform not viewed yet.
    std::optional<RemoteMessage> firstNewMessage(const QByteArray& answer) const;

  private:
    QUrl m_url;
    UserDefaults& m_defaults;
    QNetworkAccessManager* m_network;
};

} // namespace rr
