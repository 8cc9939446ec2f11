#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class QDBusMessage;

namespace rr {

struct DistributedNotification {
    QString name;
    QString object; // empty when posted without one
    QVariantMap userInfo;
    QString sender; // the well-known name of the program that posted it
};

// Notifications between the programs of one login, carried as D-Bus signals on the session bus.
// Each program claims its well-known name; an observer names the program it listens to, and a
// signal reaches it only when its sender is the connection owning that name at that moment
// (asked of the bus daemon, then followed through NameOwnerChanged). Any other connection on the
// bus can send the same signal; those are dropped. GUI thread only; delivered from the event loop.
class DistributedNotificationCenter : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const DistributedNotification&)>;

    explicit DistributedNotificationCenter(const QDBusConnection& connection, QObject* parent = nullptr);
    ~DistributedNotificationCenter() override;

    // On the session bus, owned by the application object.
    static DistributedNotificationCenter& defaultCenter();

    // Claims wellKnownName for this connection; false when the bus refuses or another program has it.
    bool claimName(const QString& wellKnownName, Error* error = nullptr);

    // False when the bus is out of reach or userInfo holds a value D-Bus cannot carry.
    bool post(const QString& name, const QString& object = {}, const QVariantMap& userInfo = {});

    // An empty name matches every name. Throws std::invalid_argument for an empty sender name:
    // a notification from anyone on the bus is what this class exists to refuse.
    ObserverToken addObserver(const QString& name, const QString& senderWellKnownName, Handler handler,
                              const void* owner = nullptr);
    void removeObserver(ObserverToken token);
    void removeObserversOwnedBy(const void* owner);

  private slots:
    void notificationReceived(const QDBusMessage& message);
    void nameOwnerChanged(const QDBusMessage& message);

  private:
    struct Observer {
        ObserverToken token;
        QString name;
        QString sender;
        const void* owner;
        Handler handler;
    };

    void watchOwner(const QString& wellKnownName);
    bool isRegistered(ObserverToken token) const;

    QDBusConnection m_connection;
    std::vector<std::shared_ptr<Observer>> m_observers;
    ObserverToken m_lastToken = 0;
    QHash<QString, QString> m_owners; // well-known name -> unique name of its owner, "" when none
};

} // namespace rr
