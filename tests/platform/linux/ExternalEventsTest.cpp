/*
 * Exercises a channel on which one ExternalEvents object becomes primary through listen() and
 * others of the same name pass it requests through sendToPrimary(). A lock file settles who is
 * primary, a Unix socket carries the requests, and the primary reports them as Qt signals that the
 * tests count. Both ends live in one process, so the blocking sender runs on a worker thread while
 * the test thread's event loop serves the primary. Raw sockets, a bare lock and a lowered
 * descriptor limit play the peers and conditions that a well-behaved second start would not
 * produce.
 */
#include "platform/linux/ExternalEvents.h"
#include "tests/support/TestSupport.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopedValueRollback>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using rr::ExternalEvents;
using Kind = ExternalEvents::Request::Kind;
using Outcome = ExternalEvents::ListenOutcome;

namespace {
// Lets what was sent arrive, to show that nothing more comes of it.
void runEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A second start as another process makes it: blocking, while this thread's event loop serves
// the primary.
bool handOver(const ExternalEvents& second, const QList<ExternalEvents::Request>& requests,
              rr::Error* error = nullptr, int timeoutMs = 5000)
{
    // The launch policy is spelled out because a deferred call would not start until get() and the
    // poll below would never see it ready. Capturing by reference is sound since get() joins the
    // work before this function returns.
    auto sent =
        std::async(std::launch::async, [&] { return second.sendToPrimary(requests, error, timeoutMs); });
    // Waits five seconds longer than the sender's own limit, so with 300 ms the sender reports its
    // timeout long before this gives up at 5300 ms. The zero wait only polls, which leaves the
    // event loop free to answer.
    rr::test::waitUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                        timeoutMs + 5000);
    return sent.get();
}

// A raw client that connects and then says nothing.
int connectSilently(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, because the path is copied without its terminator and the NUL has to come from here.
    // The path must therefore be shorter than sun_path.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    // For a Unix stream socket this succeeds once the connection is queued, before the primary has
    // accepted it. A good descriptor does not yet mean that clientCount() has grown.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and closes it.
    return fd;
}

// Holds the channel's lock as a primary would, without serving anything.
struct LockHolder {
    // An flock belongs to the open file description, not to the process, so this lock conflicts
    // with one the channel takes on the same file even though both are in this process. The folder
    // has to exist first, since O_CREAT makes just the file.
    explicit LockHolder(const ExternalEvents& channel)
    {
        EXPECT_TRUE(rr::Paths::ensurePrivateDirectory(rr::Paths::runtimeDirectory()));
        fd = ::open(QFile::encodeName(channel.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // LOCK_NB turns a lock held elsewhere into a failed expectation instead of a hang.
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the descriptor releases the lock; the lock file stays behind.
    ~LockHolder() { ::close(fd); }
    int fd = -1;
};
} // namespace

TEST(ExternalEvents, SecondProcessHandsItsRequestsToTheFirst)
{
    // Declared before the channels, so it is destroyed after them and their paths outlive them.
    rr::test::TemporaryHome home;
    ExternalEvents primary(QStringLiteral("Rurureru"));
    ASSERT_EQ(primary.listen(), Outcome::Listening);
    // The spies are attached before anything is sent, as a spy does not see earlier signals.
    QSignalSpy urls(&primary, &ExternalEvents::urlReceived);
    QSignalSpy files(&primary, &ExternalEvents::fileOpenRequested);
    QSignalSpy quits(&primary, &ExternalEvents::quitRequested);

    ExternalEvents second(QStringLiteral("Rurureru"));
    EXPECT_EQ(second.listen(), Outcome::AnotherIsPrimary) << "a second process must not become primary";
    EXPECT_TRUE(QFile::exists(primary.socketPath())) << "nor touch the primary's socket";
    rr::Error error;
    EXPECT_TRUE(handOver(second,
                         {{Kind::OpenURL, QStringLiteral("rurureru://magic-link/email?token=abc")},
                          {Kind::OpenFile, QStringLiteral("/tmp/key.synckey")},
                          {Kind::Quit, {}}},
                         &error))
        << error.fullText().toStdString();
    // The quit is last in the list, so its arrival means the URL and the file have been delivered
    // too, and their counts can be checked without waiting.
    ASSERT_TRUE(rr::test::waitUntil([&] { return quits.count() == 1; }));
    ASSERT_EQ(urls.count(), 1);
    EXPECT_EQ(urls.at(0).at(0).toUrl().query(), QStringLiteral("token=abc"));
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.at(0).at(0).toString(), QStringLiteral("/tmp/key.synckey"));

    // What the primary does not take, the second start hears of.
    EXPECT_FALSE(handOver(second, {{Kind::OpenFile, QStringLiteral("relative/path")}}, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The running Rurureru refused a request."));
    runEventsFor(50);
    EXPECT_EQ(files.count(), 1) << "relative paths are refused";
}

TEST(ExternalEvents, StaleSocketOfADeadProcessIsReplaced)
{
    rr::test::TemporaryHome home;
    ExternalEvents next(QStringLiteral("Stale"));
    // A socket file left behind by a process that died: bound, never listened on, never removed.
    ASSERT_TRUE(rr::Paths::ensurePrivateDirectory(rr::Paths::runtimeDirectory()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path comes from the channel itself, so the leftover file sits exactly where listen()
    // wants to bind.
    const QByteArray path = QFile::encodeName(next.socketPath());
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // close() does not unlink a bound socket, so the name is still taken and a plain bind() to it
    // would fail.
    ASSERT_TRUE(QFile::exists(next.socketPath()));

    EXPECT_EQ(next.listen(), Outcome::Listening);
    // The channel sends to itself: the worker thread connects to the socket that this thread
    // serves, which shows that the new socket is live and not merely present as a file.
    EXPECT_TRUE(handOver(next, {{Kind::Activate, {}}}));
}

TEST(ExternalEvents, ASecondStartSaysWhenNoPrimaryAnswered)
{
    rr::test::TemporaryHome home;
    ExternalEvents second(QStringLiteral("Rurureru"));
    // With the lock taken, the channel looks as if it had a primary, while no socket exists to
    // connect to. The 300 ms limit below keeps the wait short.
    LockHolder lock(second);
    rr::Error error;
    // The lock is held but nothing listens.
    EXPECT_FALSE(handOver(second, {{Kind::Activate, {}}}, &error, 300));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The running Rurureru did not answer."));

    // A same-user socket that takes the connection and swallows what is sent.
    QLocalServer impostor;
    // Nothing reads from or replies to the accepted connection, so the sender gets past connecting
    // and runs out of time waiting for an answer.
    ASSERT_TRUE(impostor.listen(second.socketPath()));
    EXPECT_FALSE(handOver(second, {{Kind::OpenFile, QStringLiteral("/tmp/key.synckey")}}, &error, 300));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The running Rurureru did not answer."));
    // The description is the same as in the case above; the failure reason is what tells a silent
    // peer from a missing one.
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("took nothing")));
}

TEST(ExternalEvents, ARuntimeFolderOthersCanReachIsRefusedNotTakenForARunningPrimary)
{
    rr::test::TemporaryHome home;
    // The folder is made ahead of listen(), then opened up with an explicit chmod, because the
    // mode given by mkdir would depend on the umask.
    ASSERT_TRUE(QDir().mkdir(rr::Paths::runtimeDirectory()));
    ::chmod(QFile::encodeName(rr::Paths::runtimeDirectory()).constData(), 0777);
    ExternalEvents channel(QStringLiteral("Rurureru"));
    rr::Error error;
    // Failed has to stay distinct from AnotherIsPrimary, which would tell the caller that there is
    // a running process to hand its requests to.
    EXPECT_EQ(channel.listen(&error), Outcome::Failed);
    EXPECT_TRUE(error.localizedDescription().contains(rr::Paths::runtimeDirectory()));
    EXPECT_FALSE(handOver(channel, {{Kind::Activate, {}}}, &error, 300)) << "nor handed anything";
    EXPECT_FALSE(QFile::exists(channel.socketPath()));
}

TEST(ExternalEvents, RequestsRunOneAtATimeOutsideTheSocketsSlot)
{
    rr::test::TemporaryHome home;
    ExternalEvents primary(QStringLiteral("Rurureru"));
    ASSERT_EQ(primary.listen(), Outcome::Listening);
    ExternalEvents second(QStringLiteral("Rurureru"));
    // A file request runs a nested event loop, as a modal alert does. While the first one is up,
    // its client long gone, the same file is opened fifty times more and a quit arrives.
    QStringList taken;
    // True while a file request's nested loop runs. Both handlers check it on entry, so a request
    // delivered from inside that loop fails the test.
    bool inAlert = false;
    std::future<bool> meanwhile;
    QObject::connect(&primary, &ExternalEvents::fileOpenRequested, [&](const QString& path) {
        taken << path;
        EXPECT_FALSE(inAlert) << "alerts must not stack";
        // Falls back to false when the handler returns, after the nested loop has ended.
        const QScopedValueRollback up(inAlert, true);
        // A default-constructed future is not valid, so the first file request starts the sender
        // and the second does not. In the second, the sender has already finished and the timer
        // ends the loop at its first tick, about 10 ms in.
        if (!meanwhile.valid())
            meanwhile = std::async(std::launch::async, [&] {
                // The &= keeps sending after a failure, while the && below sends the quit only if
                // the fifty were accepted.
                bool all = true;
                for (int i = 0; i < 50; ++i)
                    all &= second.sendToPrimary({{Kind::OpenFile, QStringLiteral("/tmp/two.synckey")}});
                return all && second.sendToPrimary({{Kind::Quit, {}}});
            });
        QEventLoop alert;
        // The future is polled from a timer because the primary answers the worker's sends on this
        // thread. Blocking on the future here would stop those answers and neither side could go
        // on.
        QTimer answered;
        answered.callOnTimeout([&] {
            if (meanwhile.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                alert.quit();
        });
        answered.start(10);
        alert.exec();
    });
    QObject::connect(&primary, &ExternalEvents::quitRequested, [&] {
        EXPECT_FALSE(inAlert) << "a quit waits for the alert";
        taken << QStringLiteral("quit");
    });

    ASSERT_TRUE(handOver(second, {{Kind::OpenFile, QStringLiteral("/tmp/one.synckey")}}));
    // Three entries are expected from 52 requests: the first file, the fifty repeats merged into
    // one, and the quit. The longer limit leaves room for 51 blocking sends during the first
    // alert.
    ASSERT_TRUE(rr::test::waitUntil([&] { return taken.size() == 3; }, 20000))
        << taken.join(' ').toStdString();
    // True means the merged repeats were accepted as far as their sender could tell, not refused.
    EXPECT_TRUE(meanwhile.get());
    EXPECT_EQ(taken, (QStringList{"/tmp/one.synckey", "/tmp/two.synckey", "quit"}))
        << "the same request waiting fifty times is taken once";
}

TEST(ExternalEvents, IdleClientsAreClosedAndCappedAndTheChannelKeepsListening)
{
    rr::test::TemporaryHome home;
    ExternalEvents primary(QStringLiteral("Rurureru"));
    primary.setIdleClientTimeout(300);
    ASSERT_EQ(primary.listen(), Outcome::Listening);
    QSignalSpy activations(&primary, &ExternalEvents::activateRequested);

    QList<int> silent;
    // Twice the cap is opened. Those beyond it still connect, since they wait in the socket's
    // queue until the primary accepts them.
    for (int i = 0; i < 2 * ExternalEvents::kMaximumClients; ++i) {
        const int fd = connectSilently(primary.socketPath());
        ASSERT_GE(fd, 0);
        silent << fd;
    }
    ASSERT_TRUE(
        rr::test::waitUntil([&] { return primary.clientCount() == ExternalEvents::kMaximumClients; }));
    // Gives the primary time to exceed the cap if it were going to, but stays below the 300 ms
    // after which idle clients are closed.
    runEventsFor(100);
    EXPECT_EQ(primary.clientCount(), ExternalEvents::kMaximumClients) << "never more than the cap";

    // A real request still gets through, and the silent ones are closed after the timeout.
    ExternalEvents second(QStringLiteral("Rurureru"));
    rr::Error error;
    // This client queues behind the silent ones, so it is served after about two rounds of idle
    // timeouts, well within the default 5000 ms.
    EXPECT_TRUE(handOver(second, {{Kind::Activate, {}}}, &error)) << error.fullText().toStdString();
    ASSERT_TRUE(rr::test::waitUntil([&] { return activations.count() == 1; }));
    EXPECT_TRUE(rr::test::waitUntil([&] { return primary.clientCount() == 0; }));
    char byte = 0;
    // A read of 0 is end of file, which means the other end closed; an error would give -1. The
    // last descriptor is one of those that first had to wait beyond the cap.
    EXPECT_EQ(::read(silent.last(), &byte, 1), 0) << "closed by the primary";
    for (int fd : silent)
        ::close(fd);
}

TEST(ExternalEvents, RunningOutOfDescriptorsPausesAcceptingAndKeepsTheSocket)
{
    rr::test::TemporaryHome home;
    ExternalEvents primary(QStringLiteral("Rurureru"));
    ASSERT_EQ(primary.listen(), Outcome::Listening);
    // Connected before the limit drops, because the client needs a descriptor of its own. No event
    // loop has run since, so the connection is still waiting to be accepted.
    const int waiting = connectSilently(primary.socketPath());
    ASSERT_GE(waiting, 0);
    // No descriptor left for this process: the next one it would get is past the limit. The
    // limit comes back as soon as the channel says so, so that the sanitizers have theirs.
    rlimit previous = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    QStringList log;
    // The sink refers to locals of this test, so it is removed below before the ASSERT that could
    // return early.
    rr::setLogSink([&](const QString& line) {
        if (line.contains(QStringLiteral("cannot accept")))
            ::setrlimit(RLIMIT_NOFILE, &previous);
        log << line;
    });
    // dup() gives the lowest free number, so after the close this is the number the next
    // descriptor would get.
    const int next = ::dup(0);
    ::close(next);
    rlimit exhausted = previous;
    // The soft limit is one above the highest number allowed. If next is 12, a limit of 12 permits
    // 0 to 11, which are in use, and accepting fails.
    exhausted.rlim_cur = rlim_t(next);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    const bool refused = rr::test::waitUntil([&] { return !log.filter("cannot accept").isEmpty(); });
    ::setrlimit(RLIMIT_NOFILE, &previous);
    rr::setLogSink(nullptr);
    ASSERT_TRUE(refused) << log.join('\n').toStdString();

    EXPECT_TRUE(QFile::exists(primary.socketPath())) << "the socket stays for the next start";
    // The client does not connect again: the primary has to resume accepting by itself once
    // descriptors are available.
    EXPECT_TRUE(rr::test::waitUntil([&] { return primary.clientCount() == 1; }))
        << "the waiting client is taken";
    ExternalEvents second(QStringLiteral("Rurureru"));
    EXPECT_TRUE(handOver(second, {{Kind::Activate, {}}}));
    ::close(waiting);
}

TEST(ExternalEvents, ValuesOverTheLimitAreRefused)
{
    rr::test::TemporaryHome home;
    // The 13-character prefix puts this 13 bytes over the limit. Cut to exactly kMaximumValueBytes
    // it passes below, so the limit itself is still allowed.
    const QString longURL =
        QStringLiteral("rurureru://x?") + QString(ExternalEvents::kMaximumValueBytes, 'a');
    rr::Error error;
    EXPECT_FALSE(ExternalEvents::checkRequests({{Kind::OpenURL, longURL}}, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The address is too long to open."));
    EXPECT_TRUE(
        ExternalEvents::checkRequests({{Kind::OpenURL, longURL.left(ExternalEvents::kMaximumValueBytes)}}));

    ExternalEvents primary(QStringLiteral("Rurureru"));
    ASSERT_EQ(primary.listen(), Outcome::Listening);
    QSignalSpy urls(&primary, &ExternalEvents::urlReceived);
    // A raw client past the check: a line longer than any request is answered "refused" and closed.
    QLocalSocket raw;
    raw.connectToServer(primary.socketPath());
    ASSERT_TRUE(raw.waitForConnected(2000));
    // No newline is sent, so the primary has to refuse on length alone instead of waiting for the
    // line to end.
    raw.write(QByteArray(6 * ExternalEvents::kMaximumValueBytes + 300, 'x'));
    ASSERT_TRUE(rr::test::waitUntil([&] { return raw.canReadLine(); }));
    EXPECT_EQ(raw.readLine(), QByteArray("refused\n"));
    EXPECT_TRUE(rr::test::waitUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(urls.count(), 0);
}

TEST(ExternalEvents, CommandLineBecomesRequests)
{
    QTemporaryFile keyFile;
    // A QTemporaryFile has no file name until it is opened.
    ASSERT_TRUE(keyFile.open());
    const auto requests = ExternalEvents::requestsFromArguments({QStringLiteral("rurureru://x"),
                                                                 keyFile.fileName(), QStringLiteral("--flag"),
                                                                 QStringLiteral("https://not-ours.example")});
    // The flag and the address with a foreign scheme are dropped without an error.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].kind, Kind::OpenURL);
    EXPECT_EQ(requests[1].kind, Kind::OpenFile);
    // An empty command line still yields a request, so a plain second start has something to send.
    EXPECT_EQ(ExternalEvents::requestsFromArguments({}).at(0).kind, Kind::Activate);
}
