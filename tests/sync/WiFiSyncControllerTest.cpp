// The coordinator's Desktop WiFi listener: it starts and stops with the sync type, announces
// itself through Avahi (a stand-in daemon on the private bus) or says that it could not, turns
// the listener's steps into the sheet's progress, reports a device's sync to the document, and
// marks a port it cannot have as unavailable until the Sync tab clears the mark.
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVWiFiSyncAnnouncer.h"
#include "frameworks/CoreRurureru/QVWiFiSyncSession.h"
#include "platform/foundation/UserDefaults.h"
#include "sync/QVSyncController.h"
#include "tests/sync/SyncFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace rr;
using namespace rr::test;

namespace {

// A D-Bus daemon of a test's own: tests run side by side on the run's shared bus, and one's
// stand-in daemon must not answer another's calls.
class PrivateBus {
  public:
    // The socket lies in a directory made for this instance, so two buses never share an address.
    PrivateBus()
    {
        address = QStringLiteral("unix:path=") + m_dir.path() + QStringLiteral("/bus");
        // --nofork keeps the daemon as the very process that m_daemon started, so terminate() in
        // the destructor reaches it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address});
        m_daemon.waitForStarted();
        // waitForStarted() only tells that the program was launched. The socket file appears
        // later, when the daemon binds it, and a client that connects before that is turned away.
        waitUntil([&] { return QFile::exists(m_dir.path() + QStringLiteral("/bus")); });
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
    QString directory() const { return m_dir.path(); }
    QString address;

  private:
    // Declared before m_daemon and so destroyed after it: the directory with the socket goes only
    // once the daemon's QProcess is gone.
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

// Answers the three calls an entry group needs, as the Avahi daemon does, and keeps them.
class FakeAvahi : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    // Calls on the server object and on the entry group both arrive here and are told apart by
    // member name alone. Returning true tells Qt that the message was handled; otherwise Qt would
    // answer with an error of its own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Recorded before any check, so a refused AddService shows up in the list too.
        calls.append(message.member());
        if (message.member() == QStringLiteral("EntryGroupNew")) {
            connection.send(
                message.createReply(QVariant::fromValue(QDBusObjectPath("/Client1/EntryGroup1"))));
        } else {
            if (message.member() == QStringLiteral("AddService")) {
                // The daemon's own signature: a mismatch is refused there.
                if (message.signature() != QStringLiteral("iiussssqaay")) {
                    // The signature holds nine arguments: two ints, an unsigned int, four strings,
                    // a 16-bit port and an array of byte arrays. Counted from 0, the service type
                    // is argument 4 and the port argument 7.
                    connection.send(
                        message.createErrorReply(QDBusError::InvalidSignature, message.signature()));
                    return true;
                }
                added = message.arguments();
            }
            connection.send(message.createReply());
        }
        return true;
    }
    QStringList calls;
    QVariantList added;
};

// Grants every start at once by calling completion inline, so a sync never waits on the document.
// completed and errors grow together: the same index in both describes one operation.
class Document : public QVSyncControllerDelegate {
  public:
    void syncControllerDidStartOperation(QVSyncController&, int operation,
                                         std::function<void()> completion) override
    {
        started.append(operation);
        completion();
    }
    void syncControllerDidCompleteOperation(QVSyncController&, int operation, const Error& error) override
    {
        completed.append(operation);
        errors.append(error);
    }
    QList<int> started;
    QList<int> completed;
    QList<Error> errors;
};

class WiFiSyncControllerTest : public ::testing::Test {
  protected:
    // One bus serves the whole suite, because Qt opens its system bus connection once per process
    // and keeps it. The address must be in the environment before that connection is first asked
    // for.
    static void SetUpTestSuite()
    {
        // The announcer's "system bus" is one of these tests' own.
        s_bus = new PrivateBus();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", s_bus->address.toUtf8());
    }
    static void TearDownTestSuite()
    {
        // The named connection outlives the fixtures' QDBusConnection members, so it is closed
        // here, before the daemon behind it stops.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-avahi"));
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(bus.isConnected());
        controller->setDelegate(&document);
        controller->setVeilDBManager(&desktop.db());
        controller->setListenerFailurePresenter(
            [this](const Error&, const QString& informative) { failures.append(informative); });
        // Written while the controller is not yet observing. Port 0 names no fixed port, so tests
        // ask syncServer().port() for the real one.
        UserDefaults::standardUserDefaults().setObject(0, QKWiFiSyncPortKey);
        controller->startObservingNotifications();
    }
    void TearDown() override
    {
        // The controller is shared by the whole process, so each test hands it back stopped,
        // unmarked and without pointers into the fixture. Observation ends first, so that no
        // notification starts the listener again during the cleanup.
        controller->stopObservingNotifications();
        if (controller->serverEnabled())
            controller->stopSyncService();
        // A mark left set would make the listener ignore the starts of the next test.
        controller->setSyncServiceUnavailable(false);
        controller->setDelegate(nullptr);
        controller->setVeilDBManager(nullptr);
        // The next test gets the same connection, and a name left registered would make Avahi seem
        // present to a test that needs it absent.
        bus.unregisterService(QStringLiteral("org.freedesktop.Avahi"));
        bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }
    void runAvahi()
    {
        // The object goes up before the name, so a caller that finds the service also finds its
        // object. SubPath covers "/Client1/EntryGroup1" as well as "/".
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/"), &avahi, QDBusConnection::SubPath));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Avahi")));
    }
    static void setType(const QString& type)
    {
        // The tests call no start or stop here: the controller, observing since SetUp, reacts to
        // the changed preference.
        UserDefaults::standardUserDefaults().setObject(type, QKSyncTypePreferenceKey);
    }
    bool statusStartsWith(const QString& text)
    {
        return waitUntil([&] { return controller->currentStatus().startsWith(text); }, 10000);
    }
    // The device runs on a thread of its own: the listener's callbacks need the main queue
    // while the device waits for them.
    Error syncPhone(SyncVault& device)
    {
        // Read before the thread starts, so the device's thread never touches the controller.
        const quint16 port = controller->syncServer().port();
        Error error;
        std::atomic_bool done = false;
        std::jthread run([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(5000)) {
                QVWiFiSyncSession::Options options;
                options.name = QStringLiteral("Pocket");
                QVWiFiSyncSession session(QVWiFiSyncSession::Role::Client, device.db(), socket, options);
                session.run(std::stop_token(), &error);
            } else {
                // Without this a failed connect would return a null Error and look like a finished
                // sync.
                error = Error(QStringLiteral("test"), 1, QStringLiteral("no listener"), {});
            }
            done = true;
        });
        // Joining straight away would block the main queue, and listener and device would wait for
        // each other. error is read after the join, when the other thread no longer writes it.
        waitUntil([&] { return done.load(); }, 30000);
        run.join();
        return error;
    }

    static inline PrivateBus* s_bus = nullptr;
    // Initialised for each test, after SetUpTestSuite has set s_bus. The name is the same each
    // time, so Qt hands back the connection already open under it.
    QDBusConnection bus = QDBusConnection::connectToBus(s_bus->address, QStringLiteral("fake-avahi"));
    FakeAvahi avahi;
    // Must stay above desktop, which is built from it.
    const SecureBytes key = SecureBytes::random(32);
    SyncVault desktop{key};
    Document document;
    QStringList failures;
    QVSyncController* controller = QVSyncController::sharedController();
};

TEST_F(WiFiSyncControllerTest, TheListenerFollowsTheSyncTypeAndIsAnnouncedThroughAvahi)
{
    // The service has to be on the bus before the type changes, since the listener announces
    // itself as it starts.
    runAvahi();
    setType(QKSyncTypeWiFi);
    ASSERT_TRUE(statusStartsWith(QStringLiteral("Listening as ")));
    EXPECT_TRUE(controller->serverEnabled());
    EXPECT_FALSE(controller->changingConfiguration());
    const quint16 port = controller->syncServer().port();
    EXPECT_TRUE(controller->currentStatus().endsWith(QStringLiteral("(port %1)").arg(port)));
    // An ASSERT, because the lines below index into the list and a refused AddService leaves it
    // empty.
    ASSERT_EQ(avahi.added.size(), 9);
    EXPECT_EQ(avahi.added.at(4).toString(), QVWiFiSyncAnnouncer::kServiceType);
    EXPECT_EQ(avahi.added.at(7).toUInt(), port);
    EXPECT_EQ(avahi.calls, (QStringList{"EntryGroupNew", "AddService", "Commit"}));

    // Cancelling with nothing running only restarts the listener.
    controller->cancelSyncOperation();
    // A restart withdraws the old announcement and makes a new one, hence a second Commit and a
    // first Free. The stop further down brings the second Free.
    EXPECT_TRUE(waitUntil([&] { return avahi.calls.count(QStringLiteral("Commit")) == 2; }));
    EXPECT_TRUE(avahi.calls.contains(QStringLiteral("Free")));
    EXPECT_TRUE(controller->serverEnabled());
    EXPECT_TRUE(document.completed.isEmpty());

    setType(QKSyncTypeNone);
    ASSERT_TRUE(statusStartsWith(QStringLiteral("Sync service has been stopped")));
    EXPECT_FALSE(controller->serverEnabled());
    EXPECT_TRUE(waitUntil([&] { return avahi.calls.count(QStringLiteral("Free")) == 2; }));
    // The announcer's answer to the last start may come after the stop: it tells of nothing now.
    controller->syncServerDidEnableBonjourWithName(controller->syncServer(), QStringLiteral("Late"));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // status update time to appear.
    QTest::qWait(100);
    EXPECT_TRUE(controller->currentStatus().startsWith(QStringLiteral("Sync service has been stopped")))
        << controller->currentStatus().toStdString();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(socket.waitForConnected(2000)) << "the port is closed once the type changes";
}

TEST_F(WiFiSyncControllerTest, WithoutAvahiTheListenerStillServesAndSaysBonjourIsOff)
{
    setType(QKSyncTypeWiFi);
    ASSERT_TRUE(statusStartsWith(QStringLiteral("Bonjour disabled, check network configuration.")));
    EXPECT_TRUE(controller->serverEnabled());

    SyncVault phone{key};
    phone.addEntry(QStringLiteral("From the pocket"));
    EXPECT_TRUE(syncPhone(phone).isNull());
    // syncPhone() returns when the device is done, while the document hears of the end separately,
    // so the test waits for that report.
    ASSERT_TRUE(waitUntil([&] { return document.completed.size() == 1; }));
    EXPECT_EQ(document.started, QList<int>{0});
    EXPECT_EQ(document.completed, QList<int>{QVSyncOperationSync});
    EXPECT_TRUE(document.errors.first().isNull());
    EXPECT_EQ(controller->syncProgress(), 100);
    EXPECT_FALSE(controller->syncInProgress());
    EXPECT_TRUE(desktop.dump() == phone.dump());
    // The listener restarts after the sync, and its status tells who synced last.
    ASSERT_TRUE(waitUntil(
        [&] { return controller->currentStatus().contains(QStringLiteral("Last synced with Pocket")); }));

    SyncVault stranger{SecureBytes::random(32)};
    const Error refused = syncPhone(stranger);
    EXPECT_EQ(refused.code(), QVWiFiSyncSession::ErrorSyncKey)
        << refused.localizedFailureReason().toStdString();
    // A refused device still counts as a completed operation, one with an error: completed grows
    // to 2 while started keeps its single entry.
    ASSERT_TRUE(waitUntil([&] { return document.completed.size() == 2; }));
    EXPECT_EQ(document.errors.last().code(), 37);
    EXPECT_EQ(document.started, QList<int>{0}) << "no sync starts for a device without the key";
}

TEST_F(WiFiSyncControllerTest, StepsAdvanceTheProgressByEighthsAndOtherStepsOnlyTheText)
{
    SyncServer& server = controller->syncServer();
    QList<double> progress;
    // An eighth is 12.5. Step 12 stands at 25, 99 is not one of the counted steps and leaves it
    // there, and 15 moves it to 37.5; five more steps of 12.5 reach 100 at 44.
    for (int step : {12, 99, 15, 16, 37, 41, 42, 44}) {
        controller->syncServerDidEnterStep(server, step);
        // The condition never holds, so this simply lets the event loop run for 20 ms and the
        // update land before it is read.
        waitUntil([] { return false; }, 20);
        progress.append(controller->syncProgress());
    }
    EXPECT_EQ(progress, (QList<double>{25, 25, 37.5, 50, 62.5, 75, 87.5, 100}));
    EXPECT_EQ(controller->syncProgressMessage(), SyncServiceV2::statusForStep(44));
}

TEST_F(WiFiSyncControllerTest, APortInUseMarksTheListenerUnavailableUntilTheMarkIsCleared)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    const quint16 port = occupant.serverPort();
    // The occupant took a free port chosen by the system and still holds it, so the listener's own
    // attempt to bind must fail.
    UserDefaults::standardUserDefaults().setObject(int(port), QKWiFiSyncPortKey);
    controller->startSyncService();
    ASSERT_TRUE(statusStartsWith(QStringLiteral("Unable to start sync listener on port %1").arg(port)));
    EXPECT_TRUE(controller->syncServiceUnavailable());
    EXPECT_FALSE(controller->serverEnabled());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(
        QStringLiteral("Unable to start sync listener on port %1. Check").arg(port)));

    // With the port free again, only the mark can keep the next start from succeeding.
    occupant.close();
    controller->startSyncService();
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(controller->serverEnabled()) << "a marked listener ignores starts";
    EXPECT_EQ(failures.size(), 1);

    controller->setSyncServiceUnavailable(false);
    controller->startSyncService();
    EXPECT_TRUE(waitUntil([&] { return controller->serverEnabled(); }));
    EXPECT_EQ(controller->syncServer().port(), port);
}

TEST(WiFiSyncAnnouncerTest, ARealAvahiDaemonTakesTheAnnouncement)
{
    // Given explicit directories, findExecutable() searches those and not PATH, which often lacks
    // the sbin directories for ordinary users.
    const QString daemon = QStandardPaths::findExecutable(
        QStringLiteral("avahi-daemon"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (daemon.isEmpty())
        GTEST_SKIP() << "avahi-daemon is not installed (tools/install-deps)";
    // A bus and a daemon of this test's own, on loopback only.
    PrivateBus bus;
    const QString address = bus.address;
    QFile config(bus.directory() + QStringLiteral("/avahi.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                 "[publish]\npublish-addresses=no\npublish-hinfo=no\npublish-workstation=no\n");
    // Closing flushes the text to disk before the daemon reads it.
    config.close();
    QProcess avahi;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child process only; the test's own environment stays as it was.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    avahi.setProcessEnvironment(environment);
    // The three --no options skip steps that need root, so an ordinary user can run the daemon.
    avahi.start(daemon, {QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"),
                         QStringLiteral("--no-rlimits"), QStringLiteral("-f"), config.fileName()});
    ASSERT_TRUE(avahi.waitForStarted());
    QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("real-avahi"));
    ASSERT_TRUE(connection.isConnected());
    // The wait also ends when the daemon exits, so true does not yet mean that the service is up.
    // The process state is therefore checked again below.
    const bool running = waitUntil(
        [&] {
            return avahi.state() != QProcess::Running ||
                   connection.interface()
                       ->isServiceRegistered(QStringLiteral("org.freedesktop.Avahi"))
                       .value();
        },
        10000);
    if (!running || avahi.state() != QProcess::Running)
        GTEST_SKIP() << "avahi-daemon does not run here: " << avahi.readAllStandardError().toStdString();
    {
        // The inner scope destroys the announcer while its connection and the daemon are still
        // there.
        QVWiFiSyncAnnouncer announcer(connection);
        Error error;
        EXPECT_TRUE(announcer.announce(QStringLiteral("Rurureru test"), 4242, &error))
            << error.localizedFailureReason().toStdString();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("real-avahi"));
    avahi.terminate();
    avahi.waitForFinished();
}

} // namespace
