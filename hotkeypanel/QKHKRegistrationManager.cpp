#include "hotkeypanel/QKHKRegistrationManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/linux/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace rr {

QKHKRegistrationManager& QKHKRegistrationManager::defaultManager()
{
    static QKHKRegistrationManager* manager =
        new QKHKRegistrationManager(DistributedNotificationCenter::defaultCenter());
    return *manager;
}

QKHKRegistrationManager::QKHKRegistrationManager(DistributedNotificationCenter& center, QObject* parent)
    : QObject(parent), m_center(center)
{
}

QKHKRegistrationManager::~QKHKRegistrationManager()
{
    m_center.removeObserversOwnedBy(this);
}

bool QKHKRegistrationManager::isHelperAgentRunning() const
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(HelperAgentBusName).value();
}

void QKHKRegistrationManager::observeAgentNotifications()
{
    if (m_observing)
        return;
    m_observing = true;
    m_center.addObserver(
        HotKeyPressedNotification, HelperAgentBusName,
        [this](const DistributedNotification&) {
            if (m_pressed)
                m_pressed();
        },
        this);
}

bool QKHKRegistrationManager::registerHotKey(const QVariantMap& keyCombination)
{
    observeAgentNotifications();
    if (keyCombination.isEmpty())
        return m_center.post(HotKeyChangedNotification);
    Error error;
    const QByteArray archive = PropertyList::write(keyCombination, &error);
    if (!error.isNull()) {
        QVLog(QStringLiteral("Error archiving keyCombo while registering new hot key: %1")
                  .arg(error.localizedDescription()));
        return false;
    }
    return m_center.post(HotKeyChangedNotification, QString::fromLatin1(archive.toBase64()));
}

} // namespace rr
