/*
 * Tests notifications between programs over the D-Bus session bus, where an observer names a peer
 * and hears only the connection that owns that bus name. The fixture plays several programs in one
 * process by giving each its own connection and center. Delivery is asynchronous, so the tests
 * post and then wait for an effect. For rejected signals that effect is a log line, because
 * silence alone could also mean that the signal has not arrived yet.
 */
#include "platform/linux/DistributedNotificationCenter.h"
#include "platform/foundation/Log.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace rr;

namespace {
// Test processes run side by side on one bus: each uses a name of its own.
const QString kPeerName =
    QStringLiteral("org.rurureru.test.p%1.SKEINHelperAgent").arg(QCoreApplication::applicationPid());
const QString kPressed = QStringLiteral("QVKHelperAgentHotKeyPressed");

// Connections of their own on the private session bus, each with its own unique name,
// standing in for separate programs.
class DistributedNotificationTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is tried without a
        // bus.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run under tools/run-tests";
        setLogSink([this](const QString& line) { log << line; });
    }

    void TearDown() override
    {
        // The order matters: the sink writes into this fixture and goes first, then the centers,
        // and only then are the connections closed on which they were built.
        setLogSink(nullptr);
        centers.clear();
        for (const QString& name : connectionNames)
            QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection connect(const QString& name)
    {
        // Qt looks up connections by this name and returns the existing one if it is used twice.
        // Each role in a test therefore needs a different name to count as a separate program.
        const QString full = QStringLiteral("rr-test-") + name;
        connectionNames << full;
        QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, full);
        EXPECT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        return connection;
    }

    DistributedNotificationCenter& center(const QDBusConnection& connection)
    {
        // Held by pointer so that the returned reference stays valid when the vector grows.
        centers.push_back(std::make_unique<DistributedNotificationCenter>(connection));
        return *centers.back();
    }

    // Sends a hand-built signal with the path, interface and member of a real notification,
    // without using a center. An empty destination broadcasts it; otherwise it goes to that one
    // connection.
    static void forge(const QDBusConnection& forger, const QString& destination, const QString& name)
    {
        QDBusMessage signal =
            destination.isEmpty()
                ? QDBusMessage::createSignal(QStringLiteral("/org/rurureru/DistributedNotificationCenter"),
                                             QStringLiteral("org.rurureru.DistributedNotificationCenter"),
                                             QStringLiteral("Notification"))
                : QDBusMessage::createTargetedSignal(
                      destination, QStringLiteral("/org/rurureru/DistributedNotificationCenter"),
                      QStringLiteral("org.rurureru.DistributedNotificationCenter"),
                      QStringLiteral("Notification"));
        signal << name << QString() << QVariantMap();
        ASSERT_TRUE(forger.send(signal));
    }

    // Other test programs on the bus post too: only drops of this sender's signals count.
    int dropped(const QDBusConnection& sender) const
    {
        // The text after the sender's unique name also ends it, so a search for :1.5 does not
        // count lines about :1.50.
        return int(
            log.filter(QStringLiteral(" from %1, which does not own").arg(sender.baseService())).size());
    }

    QStringList log;
    QStringList connectionNames;
    std::vector<std::unique_ptr<DistributedNotificationCenter>> centers;
};
} // namespace

TEST_F(DistributedNotificationTest, OnlyTheOwnerOfTheNameIsHeard)
{
    QDBusConnection application = connect(QStringLiteral("application"));
    QDBusConnection agent = connect(QStringLiteral("agent"));
    QDBusConnection forger = connect(QStringLiteral("forger"));
    DistributedNotificationCenter& agentCenter = center(agent);
    Error error;
    ASSERT_TRUE(agentCenter.claimName(kPeerName, &error)) << error.fullText().toStdString();

    std::vector<DistributedNotification> heard;
    center(application).addObserver(kPressed, kPeerName, [&](const DistributedNotification& n) {
        heard.push_back(n);
    });

    // Broadcast and sent straight to the application, then a fake owner change sent to it.
    forge(forger, QString(), kPressed);
    // A signal addressed to a unique name reaches that connection whatever it has subscribed to,
    // so the receiver has to check the sender itself.
    forge(forger, application.baseService(), kPressed);
    QDBusMessage fakeOwnerChange = QDBusMessage::createTargetedSignal(
        application.baseService(), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"));
    // The arguments follow the bus's own signal: name, old owner, new owner. It claims that the
    // peer name has passed from the agent to the forger.
    fakeOwnerChange << kPeerName << agent.baseService() << forger.baseService();
    ASSERT_TRUE(forger.send(fakeOwnerChange));
    // Had the fake change been believed, this signal would now seem to come from the owner and
    // would be heard.
    forge(forger, QString(), kPressed);
    // Three forged notifications give three drops; the fake owner change is not among them.
    // Waiting for the third also makes sure that all of them were handled before heard is checked.
    ASSERT_TRUE(test::waitUntil([&] { return dropped(forger) == 3; }))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(heard.empty());

    // Nested containers come off D-Bus as QDBusArgument unless they are unpacked, so a list inside
    // a map shows whether observers get plain values at every depth.
    const QVariantMap userInfo{{QStringLiteral("keyCode"), 92},
                               {QStringLiteral("nested"),
                                QVariantMap{{QStringLiteral("list"), QVariantList{QStringLiteral("a"), 2}}}}};
    ASSERT_TRUE(agentCenter.post(kPressed, QStringLiteral("base64 text"), userInfo));
    ASSERT_TRUE(test::waitUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard.front().name, kPressed);
    EXPECT_EQ(heard.front().object, QStringLiteral("base64 text"));
    // Observers see the well-known name they asked for, not the unique name of the connection.
    EXPECT_EQ(heard.front().sender, kPeerName);
    EXPECT_EQ(heard.front().userInfo.value(QStringLiteral("keyCode")).toInt(), 92);
    EXPECT_EQ(
        heard.front().userInfo.value(QStringLiteral("nested")).toMap().value(QStringLiteral("list")).toList(),
        (QVariantList{QStringLiteral("a"), 2}));
    EXPECT_EQ(dropped(forger), 3);
}

TEST_F(DistributedNotificationTest, ANewOwnerOfTheNameTakesOver)
{
    QDBusConnection application = connect(QStringLiteral("application"));
    QDBusConnection first = connect(QStringLiteral("first-agent"));
    QDBusConnection second = connect(QStringLiteral("second-agent"));
    DistributedNotificationCenter& firstCenter = center(first);
    DistributedNotificationCenter& secondCenter = center(second);

    QStringList heard;
    // An empty notification name means all notifications from this peer.
    center(application).addObserver(QString(), kPeerName, [&](const DistributedNotification& n) {
        heard << n.object;
    });
    // Nobody owns the name yet.
    ASSERT_TRUE(firstCenter.post(kPressed, QStringLiteral("before claiming")));
    // The post above returned true although nobody accepted it: the result says that the signal
    // was sent, not that it was heard.
    ASSERT_TRUE(test::waitUntil([&] { return dropped(first) == 1; }));

    ASSERT_TRUE(firstCenter.claimName(kPeerName));
    Error error;
    EXPECT_FALSE(secondCenter.claimName(kPeerName, &error)) << "the name is taken";
    EXPECT_TRUE(error.localizedDescription().contains(kPeerName));
    // The application learns of the new owner by a separate bus message, so posts may be dropped
    // until that has arrived. Posting again on each round avoids depending on the timing.
    ASSERT_TRUE(test::waitUntil([&] {
        firstCenter.post(kPressed, QStringLiteral("first"));
        return heard.contains(QStringLiteral("first"));
    }));

    // The name is given up directly on the connection, which frees it for the second claim.
    ASSERT_TRUE(first.unregisterService(kPeerName));
    ASSERT_TRUE(secondCenter.claimName(kPeerName));
    // Some of the repeated posts above may have been dropped, so the number is noted here and
    // compared instead of being expected to have a fixed value.
    const int droppedBefore = dropped(first);
    ASSERT_TRUE(test::waitUntil([&] {
        secondCenter.post(kPressed, QStringLiteral("second"));
        return heard.contains(QStringLiteral("second"));
    }));
    ASSERT_TRUE(firstCenter.post(kPressed, QStringLiteral("first again")));
    // The application has already heard the second agent, so it knows the new owner. Waiting for
    // the drop makes the check below mean rejected and not merely late.
    ASSERT_TRUE(test::waitUntil([&] { return dropped(first) > droppedBefore; }));
    EXPECT_FALSE(heard.contains(QStringLiteral("first again")));
}

TEST_F(DistributedNotificationTest, ObserversAreRemovedByTokenAndOwner)
{
    QDBusConnection application = connect(QStringLiteral("application"));
    QDBusConnection agent = connect(QStringLiteral("agent"));
    DistributedNotificationCenter& agentCenter = center(agent);
    ASSERT_TRUE(agentCenter.claimName(kPeerName));
    DistributedNotificationCenter& applicationCenter = center(application);
    // An observer has to name its peer; an empty sender is refused instead of matching everyone.
    EXPECT_THROW(applicationCenter.addObserver(kPressed, QString(), [](const DistributedNotification&) {}),
                 std::invalid_argument);

    int byToken = 0;
    int byOwner = 0;
    int kept = 0;
    // Only the address of this variable is used, as a tag for removing the observer later.
    const int owner = 0;
    // Declared ahead of the call because the callback refers to it, while its value is known only
    // once addObserver has returned.
    ObserverToken token = 0;
    token = applicationCenter.addObserver(kPressed, kPeerName, [&](const DistributedNotification&) {
        ++byToken;
        applicationCenter.removeObserver(token); // from inside its own delivery
    });
    applicationCenter.addObserver(
        kPressed, kPeerName, [&](const DistributedNotification&) { ++byOwner; }, &owner);
    applicationCenter.addObserver(kPressed, kPeerName, [&](const DistributedNotification&) { ++kept; });

    ASSERT_TRUE(agentCenter.post(kPressed));
    // The observer behind kept is never removed, so its count tells when each post has arrived. It
    // reaches 2 while the two removed observers stay at 1.
    ASSERT_TRUE(test::waitUntil([&] { return kept == 1; }));
    applicationCenter.removeObserversOwnedBy(&owner);
    ASSERT_TRUE(agentCenter.post(kPressed));
    ASSERT_TRUE(test::waitUntil([&] { return kept == 2; }));
    EXPECT_EQ(byToken, 1);
    EXPECT_EQ(byOwner, 1);

    EXPECT_FALSE(agentCenter.post(kPressed, QString(),
                                  {{QStringLiteral("link"), QUrl(QStringLiteral("https://example.org"))}}))
        << "a value D-Bus cannot carry is refused, not sent half";
}
