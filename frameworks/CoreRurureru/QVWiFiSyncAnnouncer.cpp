/*
 * Publishes the sync listener through Avahi by method calls on D-Bus. announce asks the daemon for
 * an entry group, fills it with one service, commits it and keeps the group's object path in
 * m_group; withdraw frees that group and forgets the path. An empty m_group means nothing is
 * published, so announce can be repeated and the destructor can call withdraw in either state.
 */
#include "frameworks/CoreRurureru/QVWiFiSyncAnnouncer.h"

#include "platform/foundation/Localization.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace rr {

namespace {
const QString kAvahi = QStringLiteral("org.freedesktop.Avahi");
const QString kEntryGroup = QStringLiteral("org.freedesktop.Avahi.EntryGroup");
constexpr int kUnspecified = -1; // every interface, every protocol
} // namespace

QVWiFiSyncAnnouncer::QVWiFiSyncAnnouncer(QDBusConnection bus) : m_bus(std::move(bus)) {}

QVWiFiSyncAnnouncer::~QVWiFiSyncAnnouncer()
{
    withdraw();
}

namespace {
QDBusMessage call(const QString& path, const QString& interface, const QString& member)
{
    return QDBusMessage::createMethodCall(kAvahi, path, interface, member);
}
} // namespace

bool QVWiFiSyncAnnouncer::announce(const QString& name, quint16 port, Error* error)
{
    withdraw();
    const auto failed = [error](const QString& reason) {
        if (error)
            *error =
                Error(QStringLiteral("QVWiFiSyncErrorDomain"), 10, L("Bonjour is not available"), reason);
        return false;
    };
    // The TXT record travels as a list of byte arrays, a type QtDBus can only marshal once it is
    // registered; the static makes that happen on the first call alone.
    static const QMetaType txtType = qDBusRegisterMetaType<QList<QByteArray>>();
    (void)txtType;
    if (!m_bus.isConnected())
        return failed(L("The system bus is not available"));
    const QDBusReply<QDBusObjectPath> group =
        m_bus.call(call(QStringLiteral("/"), QStringLiteral("org.freedesktop.Avahi.Server"),
                        QStringLiteral("EntryGroupNew")));
    if (!group.isValid())
        return failed(group.error().message());
    m_group = group.value().path();
    QDBusMessage add = call(m_group, kEntryGroup, QStringLiteral("AddService"));
    // Avahi reads these by position and D-Bus type. The port goes in through fromValue because a
    // plain quint16 would be promoted to int and give the call another signature.
    add << kUnspecified << kUnspecified << 0u << name << kServiceType << QString() << QString()
        << QVariant::fromValue(port)
        << QVariant::fromValue(QList<QByteArray>{QByteArrayLiteral("txtvers=1")});
    // AddService must come before Commit, which publishes the group. An error from either frees
    // the half-built group before the reason is returned.
    for (QDBusMessage message : {add, call(m_group, kEntryGroup, QStringLiteral("Commit"))}) {
        const QDBusMessage reply = m_bus.call(message);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            withdraw();
            return failed(reply.errorMessage());
        }
    }
    return true;
}

void QVWiFiSyncAnnouncer::withdraw()
{
    if (m_group.isEmpty())
        return;
    // Nothing waits for the answer: the listener may be stopping on the thread that would
    // otherwise have to answer a stand-in daemon.
    m_bus.send(call(m_group, kEntryGroup, QStringLiteral("Free")));
    m_group.clear();
}

} // namespace rr
