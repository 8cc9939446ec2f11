// The Desktop WiFi listener and the device side of its protocol, over loopback: two vaults
// converge, a device with another sync key is refused before any record moves, a connection
// cut at every frame leaves both vaults usable, and frames that are too large, cut short,
// malformed, replayed or reordered close the connection while the listener goes on serving.
#include "frameworks/CoreRurureru/QVWiFiSyncChannel.h"
#include "frameworks/CoreRurureru/QVWiFiSyncFrames.h"
#include "frameworks/CoreRurureru/QVWiFiSyncSession.h"
#include "frameworks/CoreRurureru/SyncServer.h"
#include "tests/sync/SyncFixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace rr;
using namespace rr::test;
using namespace rr::QVWiFiSyncFrames;

namespace {

// Answers the listener at once, as a document with nothing to set aside would.
class RecordingDelegate : public SyncServerDelegate {
  public:
    void syncServerDidEncounterError(SyncServer&, const Error& error) override
    {
        std::lock_guard lock(mutex);
        errors.append(error);
    }
    void syncServerDidCompleteOperation(SyncServer&, int operation) override
    {
        std::lock_guard lock(mutex);
        completed.append(operation);
    }
    void syncServerDidEnterStep(SyncServer&, int step) override
    {
        std::lock_guard lock(mutex);
        steps.append(step);
    }
    void syncServerReceivedConnectionFrom(SyncServer&, const QString& peer,
                                          std::function<void()> completion) override
    {
        {
            std::lock_guard lock(mutex);
            connections.append(peer);
        }
        // Called after the lock is released: the mutex is not recursive, and a completion that led
        // straight to another callback would deadlock on it.
        completion();
    }
    // A run of the listener ends in an error or a completed operation, so the sum grows with
    // either. syncPhone() compares it before and after a run.
    qsizetype ends()
    {
        std::lock_guard lock(mutex);
        return errors.size() + completed.size();
    }

    // Guards the four lists. syncPhone() blocks the test's thread in session.run() while the
    // listener answers, so the callbacks come from another thread.
    std::mutex mutex;
    QList<Error> errors;
    QList<int> completed;
    QList<int> steps;
    QStringList connections;
};

class WiFiSyncTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        server.setDelegate(&delegate);
        server.setDbManager(&desktop.db());
        // The system picks a free port, which the tests read back from server.port() after the
        // start.
        server.setPort(0);
        // Short enough for the cases that wait for it, long for a loaded machine.
        server.setFrameTimeoutMs(5000);
        server.setName(QStringLiteral("Desk"));
        Error error;
        ASSERT_TRUE(server.start(&error)) << error.localizedFailureReason().toStdString();
    }
    void TearDown() override { server.stop(); }

    // One run of the device against the listener; the listener's end is awaited too.
    Error syncPhone(SyncVault& device, int operation = QVSyncOperationSync, quint16 port = 0)
    {
        // Taken before connecting, so that an end reported while the device is still running is
        // counted too.
        const qsizetype before = delegate.ends();
        QTcpSocket socket;
        // 0 means the listener itself; AConnectionCutAtEveryFrame passes the relay's port instead.
        socket.connectToHost(QHostAddress::LocalHost, port ? port : server.port());
        EXPECT_TRUE(socket.waitForConnected(5000));
        QVWiFiSyncSession::Options options;
        // Three times the listener's 5000 ms, so when both sides wait for a frame the listener
        // gives up first.
        options.frameTimeoutMs = 15000;
        options.name = QStringLiteral("Phone");
        options.operation = operation;
        QVWiFiSyncSession session(QVWiFiSyncSession::Role::Client, device.db(), socket, options);
        Error error;
        session.run(std::stop_token(), &error);
        // The device can return before the listener has reported. Waiting here lets the tests look
        // at the delegate and the desktop vault right after the call.
        waitUntil([&] { return delegate.ends() > before; }, 20000);
        return error;
    }

    const SecureBytes key = SecureBytes::random(32);
    SyncVault desktop{key};
    SyncVault phone{key};
    RecordingDelegate delegate;
    // Declared last and so destroyed first, while the delegate and the vault it was given still
    // exist.
    SyncServer server{false};
};

TEST_F(WiFiSyncTest, TwoVaultsConvergeThroughTheListenerAndKeepConverging)
{
    const QString shared = desktop.addEntry(QStringLiteral("Bank"));
    desktop.addField(shared, QStringLiteral("desk secret"));
    phone.addEntry(QStringLiteral("Mail"));
    // 307,200 bytes, so the sync carries a large value along with the small rows.
    desktop.addAttachment(shared, QByteArray(300 * 1024, 'a'));

    const Error first = syncPhone(phone);
    EXPECT_TRUE(first.isNull()) << first.localizedFailureReason().toStdString();
    EXPECT_TRUE(desktop.dump() == phone.dump()) << "the vaults differ";
    // Equal dumps alone would also fit two vaults that lost the same rows; the count shows that
    // the entry from each side arrived.
    EXPECT_EQ(desktop.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE name IN ('Bank', 'Mail')")),
              QStringLiteral("2"));
    EXPECT_EQ(delegate.completed, QList<int>{QVSyncOperationSync});
    EXPECT_EQ(delegate.connections, QStringList{QStringLiteral("Phone")});
    EXPECT_EQ(delegate.steps, (QList<int>{12, 15, 16, 37, 41, 42, 44}));

    // Later changes travel as deltas both ways, deletions included.
    phone.db().execute(QStringLiteral("UPDATE entries SET name = 'Bank 2' WHERE id = ?"), {shared});
    desktop.db().execute(QStringLiteral("DELETE FROM entries WHERE name = 'Mail'"));
    desktop.addEntry(QStringLiteral("Shop"));
    EXPECT_TRUE(syncPhone(phone).isNull());
    EXPECT_TRUE(desktop.dump() == phone.dump()) << "the vaults differ";
    // The inner ORDER BY gives group_concat a fixed order. "Bank 2,Shop" shows in one string that
    // the rename held, the new entry arrived and Mail stayed deleted.
    EXPECT_EQ(phone.scalar(QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM entries "
                                          "WHERE name IN ('Bank 2', 'Mail', 'Shop') ORDER BY name)")),
              QStringLiteral("Bank 2,Shop"));
    // The desktop remembers a device under "phone:" followed by its device id, and keeps the name
    // the device gave in its options.
    const QVSyncRemote seen = desktop.engine.remote(QStringLiteral("phone:") + phone.engine.deviceId());
    EXPECT_TRUE(seen.isKnown());
    EXPECT_EQ(seen.name, QStringLiteral("Phone"));
}

TEST_F(WiFiSyncTest, OverwriteAndRestoreReplaceTheOtherSide)
{
    desktop.addEntry(QStringLiteral("Desk only"));
    phone.addEntry(QStringLiteral("Phone only"));
    // The phone asks for the operation, and its content wins: the desktop loses "Desk only".
    EXPECT_TRUE(syncPhone(phone, QVSyncOperationOverwrite).isNull());
    EXPECT_TRUE(desktop.dump() == phone.dump()) << "the vaults differ";
    EXPECT_EQ(desktop.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE name = 'Desk only'")),
              QStringLiteral("0"));

    desktop.addEntry(QStringLiteral("Desk again"));
    phone.addEntry(QStringLiteral("Phone again"));
    // The opposite direction: the desktop's content wins and the phone loses "Phone again".
    EXPECT_TRUE(syncPhone(phone, QVSyncOperationRestore).isNull());
    EXPECT_TRUE(desktop.dump() == phone.dump()) << "the vaults differ";
    EXPECT_EQ(phone.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE name = 'Phone again'")),
              QStringLiteral("0"));
    EXPECT_EQ(delegate.completed, (QList<int>{QVSyncOperationOverwrite, QVSyncOperationRestore}));
}

TEST_F(WiFiSyncTest, ADeviceWithAnotherKeyIsRefusedBeforeAnyRecordMoves)
{
    SyncVault stranger{SecureBytes::random(32)};
    stranger.addEntry(QStringLiteral("Stranger's"));
    desktop.addEntry(QStringLiteral("Desk's"));
    // Both dumps are taken after the entries were added, so any record that moved in either
    // direction would show as a difference.
    const QStringList desktopBefore = desktop.dump();
    const QStringList strangerBefore = stranger.dump();

    const Error error = syncPhone(stranger);
    EXPECT_EQ(error.code(), QVWiFiSyncSession::ErrorSyncKey);
    ASSERT_EQ(delegate.errors.size(), 1);
    // The two ends name the refusal differently: the device gets ErrorSyncKey, the listener's
    // delegate code 37.
    EXPECT_EQ(delegate.errors.first().code(), 37);
    EXPECT_TRUE(delegate.connections.isEmpty()) << "the document is never told of a device that failed";
    EXPECT_TRUE(desktop.dump() == desktopBefore);
    EXPECT_TRUE(stranger.dump() == strangerBefore);
    // Neither side may remember the other, since a refused device is not a sync partner.
    EXPECT_TRUE(desktop.engine.remotes().isEmpty());
    EXPECT_TRUE(stranger.engine.remotes().isEmpty());

    // The listener goes on serving the device that holds the key.
    EXPECT_TRUE(syncPhone(phone).isNull());
    EXPECT_TRUE(desktop.dump() == phone.dump()) << "the vaults differ";
}

// Forwards whole frames between a device and the listener and cuts both connections once a
// given number of frames has passed.
class CuttingRelay {
  public:
    // The relay does all its work on its own thread, because syncPhone() blocks the test's thread.
    // The constructor waits for the future, so port() is valid on return and the promise, captured
    // by reference, lives until its value is set.
    CuttingRelay(quint16 target, int framesBeforeCut)
    {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        m_thread = std::jthread([target, framesBeforeCut, &listening] {
            // Server and sockets are created inside the thread that uses them, as Qt's socket
            // classes require.
            QTcpServer relay;
            relay.listen(QHostAddress::LocalHost, 0);
            listening.set_value(relay.serverPort());
            if (!relay.waitForNewConnection(5000))
                return;
            std::unique_ptr<QTcpSocket> device(relay.nextPendingConnection());
            QTcpSocket listener;
            listener.connectToHost(QHostAddress::LocalHost, target);
            if (!listener.waitForConnected(5000))
                return;
            FrameReader fromDevice;
            FrameReader fromListener;
            int frames = 0;
            // Moves what one side has sent to the other. It waits at most 10 ms, so the two
            // directions take turns; an incomplete frame stays in its reader until the rest
            // arrives.
            const auto pass = [&](QTcpSocket& from, FrameReader& reader, QTcpSocket& to) {
                from.waitForReadyRead(10);
                reader.append(from.readAll());
                QByteArray payload;
                // The limit is tested before the reader is asked, so a frame beyond it is never
                // passed on even when it has already arrived. Both directions share the one
                // counter.
                while (frames < framesBeforeCut && reader.next(&payload) == FrameReader::State::Frame) {
                    // The reader strips the length prefix, and frame() puts it back.
                    to.write(frame(payload));
                    to.flush();
                    ++frames;
                }
            };
            while (frames < framesBeforeCut && device->state() == QAbstractSocket::ConnectedState &&
                   listener.state() == QAbstractSocket::ConnectedState) {
                pass(*device, fromDevice, listener);
                pass(listener, fromListener, *device);
            }
            // abort() throws away unsent bytes, so the last counted frame must be written out
            // first; otherwise the cut would fall one frame too early.
            listener.waitForBytesWritten(1000);
            device->waitForBytesWritten(1000);
            device->abort();
            listener.abort();
        });
        m_port = port.get();
    }
    quint16 port() const { return m_port; }

  private:
    quint16 m_port = 0;
    // A jthread joins when destroyed, so leaving the relay's scope waits until both connections
    // are gone.
    std::jthread m_thread;
};

TEST_F(WiFiSyncTest, AConnectionCutAtEveryFrameLeavesBothVaultsUsableAndTheNextSyncCompletes)
{
    // Makes the two vaults equal and known to each other, so each round of the loop starts from
    // the same state.
    EXPECT_TRUE(syncPhone(phone).isNull());
    // Handshake 3, begin and what each holds 3, one batch and its end each way with the
    // answers 6: a sync that carries changes both ways is 12 frames.
    for (int cut = 1; cut < 12; ++cut) {
        SCOPED_TRACE(cut);
        desktop.addEntry(QStringLiteral("Desk %1").arg(cut));
        phone.addEntry(QStringLiteral("Phone %1").arg(cut));
        qsizetype listenerErrors = 0;
        {
            // The listener may still be adding to the list from its own thread, so even reading
            // the size needs the lock.
            std::lock_guard lock(delegate.mutex);
            listenerErrors = delegate.errors.size();
        }
        {
            CuttingRelay relay(server.port(), cut);
            // The device's last answer can be lost without the device knowing; the listener
            // then reports the failure.
            const bool deviceFailed = !syncPhone(phone, QVSyncOperationSync, relay.port()).isNull();
            // At least one end must notice. With cut 11 only the last frame is lost: the device
            // may already have sent it and finished without an error, and then the listener has to
            // report one.
            EXPECT_TRUE(deviceFailed || waitUntil([&] {
                            std::lock_guard lock(delegate.mutex);
                            return delegate.errors.size() > listenerErrors;
                        }));
        }
        // Both vaults still read and take changes.
        EXPECT_EQ(desktop.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        EXPECT_EQ(phone.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        // This entry and those left from the cut round travel over a direct connection, without
        // the relay.
        desktop.addEntry(QStringLiteral("After cut %1").arg(cut));
        EXPECT_TRUE(syncPhone(phone).isNull());
        EXPECT_TRUE(desktop.dump() == phone.dump()) << "the vaults differ";
    }
    // One entry for each cut from 1 to 11. A record applied twice after a broken sync would raise
    // the count, and a lost one would lower it.
    EXPECT_EQ(desktop.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE name LIKE 'Phone %'")),
              QStringLiteral("11"));
}

// Speaks to the listener by hand.
class RawDevice {
  public:
    explicit RawDevice(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket.waitForConnected(5000));
    }
    // Writes the bytes as they are. Callers add the length prefix with frame(), or leave it out to
    // send a broken one.
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
    }
    // Collects bytes until a whole frame is there and returns its payload without the prefix. The
    // result is empty when nothing arrives for 3 seconds or the connection has closed.
    std::optional<QByteArray> receive()
    {
        QByteArray payload;
        while (reader.next(&payload) != FrameReader::State::Frame) {
            // A failed wait can still leave bytes in the socket's buffer, and those are read
            // before giving up.
            if (!socket.waitForReadyRead(3000) && socket.bytesAvailable() == 0)
                return std::nullopt;
            reader.append(socket.readAll());
        }
        return payload;
    }
    // Sends a nonce, takes the listener's nonce and proof, and answers with the proof that
    // acceptServer() returns. True means that the last frame was sent, not that the listener has
    // accepted it.
    bool handshake(const SecureBytes& key)
    {
        channel.emplace(QVWiFiSyncChannel::Role::Client, key);
        send(frame(encodeHello({channel->localNonce(), {}})));
        const auto answer = receive();
        const auto hello = answer ? decodeHello(*answer, true) : std::nullopt;
        if (!hello)
            return false;
        send(frame(channel->acceptServer(hello->nonce, hello->proof)));
        return true;
    }
    // Each call seals anew and moves the channel on, so two calls give two different frames with a
    // fixed order. Nothing is sent here, which lets a case repeat or swap them.
    QByteArray sealedBegin()
    {
        Message begin;
        begin.type = MessageType::Begin;
        begin.operation = 1;
        begin.deviceId = QStringLiteral("RAW-DEVICE");
        return frame(channel->seal(encodeMessage(begin)));
    }
    // The listener closed its side.
    bool closed()
    {
        // Discards whatever the listener still sends until the state changes. The 15 seconds
        // exceed the listener's frame timeout of 5, so a connection that is closed only by that
        // timeout is still seen to close.
        while (socket.state() == QAbstractSocket::ConnectedState) {
            if (!socket.waitForReadyRead(15000) && socket.state() == QAbstractSocket::ConnectedState)
                return false;
            socket.readAll();
        }
        return true;
    }

    QTcpSocket socket;
    FrameReader reader;
    std::optional<QVWiFiSyncChannel> channel;
};

TEST_F(WiFiSyncTest, BadFramesCloseTheConnectionAndTheListenerGoesOn)
{
    desktop.addEntry(QStringLiteral("Untouched"));
    const QStringList before = desktop.dump();
    // A well-formed greeting with a fixed nonce and no proof, as a client sends it first. The "cut
    // short" case sends only its first 12 bytes.
    const QByteArray hello = frame(encodeHello({QByteArray(kNonceBytes, 'n'), {}}));
    struct Case {
        const char* name;
        std::function<void(RawDevice&)> act;
    };
    // The cases go deeper step by step: length prefix, greeting, proof, sealed frames, message
    // order. The prefix is four bytes, highest first: 00000200 announces the 512 bytes that
    // follow, and 01000001 is 16,777,217, one more than 16 MiB.
    const QList<Case> cases{
        {"oversized length",
         [](RawDevice& d) { d.send(QByteArray::fromHex("ffffffff") + QByteArray(64, 'x')); }},
        {"just above the limit",
         [](RawDevice& d) { d.send(QByteArray::fromHex("01000001") + QByteArray(64, 'x')); }},
        {"a large greeting",
         [](RawDevice& d) { d.send(QByteArray::fromHex("00000200") + QByteArray(512, 'x')); }},
        {"zero length", [](RawDevice& d) { d.send(QByteArray::fromHex("00000000")); }},
        {"another greeting", [](RawDevice& d) { d.send(frame(QByteArrayLiteral("HTTP/1.1 GET /"))); }},
        {"cut short", [&](RawDevice& d) { d.send(hello.left(12)); }},
        {"nothing at all", [](RawDevice&) {}},
        {"a proof of the wrong size",
         [&](RawDevice& d) {
             d.send(hello);
             // Waits for the listener's answer, so the next frame is judged as the proof.
             d.receive();
             d.send(frame("short"));
         }},
        {"sealed garbage",
         [&](RawDevice& d) {
             ASSERT_TRUE(d.handshake(key));
             // The handshake was right, so the refusal must come from opening the frame: these 80
             // bytes were never sealed.
             d.send(frame(QByteArray(80, 'g')));
         }},
        {"a replayed frame",
         [&](RawDevice& d) {
             ASSERT_TRUE(d.handshake(key));
             const QByteArray begin = d.sealedBegin();
             d.send(begin);
             ASSERT_TRUE(d.receive().has_value()) << "the listener answers the first one";
             // The same bytes that were just accepted; only their place in the sequence is wrong
             // now.
             d.send(begin);
         }},
        {"frames out of order",
         [&](RawDevice& d) {
             ASSERT_TRUE(d.handshake(key));
             const QByteArray first = d.sealedBegin();
             const QByteArray second = d.sealedBegin();
             // Both frames are sealed correctly, but the listener still expects the first one when
             // the second arrives.
             d.send(second);
             d.send(first);
         }},
        {"a sealed message of no known type",
         [&](RawDevice& d) {
             ASSERT_TRUE(d.handshake(key));
             // Sealed properly, so it opens and fails only when the message is read. The escape
             // ends before the g, which is no hex digit, and the first byte is 0x63.
             d.send(frame(d.channel->seal(QByteArrayLiteral("\x63garbage"))));
         }},
        {"a step out of order",
         [&](RawDevice& d) {
             ASSERT_TRUE(d.handshake(key));
             // A valid message of a known type, sent where the listener expects a Begin.
             Message applied;
             applied.type = MessageType::Applied;
             d.send(frame(d.channel->seal(encodeMessage(applied))));
         }},
    };
    // Each case gets a connection of its own while the listener stays the same, so a case that
    // left it unable to serve would show in the next one.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RawDevice device(server.port());
        test.act(device);
        EXPECT_TRUE(device.closed()) << "the listener keeps a bad connection open";
        EXPECT_TRUE(desktop.dump() == before);
    }
    EXPECT_TRUE(syncPhone(phone).isNull());
    EXPECT_TRUE(desktop.dump() == phone.dump()) << "the vaults differ";
}

// A pair of channels that went through the handshake.
struct ChannelPair {
    // The server proves itself first, over the client's nonce. The client checks that and returns
    // its own proof, which the server then accepts: the order RawDevice::handshake() follows over
    // a socket.
    explicit ChannelPair(const SecureBytes& key)
        : client(QVWiFiSyncChannel::Role::Client, key), server(QVWiFiSyncChannel::Role::Server, key)
    {
        const QByteArray proof = server.serverProof(client.localNonce());
        EXPECT_TRUE(server.acceptClient(client.acceptServer(server.localNonce(), proof)));
    }
    QVWiFiSyncChannel client;
    QVWiFiSyncChannel server;
};

TEST(WiFiSyncChannelTest, OnlyTheNextFrameOfTheOtherSideOpens)
{
    const SecureBytes key = SecureBytes::random(32);
    ChannelPair replayed(key);
    // Both frames are sealed before either is opened, so two would be the valid next frame if the
    // replay had not closed the channel.
    const QByteArray one = replayed.client.seal("one");
    const QByteArray two = replayed.client.seal("two");
    EXPECT_EQ(replayed.server.open(one), QByteArray("one"));
    EXPECT_FALSE(replayed.server.open(one).has_value()) << "a replay";
    EXPECT_FALSE(replayed.server.open(two).has_value()) << "a channel that refused a frame stays closed";

    ChannelPair reordered(key);
    // The sealed frame is dropped, but sealing it moved the client's sequence on, so the server
    // meets the second frame while it waits for the first.
    reordered.client.seal("first");
    EXPECT_FALSE(reordered.server.open(reordered.client.seal("second")).has_value());

    ChannelPair reflected(key);
    EXPECT_FALSE(reflected.client.open(reflected.client.seal("mine")).has_value())
        << "each direction has its own key";

    QVWiFiSyncChannel otherKey(QVWiFiSyncChannel::Role::Client, SecureBytes::random(32));
    QVWiFiSyncChannel listener(QVWiFiSyncChannel::Role::Server, key);
    // acceptServer() returns the client's proof, or an empty array when the server's proof does
    // not fit its key.
    EXPECT_TRUE(
        otherKey.acceptServer(listener.localNonce(), listener.serverProof(otherKey.localNonce())).isEmpty());
    // The length is right, so the refusal rests on the content, and the channel stays shut
    // afterwards.
    EXPECT_FALSE(listener.acceptClient(QByteArray(kProofBytes, '\0')));
    EXPECT_FALSE(listener.isOpen());
}

} // namespace
