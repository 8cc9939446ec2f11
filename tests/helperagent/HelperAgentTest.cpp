// The helper agent as the login starts it: a real process on a bus and display of the test's.
#include "platform/foundation/KeyCombination.h"
#include "platform/foundation/PropertyList.h"
#include "platform/linux/DistributedNotificationCenter.h"
#include "platform/linux/HelperAgentChannel.h"
#include "tests/helperagent/HelperAgentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

namespace {
using rr::HelperAgentChannel::ApplicationBusName;

// The test plays the application over its own connection, while the agent runs as a child process
// on the same private bus. Members are destroyed in reverse order, so the agent and the connection
// go before the bus they use.
class HelperAgent : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty());
        appConnection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("test-app")));
        app = std::make_unique<rr::DistributedNotificationCenter>(*appConnection);
        // The callback runs only while this process handles events, so a test must wait through
        // pressedWithin or qWait before it reads the count.
        app->addObserver(rr::HelperAgentChannel::HotKeyPressedNotification,
                         rr::HelperAgentChannel::HelperAgentBusName,
                         [this](const rr::DistributedNotification&) { ++presses; });
    }
    void TearDown() override
    {
        stopAgent();
        app.reset();
        // Connection names are shared by the whole process: if this one stayed, the next test's
        // connectToBus would get the connection to the old bus back.
        QDBusConnection::disconnectFromBus(QStringLiteral("test-app"));
    }

    QProcessEnvironment environment() const
    {
        // The inherited variables carry DISPLAY, so the agent sees the keys the test sends. Home
        // and bus are replaced to keep it away from the user's own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RURURERU_HOME"), home.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Started, and waited for until its log says `line` (a registration, or its failure).
    void startAgent(const QByteArray& line = "Registered the hot key")
    {
        agent.setProcessEnvironment(environment());
        agent.start(QStringLiteral(RR_HELPER_AGENT), {});
        ASSERT_TRUE(agent.waitForStarted(10000));
        waitForLog(line);
    }
    // Does nothing when the agent has already stopped, so TearDown may call it after a test that
    // did so itself.
    void stopAgent()
    {
        if (agent.state() == QProcess::NotRunning)
            return;
        agent.terminate();
        agent.waitForFinished(10000);
    }
    // Searches all the output gathered since the log was last cleared, so a line from an earlier
    // run would match at once. Clear the log before waiting for the same text from a restarted
    // agent. A timeout marks the test failed but does not end it.
    bool waitForLog(const QByteArray& line)
    {
        const bool seen = rr::test::waitUntil(
            [&] {
                log += agent.readAllStandardError();
                return log.contains(line);
            },
            15000);
        EXPECT_TRUE(seen) << "waiting for '" << line.toStdString() << "' in:\n" << log.toStdString();
        return seen;
    }
    // The notification carries a string, so the property list travels as base64 text.
    void sendHotKey(rr::DistributedNotificationCenter& from, const rr::KeyCombination& combination)
    {
        const QByteArray plist = rr::PropertyList::write(combination.plistRepresentation());
        ASSERT_TRUE(from.post(rr::HelperAgentChannel::HotKeyChangedNotification,
                              QString::fromLatin1(plist.toBase64())));
    }
    // Returns as soon as the count is reached. To rule out surplus presses, a test must also
    // compare the count itself.
    bool pressedWithin(int expected)
    {
        return rr::test::waitUntil([&] { return presses >= expected; }, 10000);
    }

    rr::test::PrivateBus bus;
    rr::test::TemporaryHome home;
    std::unique_ptr<QDBusConnection> appConnection;
    std::unique_ptr<rr::DistributedNotificationCenter> app;
    QProcess agent;
    QByteArray log;
    // Never reset when the agent restarts, so the expected numbers are totals for the test.
    int presses = 0;
};

const QList<unsigned> kDefaultHotKey = {XK_Control_L, XK_Shift_L, XK_backslash};
} // namespace

TEST_F(HelperAgent, GrabsTheDefaultKeyAndTellsTheRunningApplicationOfEachPressWithOrWithoutCapsLock)
{
    // The name is claimed before the agent starts, so that a press finds the application running.
    ASSERT_TRUE(app->claimName(ApplicationBusName));
    startAgent();
    rr::test::pressKeys(kDefaultHotKey);
    ASSERT_TRUE(pressedWithin(1)) << log.toStdString();
    rr::test::setCapsLock(true);
    // With Caps Lock on, the key event carries an additional modifier, and an X grab matches
    // modifiers exactly. The press arrives only if the agent covers that state too.
    rr::test::pressKeys(kDefaultHotKey);
    // Turned off before the assertion, which would otherwise leave the display locked on failure.
    rr::test::setCapsLock(false);
    ASSERT_TRUE(pressedWithin(2)) << log.toStdString();
    // Without Shift this is another combination. The full one after it takes the count from 2 to
    // 3; a fourth notification would mean that the short one counted too.
    rr::test::pressKeys({XK_Control_L, XK_backslash});
    rr::test::pressKeys(kDefaultHotKey);
    ASSERT_TRUE(pressedWithin(3));
    EXPECT_EQ(presses, 3) << "one notification a press; other keys are not the hot key";
    EXPECT_FALSE(
        QFile::exists(home.path() + "/Group/" + rr::HelperAgentChannel::LaunchedViaHotKeyMarkerName));
}

TEST_F(HelperAgent, TakesANewHotKeyOnlyFromTheApplicationAndKeepsItAcrossRestarts)
{
    ASSERT_TRUE(app->claimName(ApplicationBusName));
    startAgent();
    QDBusConnection forgerConnection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("forger"));
    // The forger is on the same bus but does not own the application's name.
    rr::DistributedNotificationCenter forger(forgerConnection);
    const rr::KeyCombination f9(XK_F9, rr::KeyCombination::ControlMask | rr::KeyCombination::AltMask);
    // The forged key is posted before the real one, so the log line for F8 marks the moment to
    // check that F9 is absent.
    sendHotKey(forger, f9);
    sendHotKey(*app, rr::KeyCombination(XK_F8, rr::KeyCombination::ControlMask));
    waitForLog(QByteArray("Registered the hot key ") + QByteArray::number(XK_F8));
    EXPECT_FALSE(log.contains(QByteArray("Registered the hot key ") + QByteArray::number(XK_F9)))
        << "the forged notification was ignored";
    // The default key must have been released by now: of these two presses only the second may
    // count.
    rr::test::pressKeys(kDefaultHotKey);
    rr::test::pressKeys({XK_Control_L, XK_F8});
    ASSERT_TRUE(pressedWithin(1));

    stopAgent();
    log.clear();
    // Nothing sends F8 to this second process, so it can know the key only from what the first one
    // stored under the shared home.
    startAgent(QByteArray("Registered the hot key ") + QByteArray::number(XK_F8));

    // No object clears the hot key, also for the next start.
    ASSERT_TRUE(app->post(rr::HelperAgentChannel::HotKeyChangedNotification));
    waitForLog("The hot key was cleared");
    stopAgent();
    log.clear();
    agent.setProcessEnvironment(environment());
    agent.start(QStringLiteral(RR_HELPER_AGENT), {});
    waitForLog("The hot key was cleared");
    rr::test::pressKeys({XK_Control_L, XK_F8});
    rr::test::pressKeys(kDefaultHotKey);
    // That nothing happens can only be shown by waiting a while. The expected 1 is the F8 press
    // from before the restart.
    QTest::qWait(500);
    EXPECT_EQ(presses, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
}

TEST_F(HelperAgent, SaysSoWhenAnotherProgramHasTheKey)
{
    // Taken before the agent starts and held to the end of the test, since the X server refuses a
    // second client the same key and modifiers.
    rr::test::ForeignGrab other(XK_backslash,
                                rr::KeyCombination::ControlMask | rr::KeyCombination::ShiftMask);
    ASSERT_TRUE(other.isHeld());
    ASSERT_TRUE(app->claimName(ApplicationBusName));
    startAgent("Unable to register the hot key");
    EXPECT_TRUE(log.contains("Another program already uses this key combination")) << log.toStdString();
}

TEST_F(HelperAgent, StartsTheApplicationForAPressWhenItIsNotRunning)
{
    // Nobody claims the application's name here, which is how the agent can tell that it must
    // launch it.
    startAgent();
    rr::test::pressKeys(kDefaultHotKey);
    waitForLog("Rurureru is not running, launching application");
    // The application removes the marker when it starts, then takes its bus name.
    const QString marker = home.path() + "/Group/" + rr::HelperAgentChannel::LaunchedViaHotKeyMarkerName;
    const bool started = rr::test::waitUntil(
        [&] { return appConnection->interface()->isServiceRegistered(ApplicationBusName).value(); }, 60000);
    ASSERT_TRUE(started) << log.toStdString();
    EXPECT_TRUE(rr::test::waitUntil([&] { return !QFile::exists(marker); }, 10000));
    waitForLog("Posting distributed notification for Rurureru");
    // The launched application is not a process this test holds, so the bus is asked for its pid.
    const uint pid = appConnection->interface()->servicePid(ApplicationBusName).value();
    // A failed query yields 0, and kill with pid 0 would signal the test's own process group.
    ASSERT_GT(pid, 0u);
    ::kill(pid_t(pid), SIGTERM);
    // Waits for the application to leave the bus before the fixture removes the bus and the home
    // beneath it.
    rr::test::waitUntil(
        [&] { return !appConnection->interface()->isServiceRegistered(ApplicationBusName).value(); }, 30000);
}

TEST_F(HelperAgent, OnWaylandTheDesktopPortalBindsTheHotKeyAndTellsOfItsPresses)
{
    // Must be on the bus before the agent starts and looks for a portal.
    rr::test::FakeShortcutPortal portal(bus.address());
    ASSERT_TRUE(app->claimName(ApplicationBusName));
    // startAgent would set the plain environment again, so the Wayland variant is started by hand.
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(RR_HELPER_AGENT), {});
    ASSERT_TRUE(waitForLog("Registered the hot key with the desktop portal"));
    EXPECT_EQ(portal.boundIdentifier, QStringLiteral("kQKGlobalHotKeyIdentifier"));
    EXPECT_EQ(portal.boundTrigger, QStringLiteral("CTRL+SHIFT+backslash"));
    // These real keys must have no effect; only the portal's signal may count. The later 300 ms
    // give a wrong second notification time to show.
    rr::test::pressKeys(kDefaultHotKey);
    portal.activate(QStringLiteral("kQKGlobalHotKeyIdentifier"));
    ASSERT_TRUE(pressedWithin(1));
    QTest::qWait(300);
    EXPECT_EQ(presses, 1) << "no X11 grab beside the portal's";
}

TEST_F(HelperAgent, OnWaylandWithoutThePortalItSaysTheHotKeyReachesX11WindowsOnly)
{
    // No fake portal is created, so the private bus has nobody to bind shortcuts.
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(RR_HELPER_AGENT), {});
    EXPECT_TRUE(waitForLog("This Wayland session offers no global shortcuts"));
}

TEST_F(HelperAgent, GrabsTheKeyAgainWhenTheLayoutMovesIt)
{
    ASSERT_TRUE(app->claimName(ApplicationBusName));
    startAgent();
    sendHotKey(*app, rr::KeyCombination(XK_z, rr::KeyCombination::ControlMask | rr::KeyCombination::AltMask));
    waitForLog(QByteArray("Registered the hot key ") + QByteArray::number(XK_z));
    // The German layout puts z where y was: the key the user presses for z has another code now.
    ASSERT_TRUE(rr::test::setLayout(QStringLiteral("de")));
    // Gives the agent time to notice the new mapping and move its grab. pressKeys looks the key
    // code up afresh, so it presses the new place.
    QTest::qWait(300);
    rr::test::pressKeys({XK_Control_L, XK_Alt_L, XK_z});
    // The result is kept until the layout is back, so that a failure does not leave the German
    // layout to later tests.
    const bool pressed = pressedWithin(1);
    rr::test::setLayout(QStringLiteral("us"));
    EXPECT_TRUE(pressed) << log.toStdString();
}
