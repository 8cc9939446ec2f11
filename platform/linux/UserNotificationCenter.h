#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace rr {

// Local user notifications with actions, on the desktop's org.freedesktop.Notifications service.
class UserNotificationCenter : public QObject {
    Q_OBJECT
  public:
    struct Action {
        QString identifier;
        QString title;
    };
    struct Category {
        QString identifier;
        QList<Action> actions;
    };
    struct Notification {
        QString identifier; // ours; a notification with the same identifier replaces the old one
        QString title;
        QString body;
        QString categoryIdentifier;
        QVariantMap userInfo;
    };

    explicit UserNotificationCenter(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);
    static UserNotificationCenter& current();

    void setNotificationCategories(const QList<Category>& categories);
    QList<Category> notificationCategories() const { return m_categories; }
    // Asynchronous: the completion (optional) learns whether a notification server took it.
    void add(const Notification& notification, std::function<void(bool delivered)> completion = {});
    void removeDeliveredNotification(const QString& identifier);

  signals:
    // The user clicked an action of a category (or the notification itself: "default").
    void actionInvoked(const QString& notificationIdentifier, const QString& actionIdentifier,
                       const QVariantMap& userInfo);

  private slots:
    void serverActionInvoked(uint serverId, const QString& actionKey);
    void serverNotificationClosed(uint serverId, uint reason);

  private:
    QDBusConnection m_bus;
    QList<Category> m_categories;
    QHash<QString, uint> m_serverIds;      // our identifier -> server id
    QHash<uint, Notification> m_delivered; // server id -> notification
};

} // namespace rr
