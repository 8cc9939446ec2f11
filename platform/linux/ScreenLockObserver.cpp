/*
 * Listens on D-Bus for several desktops' ways of telling that the screen was locked and turns them
 * into screenLocked() and screenUnlocked(). Nothing is heard until startObserving, and
 * stopObserving undoes the same subscriptions through the shared setSubscribed. The sources are
 * not merged: one lock reported by both a screen saver and logind emits screenLocked() twice, so
 * receivers must bear repeats.
 */
#include "platform/linux/ScreenLockObserver.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace rr {

namespace {
struct ScreenSaver {
    const char* path;
    const char* interface;
};
// The freedesktop interface is listed under two object paths because a subscription matches one
// exact path.
constexpr ScreenSaver kScreenSavers[] = {
    {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};
} // namespace

ScreenLockObserver::ScreenLockObserver(QObject* parent)
    : ScreenLockObserver(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), {}, parent)
{
    // Looked up here and not in the delegated constructor, which takes the path as given and so
    // makes no bus call.
    m_logindSessionPath = currentLogindSessionPath(m_systemBus);
}

ScreenLockObserver::ScreenLockObserver(const QDBusConnection& sessionBus, const QDBusConnection& systemBus,
                                       const QString& logindSessionPath, QObject* parent)
    : QObject(parent), m_sessionBus(sessionBus), m_systemBus(systemBus),
      m_logindSessionPath(logindSessionPath)
{
}

// Asks logind, in a blocking call, which session this process belongs to. Without a system bus, or
// when logind knows no session for the process, the path is empty and setSubscribed leaves logind
// out.
QString ScreenLockObserver::currentLogindSessionPath(const QDBusConnection& systemBus)
{
    if (!systemBus.isConnected())
        return {};
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), systemBus);
    const QDBusReply<QDBusObjectPath> reply = manager.call(
        QStringLiteral("GetSessionByPID"), static_cast<quint32>(QCoreApplication::applicationPid()));
    return reply.isValid() ? reply.value().path() : QString();
}

void ScreenLockObserver::startObserving()
{
    // The guard keeps a second start from subscribing again, which would deliver each signal
    // twice.
    if (!m_observing)
        setSubscribed(true);
}

void ScreenLockObserver::stopObserving()
{
    if (m_observing)
        setSubscribed(false);
}

void ScreenLockObserver::setSubscribed(bool subscribed)
{
    m_observing = subscribed;
    using Member = bool (QDBusConnection::*)(const QString&, const QString&, const QString&, const QString&,
                                             QObject*, const char*);
    // Connecting and disconnecting run through one pointer, so both pass identical arguments; a
    // disconnect that differed in any of them would leave the subscription in place. The casts
    // pick the overload without a signature argument.
    const Member change =
        subscribed ? Member(&QDBusConnection::connect) : Member(&QDBusConnection::disconnect);
    for (const ScreenSaver& saver : kScreenSavers)
        (m_sessionBus.*change)(QString(), QString::fromLatin1(saver.path),
                               QString::fromLatin1(saver.interface), QStringLiteral("ActiveChanged"), this,
                               SLOT(screenSaverActiveChanged(bool)));
    if (!m_logindSessionPath.isEmpty() && m_systemBus.isConnected())
        (m_systemBus.*change)(QString(), m_logindSessionPath,
                              QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), this,
                              SLOT(sessionLocked()));
}

void ScreenLockObserver::screenSaverActiveChanged(bool active)
{
    if (active)
        emit screenLocked();
    else
        emit screenUnlocked();
}

// Lock has no counterpart subscribed here, so screenUnlocked() comes from the screen savers alone.
void ScreenLockObserver::sessionLocked()
{
    emit screenLocked();
}

} // namespace rr
