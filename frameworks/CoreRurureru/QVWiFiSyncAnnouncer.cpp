#include "frameworks/CoreRurureru/QVWiFiSyncAnnouncer.h"

#include "platform/foundation/Localization.h"

#include <QDBusInterface>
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

bool QVWiFiSyncAnnouncer::announce(const QString& name, quint16 port, Error* error)
{
    withdraw();
    const auto failed = [error](const QString& reason) {
        if (error)
            *error =
                Error(QStringLiteral("QVWiFiSyncErrorDomain"), 10, L("Bonjour is not available"), reason);
        return false;
    };
    if (!m_bus.isConnected())
        return failed(L("The system bus is not available"));
    QDBusInterface server(kAvahi, QStringLiteral("/"), QStringLiteral("org.freedesktop.Avahi.Server"), m_bus);
    const QDBusReply<QDBusObjectPath> group = server.call(QStringLiteral("EntryGroupNew"));
    if (!group.isValid())
        return failed(group.error().message());
    m_group = group.value().path();
    QDBusInterface entries(kAvahi, m_group, kEntryGroup, m_bus);
    const QDBusMessage added = entries.call(
        QStringLiteral("AddService"), kUnspecified, kUnspecified, 0u, name, kServiceType, QString(),
        QString(), port, QVariant::fromValue(QList<QByteArray>{QByteArrayLiteral("txtvers=1")}));
    if (added.type() == QDBusMessage::ErrorMessage) {
        withdraw();
        return failed(added.errorMessage());
    }
    const QDBusMessage committed = entries.call(QStringLiteral("Commit"));
    if (committed.type() == QDBusMessage::ErrorMessage) {
        withdraw();
        return failed(committed.errorMessage());
    }
    return true;
}

void QVWiFiSyncAnnouncer::withdraw()
{
    if (m_group.isEmpty())
        return;
    QDBusInterface(kAvahi, m_group, kEntryGroup, m_bus).call(QStringLiteral("Free"));
    m_group.clear();
}

} // namespace rr
