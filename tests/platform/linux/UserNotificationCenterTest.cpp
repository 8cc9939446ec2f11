/*
 * Runs UserNotificationCenter against a fake notification server on a second connection to the
 * private session bus. add() reaches the server's Notify slot over D-Bus, and the id returned
 * there is what later ties an ActionInvoked signal to the caller's identifier. Calls and replies
 * both need the test thread's event loop, which waitUntil() keeps turning.
 */
#include "platform/linux/UserNotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>

namespace {
// A notification server of the desktop, on its own connection to the private bus.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    // The object is exported before the name is claimed, so whoever sees the name finds the object
    // there. The destructor goes the other way round.
    explicit FakeNotificationServer(QDBusConnection bus) : m_bus(bus)
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                             QDBusConnection::ExportAllSlots);
        m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    // Sends the signal a desktop sends when the user picks an action. The id is not checked here,
    // so a test can also name a notification that this server did not show.
    void invoke(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        m_bus.send(signal);
    }

    QStringList summaries, lastActions;
    QList<uint> replaced;

  public slots:
    // The parameter types form the D-Bus signature, so they must stay as they are even where
    // unused. A nonzero replacesId is returned unchanged; otherwise ids count up from 1, so 0 is
    // not handed out.
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString&,
                const QStringList& actions, const QVariantMap&, int)
    {
        summaries << summary;
        lastActions = actions;
        replaced << replacesId;
        return replacesId ? replacesId : ++m_next;
    }
    void CloseNotification(uint) {}

  private:
    QDBusConnection m_bus;
    uint m_next = 0;
};

// Makes the asynchronous add() usable in an expectation. No answer within ten seconds counts as
// false, the same as a reported failure.
bool addAndWait(rr::UserNotificationCenter& center,
                const rr::UserNotificationCenter::Notification& notification)
{
    std::optional<bool> delivered;
    center.add(notification, [&](bool ok) { delivered = ok; });
    rr::test::waitUntil([&] { return delivered.has_value(); }, 10000);
    return delivered.value_or(false);
}
} // namespace

TEST(UserNotificationCenter, ShowsCategoryActionsAndReportsTheUsersChoice)
{
    FakeNotificationServer server(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server")));
    rr::UserNotificationCenter center(QDBusConnection::sessionBus());
    center.setNotificationCategories({{QStringLiteral("PasswordRequired"),
                                       {{QStringLiteral("ShowAction"), QStringLiteral("Open Rurureru")}}}});
    QSignalSpy invoked(&center, &rr::UserNotificationCenter::actionInvoked);

    ASSERT_TRUE(addAndWait(center, {QStringLiteral("n1"),
                                    QStringLiteral("Vault locked"),
                                    QString(),
                                    QStringLiteral("PasswordRequired"),
                                    {{QStringLiteral("k"), 1}}}));
    EXPECT_EQ(server.summaries, QStringList{QStringLiteral("Vault locked")});
    // The list passed to Notify holds action keys and their labels; the label is what is looked
    // for here.
    EXPECT_TRUE(server.lastActions.contains(QStringLiteral("Open Rurureru")));

    // The same identifier replaces the notification shown before.
    ASSERT_TRUE(
        addAndWait(center, {QStringLiteral("n1"), QStringLiteral("Again"), QString(), QString(), {}}));
    // The first Notify returned 1, so the second has to pass that id back as replacesId.
    EXPECT_EQ(server.replaced.last(), 1u);

    server.invoke(1, QStringLiteral("ShowAction"));
    server.invoke(77, QStringLiteral("ShowAction")); // another program's notification
    ASSERT_TRUE(rr::test::waitUntil([&] { return invoked.count() >= 1; }));
    // Waits a little longer after the first signal, so that one for id 77 would have been counted
    // too.
    rr::test::waitUntil([] { return false; }, 100);
    ASSERT_EQ(invoked.count(), 1);
    EXPECT_EQ(invoked.at(0).at(0).toString(), QStringLiteral("n1"));
    EXPECT_EQ(invoked.at(0).at(1).toString(), QStringLiteral("ShowAction"));
}

TEST(UserNotificationCenter, NoBusIsAFailureNotACrash)
{
    // Tests share the private bus in parallel, so "nobody there" is a connection that never connected.
    rr::UserNotificationCenter center(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_FALSE(addAndWait(center, {QStringLiteral("n"), QStringLiteral("t"), QString(), QString(), {}}));
}

#include "UserNotificationCenterTest.moc"
