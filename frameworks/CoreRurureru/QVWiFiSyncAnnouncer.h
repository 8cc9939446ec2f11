#pragma once

#include "platform/foundation/Error.h"

#include <QDBusConnection>
#include <QString>

namespace rr {

// The listener's entry in the local network's service discovery, through the Avahi daemon on
// the system bus. Used from the listener's thread only.
class QVWiFiSyncAnnouncer {
  public:
    static inline const QString kServiceType = QStringLiteral("_rurureru-sync._tcp");

    explicit QVWiFiSyncAnnouncer(QDBusConnection bus = QDBusConnection::systemBus());
    ~QVWiFiSyncAnnouncer();

    // False, with the reason, when no daemon answers or it refuses the entry.
    bool announce(const QString& name, quint16 port, Error* error);
    void withdraw();

  private:
    QDBusConnection m_bus;
    QString m_group;
};

} // namespace rr
