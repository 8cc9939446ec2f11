// Each deliverable starts, answers, and stops cleanly.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {
QProcessEnvironment environmentFor(const rr::test::TemporaryHome& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RURURERU_HOME"), home.path());
    if (env.value(QStringLiteral("RR_TEST_DISPLAY")).isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Headless for X11 too: a helper agent here would grab the hot key on the run's shared
        // display while the tests that press keys hold it.
        env.remove(QStringLiteral("DISPLAY"));
    }
    return env;
}

// A client of the socket at path, connected and silent; -1 when it could not connect.
int connectTo(const QByteArray& path, int flags)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The program of this build, started on that home; true once it says it started.
bool startRurureru(QProcess& process, const rr::test::TemporaryHome& home, const QStringList& arguments = {})
{
    process.setProcessEnvironment(environmentFor(home));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(RR_RURURERU), arguments);
    return process.waitForStarted(10000);
}

// Reads the process's standard error into text until it holds the line.
bool waitForLine(QProcess& process, QByteArray& text, const QByteArray& line, int timeoutMs = 30000)
{
    return rr::test::waitUntil(
        [&] {
            text += process.readAllStandardError();
            return text.contains(line);
        },
        timeoutMs);
}

void expectStartsAndStops(const QString& program, const QByteArray& startedLine)
{
    rr::test::TemporaryHome home;
    QProcess process;
    process.setProcessEnvironment(environmentFor(home));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(10000)) << program.toStdString();
    QByteArray stderrText;
    const bool started = rr::test::waitUntil(
        [&] {
            stderrText += process.readAllStandardError();
            return stderrText.contains(startedLine);
        },
        20000);
    ASSERT_TRUE(started) << stderrText.toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}
} // namespace

TEST(Programs, RurureruStartsAndStopsOnTerm)
{
    expectStartsAndStops(QStringLiteral(RR_RURURERU), "Rurureru started");
}

TEST(Programs, HelperAgentRunsHeadlessUntilTold)
{
    expectStartsAndStops(QStringLiteral(RR_HELPER_AGENT), "SKEINHelperAgent started");
}

TEST(Programs, AutoFillHostAnswersEveryJsonLineExactlyOnce)
{
    // No vault is open in a new host: a request that may not show anything needs the user, and
    // lines that are no request get an error answer of their own, in order.
    rr::test::TemporaryHome home;
    QProcess host;
    host.setProcessEnvironment(environmentFor(home));
    host.start(QStringLiteral(RR_AUTOFILL_HOST),
               {QStringLiteral("--json-lines"), QStringLiteral(RR_FETCHLING)});
    ASSERT_TRUE(host.waitForStarted(30000));
    host.write(
        "{\"id\":\"1\",\"type\":\"identityWithoutInterface\",\"identity\":{\"recordIdentifier\":\"K\"}}\n"
        "\n"
        "not json\n"
        "{\"id\":3,\"type\":\"credentialList\",\"services\":[{\"identifier\":\"\"}]}\n");
    host.closeWriteChannel();
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    const QList<QByteArray> lines = host.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
    EXPECT_EQ(lines.at(0), "{\"answer\":\"cancel\",\"code\":100,\"id\":\"1\"}");
    EXPECT_TRUE(lines.at(1).contains("\"answer\":\"error\""));
    EXPECT_TRUE(lines.at(2).contains("\"id\":\"3\"") && lines.at(2).contains("\"answer\":\"error\""));
}

TEST(Programs, AutoFillHostRejectsSomethingThatIsNotAPlugin)
{
    QProcess host;
    host.start(QStringLiteral(RR_AUTOFILL_HOST), {QStringLiteral("/etc/hostname")});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(host.readAllStandardError().contains("cannot load"));
}

TEST(Programs, TenSimultaneousFirstStartsLeaveExactlyOnePrimary)
{
    // The race is narrow: a few rounds, each on a home of its own.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        rr::test::TemporaryHome home;
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < 10; ++i) {
            starts.push_back(std::make_unique<QProcess>());
            starts.back()->setProcessEnvironment(environmentFor(home));
            starts.back()->start(QStringLiteral(RR_RURURERU), {});
        }
        const auto running = [&] {
            return std::count_if(starts.begin(), starts.end(),
                                 [](const auto& p) { return p->state() != QProcess::NotRunning; });
        };
        // Every start but one hands over to the one that holds the lock, and ends with 0.
        EXPECT_TRUE(rr::test::waitUntil([&] { return running() == 1; }, 60000)) << running() << " still run";
        for (const auto& start : starts) {
            if (start->state() != QProcess::NotRunning) {
                start->terminate();
                EXPECT_TRUE(start->waitForFinished(20000));
            } else {
                EXPECT_EQ(start->exitCode(), 0) << start->readAllStandardError().toStdString();
            }
        }
    }
}

TEST(Programs, ASecondStartIsHandedOverWhile1100ClientsSitIdle)
{
    rr::test::TemporaryHome home;
    // The primary with the usual desktop limit of 1,024 descriptors; this process holds more.
    rlimit own = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_GE(own.rlim_max, 4096u);
    rlimit usual = own;
    usual.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    QProcess primary;
    const bool started = startRurureru(primary, home);
    own.rlim_cur = std::max<rlim_t>(own.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_TRUE(started);
    QByteArray log;
    ASSERT_TRUE(waitForLine(primary, log, "Rurureru started")) << log.toStdString();

    // More silent connections than the primary has descriptors.
    const QByteArray socketPath = QFile::encodeName(home.path() + QStringLiteral("/run/Rurureru.socket"));
    std::vector<int> idle;
    for (int i = 0; i < 1100; ++i) {
        const int fd = connectTo(socketPath, 0);
        ASSERT_GE(fd, 0) << "the primary's socket went away after " << i << " clients";
        idle.push_back(fd);
    }

    const QString notes = home.path() + QStringLiteral("/notes.txt");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QProcess second;
    ASSERT_TRUE(startRurureru(second, home, {notes}));
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitForLine(primary, log, "Received open file request: " + QFile::encodeName(notes)))
        << log.toStdString();
    EXPECT_EQ(primary.state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(socketPath))) << "the primary's socket stays";

    for (int fd : idle)
        ::close(fd);
    primary.terminate();
    ASSERT_TRUE(primary.waitForFinished(20000));
    EXPECT_EQ(primary.exitCode(), 0);
}

TEST(Programs, AStartWhileThePrimaryIsBusyWithAFullQueueHandsOverAndNeverTakesItsPlace)
{
    rr::test::TemporaryHome home;
    QProcess primary;
    ASSERT_TRUE(startRurureru(primary, home));
    QByteArray log;
    ASSERT_TRUE(waitForLine(primary, log, "Rurureru started")) << log.toStdString();

    // The primary stops taking connections (stopped, as a busy one that does not come to its
    // event loop) and its listen queue fills up.
    rlimit own = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_EQ(::kill(pid_t(primary.processId()), SIGSTOP), 0);
    const QByteArray socketPath = QFile::encodeName(home.path() + QStringLiteral("/run/Rurureru.socket"));
    std::vector<int> queued;
    for (int fd; (fd = connectTo(socketPath, SOCK_NONBLOCK)) >= 0;)
        queued.push_back(fd);
    ASSERT_FALSE(queued.empty());

    QProcess second;
    ASSERT_TRUE(startRurureru(second, home));
    // It must wait for the primary, not take its socket's place.
    const bool endedWhileStopped = second.waitForFinished(2000);
    ASSERT_EQ(::kill(pid_t(primary.processId()), SIGCONT), 0);
    for (int fd : queued)
        ::close(fd);
    EXPECT_FALSE(endedWhileStopped) << "nothing can have taken the hand-over";
    ASSERT_TRUE(second.waitForFinished(60000)) << "a second primary";
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(primary.state(), QProcess::Running);

    primary.terminate();
    ASSERT_TRUE(primary.waitForFinished(20000));
}
