#include "platform/linux/ExternalEvents.h"
#include "tests/support/TestSupport.h"

#include "platform/foundation/Paths.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using rr::ExternalEvents;
using Kind = ExternalEvents::Request::Kind;

TEST(ExternalEvents, SecondProcessHandsItsRequestsToTheFirst)
{
    rr::test::TemporaryHome home;
    ExternalEvents primary(QStringLiteral("Rurureru"));
    ASSERT_TRUE(primary.listen());
    QSignalSpy urls(&primary, &ExternalEvents::urlReceived);
    QSignalSpy files(&primary, &ExternalEvents::fileOpenRequested);
    QSignalSpy quits(&primary, &ExternalEvents::quitRequested);

    ExternalEvents second(QStringLiteral("Rurureru"));
    EXPECT_FALSE(second.listen()) << "a second process must not become primary";
    ASSERT_TRUE(
        second.sendToPrimary({{Kind::OpenURL, QStringLiteral("rurureru://magic-link/email?token=abc")},
                              {Kind::OpenFile, QStringLiteral("/tmp/key.synckey")},
                              {Kind::OpenFile, QStringLiteral("relative/path")},
                              {Kind::Quit, {}}}));
    ASSERT_TRUE(rr::test::waitUntil([&] { return quits.count() == 1; }));
    ASSERT_EQ(urls.count(), 1);
    EXPECT_EQ(urls.at(0).at(0).toUrl().query(), QStringLiteral("token=abc"));
    ASSERT_EQ(files.count(), 1) << "relative paths are refused";
    EXPECT_EQ(files.at(0).at(0).toString(), QStringLiteral("/tmp/key.synckey"));
}

TEST(ExternalEvents, StaleSocketOfADeadProcessIsReplaced)
{
    rr::test::TemporaryHome home;
    ExternalEvents next(QStringLiteral("Stale"));
    // A socket file left behind by a process that died: bound, never listened on, never removed.
    ASSERT_TRUE(rr::Paths::ensureDirectory(rr::Paths::runtimeDirectory()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(next.socketPath());
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(next.socketPath()));

    EXPECT_TRUE(next.listen());
    EXPECT_FALSE(ExternalEvents(QStringLiteral("Nobody")).sendToPrimary({{Kind::Activate, {}}}, 200));
}

TEST(ExternalEvents, CommandLineBecomesRequests)
{
    QTemporaryFile keyFile;
    ASSERT_TRUE(keyFile.open());
    const auto requests = ExternalEvents::requestsFromArguments({QStringLiteral("rurureru://x"),
                                                                 keyFile.fileName(), QStringLiteral("--flag"),
                                                                 QStringLiteral("https://not-ours.example")});
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].kind, Kind::OpenURL);
    EXPECT_EQ(requests[1].kind, Kind::OpenFile);
    EXPECT_EQ(ExternalEvents::requestsFromArguments({}).at(0).kind, Kind::Activate);
}
