/*
 * Checks the shared logger: the lines it keeps in memory, the delegate that sees new text, and the
 * error logs it saves as files. One logger serves all tests, so the fixture empties it and
 * switches logging on before each. A manual clock stands still, which makes time stamps
 * predictable and lets two saves fall on the same instant.
 */
#include "frameworks/CoreRurureru/QVLogger.h"

#include "platform/foundation/Clock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace rr;

namespace {
// Appends what it receives, so text that should have been dropped would show at the end.
struct Collector : QVRollingLogDelegate {
    void appendTextToRollingLog(const QString& text) override { received += text; }
    QString received;
};

class QVLoggerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Clock::install(m_clock);
        logger().clearLog();
        logger().setLogging(true);
    }
    void TearDown() override
    {
        logger().clearLog();
        // The clock is global as well and must not stay installed after the test.
        Clock::install(nullptr);
    }
    static QVLogger& logger() { return QVLogger::sharedLogger(); }
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
};
} // namespace

TEST_F(QVLoggerTest, LinesCarryTheirTimeAndAreBounded)
{
    logger().addTextToLog(QStringLiteral("Starting timer for end session polling with interval: 10"));
    // Can be read after the line was logged because the manual clock has not moved.
    const QString expectedTime = m_clock->now().toLocalTime().toString(Qt::ISODateWithMs);
    EXPECT_EQ(logger().getLogContents(),
              expectedTime + QStringLiteral(" Starting timer for end session polling with interval: 10\n"));

    // With the line above, this logs 11 more lines than fit. That line and the numbers 0 to 9 drop
    // out, leaving 10 up to the maximum plus 9.
    for (int i = 0; i < QVLogger::kMaximumLines + 10; ++i)
        logger().addTextToLog(QString::number(i));
    const QStringList lines = logger().lines();
    ASSERT_EQ(lines.size(), QVLogger::kMaximumLines);
    EXPECT_TRUE(lines.last().endsWith(QString::number(QVLogger::kMaximumLines + 9)));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" 10"))) << "the oldest lines go first";

    logger().clearLog();
    EXPECT_TRUE(logger().getLogContents().isEmpty());
}

TEST_F(QVLoggerTest, LoggingOffDropsLinesAndDelegateSeesNewText)
{
    Collector collector;
    logger().setRollingLogDelegate(&collector);
    logger().addTextToLog(QStringLiteral("one"));
    logger().setLogging(false);
    logger().addTextToLog(QStringLiteral("dropped"));
    logger().setLogging(true);
    EXPECT_TRUE(collector.received.endsWith(QStringLiteral(" one\n")));
    EXPECT_FALSE(logger().getLogContents().contains(QStringLiteral("dropped")));
    {
        // Replaces the first collector and is destroyed at the end of the block while still set.
        // The logger has to drop its pointer by then, or the next logged line would call a dead
        // object.
        Collector shortLived;
        logger().setRollingLogDelegate(&shortLived);
    }
    EXPECT_EQ(logger().rollingLogDelegate(), nullptr) << "a destroyed delegate is forgotten";
    logger().addTextToLog(QStringLiteral("after"));
}

TEST_F(QVLoggerTest, ErrorLogsAreSavedListedAndDeletedByOwnNamesOnly)
{
    // Made before any error log is touched, so the files land in a temporary home.
    test::TemporaryHome home;
    EXPECT_FALSE(logger().doErrorLogsExist());
    logger().addTextToLog(QStringLiteral("Sync error = upload refused"));
    const QString first = logger().saveErrorLog();
    const QString second = logger().saveErrorLog();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, second) << "two saves at the same instant get distinct files";
    // Newest first: the second save leads although both carry the same time.
    EXPECT_EQ(logger().errorLogFileNames(), (QStringList{second, first}));
    EXPECT_TRUE(logger().fileContentsOfErrorLogFile(first).contains(QStringLiteral("upload refused")));
    EXPECT_NE(logger().localizedDateDisplayForErrorLogFilename(first), first);

    // A name that is not one of ours never reaches the file system.
    const QString outside = home.path() + QStringLiteral("/keep.txt");
    QFile keep(outside);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // A name with a path in it is refused by both calls: deleting returns false and reading gives
    // empty text.
    EXPECT_FALSE(logger().deleteErrorLogWithFilename(QStringLiteral("../../keep.txt")));
    EXPECT_TRUE(logger().fileContentsOfErrorLogFile(QStringLiteral("../../keep.txt")).isEmpty());
    EXPECT_TRUE(QFile::exists(outside));

    // Deleting one log must leave the other listed.
    EXPECT_TRUE(logger().deleteErrorLogWithFilename(first));
    EXPECT_EQ(logger().errorLogFileNames(), QStringList{second});
    logger().deleteAllErrorLogs();
    EXPECT_FALSE(logger().doErrorLogsExist());
}
