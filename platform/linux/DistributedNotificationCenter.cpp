/*
 * Carries named notifications between programs as D-Bus signals and delivers one only to observers
 * that asked for the program it came from. post() checks the details and broadcasts the signal; on
 * the receiving side notificationReceived() unpacks it, compares the sending connection with
 * m_owners and calls the matching handlers. addObserver() starts watching the wanted name through
 * watchOwner(), and nameOwnerChanged() keeps m_owners current as programs come and go. A program
 * has to claim its name before it posts, or observers drop what it sends.
 */
#include "platform/linux/DistributedNotificationCenter.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace rr {

namespace {

const QString kPath = QStringLiteral("/org/rurureru/DistributedNotificationCenter");
const QString kInterface = QStringLiteral("org.rurureru.DistributedNotificationCenter");
const QString kMember = QStringLiteral("Notification");
// Two strings and a map from string to variant, which is what post() streams; the receiver drops
// any other shape.
const QString kSignature = QStringLiteral("ssa{sv}");

const QString kBusName = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// Nested maps and arrays arrive still marshalled.
QVariant fromDBus(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return fromDBus(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const QDBusArgument argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // Reading moves the argument forward, so the key has to be taken before its value.
            const QString key = argument.asVariant().toString();
            map.insert(key, fromDBus(argument.asVariant()));
            argument.endMapEntry();
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list.append(fromDBus(argument.asVariant()));
        argument.endArray();
        return list;
    }
    default:
        return argument.asVariant();
    }
}

// libdbus aborts the process on a value it cannot marshal, so values are checked before sending.
bool canCarry(const QVariant& value)
{
    // Containers are checked item by item, because their own type says nothing of what they hold:
    // a list with one invalid QVariant makes the whole map unsendable. An empty map passes.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        return std::all_of(map.begin(), map.end(), canCarry);
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return std::all_of(list.begin(), list.end(), canCarry);
    }
    return value.isValid() && QDBusMetaType::typeToSignature(value.metaType()) != nullptr;
}

} // namespace

DistributedNotificationCenter::DistributedNotificationCenter(const QDBusConnection& connection,
                                                             QObject* parent)
    : QObject(parent), m_connection(connection)
{
    // From any sender: the sender is checked here, against the owner of the name each observer wants.
    m_connection.connect(QString(), kPath, kInterface, kMember, this,
                         SLOT(notificationReceived(QDBusMessage)));
}

DistributedNotificationCenter::~DistributedNotificationCenter()
{
    m_connection.disconnect(QString(), kPath, kInterface, kMember, this,
                            SLOT(notificationReceived(QDBusMessage)));
    // The arguments have to mirror those in watchOwner() for the subscription to be found. Names
    // stay in m_owners after their last observer has gone, so this covers each one watched.
    for (auto owner = m_owners.constBegin(); owner != m_owners.constEnd(); ++owner)
        m_connection.disconnect(kBusName, kBusPath, kBusName, QStringLiteral("NameOwnerChanged"),
                                {owner.key()}, QString(), this, SLOT(nameOwnerChanged(QDBusMessage)));
}

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter()
{
    // The application object deletes the center as its child; the QPointer then turns null, so a
    // later call makes a new one instead of using a dangling pointer.
    static QPointer<DistributedNotificationCenter> center;
    if (!center)
        center =
            new DistributedNotificationCenter(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *center;
}

bool DistributedNotificationCenter::claimName(const QString& wellKnownName, Error* error)
{
    QDBusConnectionInterface* bus = m_connection.interface();
    if (!bus) {
        if (error)
            *error = Error(QStringLiteral("org.freedesktop.DBus.Error"), 1,
                           L("The session bus cannot be reached."), m_connection.lastError().message());
        return false;
    }
    // Without queueing, a taken name fails at once instead of being granted at some later time;
    // without replacement, no other program can take the name over while this connection holds it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(wellKnownName, QDBusConnectionInterface::DontQueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    if (error)
        *error = Error(QStringLiteral("org.freedesktop.DBus.Error"), 2,
                       L("The name “%1” is already taken on the session bus.").arg(wellKnownName),
                       reply.isValid() ? QString() : reply.error().message());
    return false;
}

bool DistributedNotificationCenter::post(const QString& name, const QString& object,
                                         const QVariantMap& userInfo)
{
    if (!canCarry(userInfo)) {
        QVLog(QStringLiteral(
                  "Not posting the distributed notification %1: its details hold a value D-Bus cannot carry")
                  .arg(name));
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kMember);
    signal << name << object << userInfo;
    // True means the signal was handed to the connection, not that anyone received it.
    return m_connection.send(signal);
}

ObserverToken DistributedNotificationCenter::addObserver(const QString& name,
                                                         const QString& senderWellKnownName, Handler handler,
                                                         const void* owner)
{
    if (senderWellKnownName.isEmpty())
        throw std::invalid_argument("a distributed observer must name the program it listens to");
    watchOwner(senderWellKnownName);
    m_observers.push_back(std::make_shared<Observer>(
        Observer{++m_lastToken, name, senderWellKnownName, owner, std::move(handler)}));
    return m_lastToken;
}

void DistributedNotificationCenter::removeObserver(ObserverToken token)
{
    std::erase_if(m_observers, [token](const auto& observer) { return observer->token == token; });
}

void DistributedNotificationCenter::removeObserversOwnedBy(const void* owner)
{
    // Null is the owner addObserver() stores by default, so without this check a null here would
    // remove the observers registered without one.
    if (owner)
        std::erase_if(m_observers, [owner](const auto& observer) { return observer->owner == owner; });
}

bool DistributedNotificationCenter::isRegistered(ObserverToken token) const
{
    return std::any_of(m_observers.begin(), m_observers.end(),
                       [token](const auto& observer) { return observer->token == token; });
}

void DistributedNotificationCenter::watchOwner(const QString& wellKnownName)
{
    if (m_owners.contains(wellKnownName))
        return;
    // Subscribe first, then ask: a change after the answer still arrives as a signal.
    m_connection.connect(kBusName, kBusPath, kBusName, QStringLiteral("NameOwnerChanged"), {wellKnownName},
                         QString(), this, SLOT(nameOwnerChanged(QDBusMessage)));
    QString owner;
    if (QDBusConnectionInterface* bus = m_connection.interface()) {
        const QDBusReply<QString> reply = bus->serviceOwner(wellKnownName);
        if (reply.isValid())
            owner = reply.value();
    }
    // An empty owner is stored too: the entry lets nameOwnerChanged() fill it in when the program
    // starts later, and no sender matches it meanwhile.
    m_owners.insert(wellKnownName, owner);
}

void DistributedNotificationCenter::nameOwnerChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // m_owners decides whose notifications are delivered, so only the bus itself may change it;
    // another connection can send a signal of the same name.
    if (message.service() != kBusName || arguments.size() != 3) {
        QVLog(
            QStringLiteral("Ignored a name owner change sent by %1, not by the bus").arg(message.service()));
        return;
    }
    const QString name = arguments.at(0).toString();
    // The arguments are the name, its old owner and its new owner. When the program connected as
    // ":1.42" quits, the last one is empty and so is the entry.
    if (m_owners.contains(name))
        m_owners.insert(name, arguments.at(2).toString());
}

void DistributedNotificationCenter::notificationReceived(const QDBusMessage& message)
{
    const QString sender = message.service();
    // Checked before anything is read: a matching signature guarantees the three arguments taken
    // by index below.
    if (message.signature() != kSignature) {
        QVLog(QStringLiteral("Dropped a malformed distributed notification from %1").arg(sender));
        return;
    }
    const QVariantList arguments = message.arguments();
    const DistributedNotification base{arguments.at(0).toString(), arguments.at(1).toString(),
                                       fromDBus(arguments.at(2)).toMap(), QString()};

    // Collected first, since a handler may add or remove observers and so change m_observers. The
    // shared pointers keep a handler alive even if it removes itself while running; an observer
    // added meanwhile misses this notification.
    std::vector<std::shared_ptr<Observer>> matching;
    QStringList refusedFor;
    for (const auto& observer : m_observers) {
        if (!observer->name.isEmpty() && observer->name != base.name)
            continue;
        const QString owner = m_owners.value(observer->sender);
        // With ":1.42" as the recorded owner, a signal from ":1.42" is taken and one from ":1.77"
        // refused. A name without an owner is held as an empty string, which an empty sender must
        // not match.
        if (!sender.isEmpty() && owner == sender)
            matching.push_back(observer);
        else if (!refusedFor.contains(observer->sender))
            refusedFor << observer->sender;
    }
    // Logged only when some observer wanted the notification but none could accept it.
    if (!refusedFor.isEmpty() && matching.empty())
        QVLog(QStringLiteral("Dropped the distributed notification %1 from %2, which does not own %3")
                  .arg(base.name, sender, refusedFor.join(QStringLiteral(", "))));

    // Observers may remove observers while this runs; a removed one is not called any more.
    for (const auto& observer : matching) {
        if (!isRegistered(observer->token))
            continue;
        // Each handler gets its own copy, carrying the well-known name it asked for rather than
        // the connection's unique name.
        DistributedNotification notification = base;
        notification.sender = observer->sender;
        observer->handler(notification);
    }
}

} // namespace rr
