/*
 * Shows notifications over D-Bus and routes the server's signals back to the program. add() sends
 * Notify without waiting; the reply fills two tables, one from our identifier to the server's id
 * and one from that id to the notification. Later calls use the first table to replace or close a
 * notification, and incoming signals use the second to find which one is meant.
 */
#include "platform/linux/UserNotificationCenter.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace rr {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

UserNotificationCenter::UserNotificationCenter(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    // These connections are resolved by signature string at run time, so the slots' argument types
    // must match the signals' D-Bus arguments.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(serverActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(serverNotificationClosed(uint, uint)));
}

UserNotificationCenter& UserNotificationCenter::current()
{
    static auto* center =
        new UserNotificationCenter(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *center;
}

void UserNotificationCenter::setNotificationCategories(const QList<Category>& categories)
{
    m_categories = categories;
}

void UserNotificationCenter::add(const Notification& notification, std::function<void(bool)> completion)
{
    // The list is flat pairs of key and title: a category with one action open/Open gives default,
    // empty, open, Open. An unknown category leaves just the default pair.
    QStringList actions{QStringLiteral("default"), QString()};
    for (const Category& category : m_categories) {
        if (category.identifier != notification.categoryIdentifier)
            continue;
        for (const Action& action : category.actions)
            actions << action.identifier << action.title;
    }
    if (!m_bus.isConnected()) {
        QVLog("Unable to show a notification: no session bus");
        // Queued, so the completion runs after add() has returned, as it does when the server
        // answers.
        if (completion)
            QMetaObject::invokeMethod(
                this, [completion] { completion(false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // A server id stored by an earlier reply makes the server replace that notification; 0 asks
    // for a new one. The final -1 leaves the expiry time to the server.
    call << QCoreApplication::applicationName() << m_serverIds.value(notification.identifier, 0u)
         << QStringLiteral("rurureru") << notification.title << notification.body << actions
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("rurureru")}} << -1;
    // No reply within 5000 ms counts as an error, so the completion gets false.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification, completion = std::move(completion)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    QVLog(QStringLiteral("Unable to show a notification: %1").arg(reply.error().message()));
                } else {
                    m_serverIds.insert(notification.identifier, reply.value());
                    m_delivered.insert(reply.value(), notification);
                }
                if (completion)
                    completion(!reply.isError());
            });
}

void UserNotificationCenter::removeDeliveredNotification(const QString& identifier)
{
    const auto it = m_serverIds.find(identifier);
    if (it == m_serverIds.end())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << it.value();
    m_bus.call(call, QDBus::NoBlock);
    // With this entry gone, the server's NotificationClosed for the id finds nothing to do. The
    // iterator is erased last because it supplies the id here.
    m_delivered.remove(it.value());
    m_serverIds.erase(it);
}

void UserNotificationCenter::serverActionInvoked(uint serverId, const QString& actionKey)
{
    const auto it = m_delivered.constFind(serverId);
    if (it == m_delivered.constEnd())
        return; // another program's notification
    emit actionInvoked(it->identifier, actionKey, it->userInfo);
}

void UserNotificationCenter::serverNotificationClosed(uint serverId, uint)
{
    const auto it = m_delivered.find(serverId);
    if (it == m_delivered.end())
        return;
    // The identifier goes first, while the entry that holds it still exists.
    m_serverIds.remove(it->identifier);
    m_delivered.erase(it);
}

} // namespace rr
