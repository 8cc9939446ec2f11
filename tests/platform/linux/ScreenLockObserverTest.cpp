/*
 * Plays desktop lock signals over a private D-Bus session bus and checks what ScreenLockObserver
 * reports. A named peer connection sends them, the observer receives them on its own connection,
 * and the test's event loop delivers them between startObserving() and stopObserving().
 */
#include "platform/linux/ScreenLockObserver.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// A second connection to the private bus plays the screen saver and logind.
QDBusConnection peer()
{
    // connectToBus() returns the existing connection when the name is already known, so repeated
    // calls share one.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("screen-lock-peer"));
}

void emitSignal(const char* path, const char* interface, const char* name, const QVariantList& args = {})
{
    QDBusMessage message = QDBusMessage::createSignal(
        QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(name));
    message.setArguments(args);
    ASSERT_TRUE(peer().send(message));
}
} // namespace

TEST(ScreenLockObserver, ScreenSaverAndLogindSignalsReportALock)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tools/run-tests provides a private bus";
    const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/test");
    // logind lives on the system bus; here the private session bus stands in for it.
    rr::ScreenLockObserver observer(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                                    sessionPath);
    QSignalSpy locked(&observer, &rr::ScreenLockObserver::screenLocked);
    QSignalSpy unlocked(&observer, &rr::ScreenLockObserver::screenUnlocked);
    observer.startObserving();

    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    ASSERT_TRUE(rr::test::waitUntil([&] { return locked.count() == 1; }));
    // The unlock comes from the other screen saver interface, which shows that both are observed
    // and that the boolean selects the signal.
    emitSignal("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", {false});
    ASSERT_TRUE(rr::test::waitUntil([&] { return unlocked.count() == 1; }));
    // This path has to equal sessionPath, the session the observer was given.
    emitSignal("/org/freedesktop/login1/session/test", "org.freedesktop.login1.Session", "Lock");
    ASSERT_TRUE(rr::test::waitUntil([&] { return locked.count() == 2; }));

    observer.stopObserving();
    emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
    emitSignal("/org/freedesktop/login1/session/test", "org.freedesktop.login1.Session", "Lock");
    // The condition stays false, so this simply runs events for 200 ms and a lock reported late
    // would still be counted.
    rr::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(locked.count(), 2) << "no lock reported after stopObserving";
}
