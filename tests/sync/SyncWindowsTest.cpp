// The sync windows' own rules: the information window's status of a remote, and the debug
// log's two ways of showing the log.
#include "frameworks/CoreRurureru/QVLogger.h"
#include "sync/QKSyncDebugLogWindowController.h"
#include "sync/QKSyncInfoWindowController.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace rr;

namespace {

TEST(SyncInfoRowTest, StatusCountsTheLocalChangeSetsARemoteHasNotSeen)
{
    struct Case {
        qint64 local;
        qint64 seen;
        const char* status;
    };
    for (const Case& c :
         {Case{5, 5, "Up to date"}, Case{5, 4, "1 local unseen change"}, Case{5, 2, "3 local unseen changes"},
          Case{3, 5, "Up to date"}, Case{0, 0, "Up to date"}}) {
        EXPECT_EQ(SyncInfoRowViewController::statusText(c.local, c.seen), QString::fromUtf8(c.status))
            << c.local << " " << c.seen;
        EXPECT_EQ(SyncInfoRowViewController::isUpToDate(c.local, c.seen),
                  QString::fromUtf8(c.status) == QLatin1String("Up to date"));
    }
}

class SyncDebugLogTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        QVLogger& logger = QVLogger::sharedLogger();
        logger.setLogging(true);
        logger.clearLog();
        logger.addTextToLog(QStringLiteral("stored line"));
        window.window()->show();
    }
    void TearDown() override
    {
        window.close();
        QVLogger::sharedLogger().clearLog();
    }
    QString shown() const { return window.logTextView()->toPlainText(); }

    QKSyncDebugLogWindowController window;
};

TEST_F(SyncDebugLogTest, OpensOnTheStoredLogAndStreamsNewLinesAtTheNextFlushOnly)
{
    EXPECT_TRUE(window.displayingFileLogContents());
    EXPECT_EQ(window.selectedSegment(), 0);
    EXPECT_TRUE(shown().contains(QStringLiteral("stored line")));
    EXPECT_EQ(window.streamingButton()->text(), QStringLiteral("Start Streaming"));

    // Streaming starts from an empty view; what is written waits for the flush.
    window.streamingLogSegmentedControlChanged(1);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(window.streamingButton()->text(), QStringLiteral("Stop Streaming"));
    QVLogger::sharedLogger().addTextToLog(QStringLiteral("live line"));
    EXPECT_TRUE(shown().isEmpty());
    window._appendRollingLogToTextView();
    EXPECT_TRUE(shown().contains(QStringLiteral("live line")));
    EXPECT_FALSE(shown().contains(QStringLiteral("stored line")));

    // Back to the stored log: it is read again, and live text no longer arrives.
    window.streamingLogSegmentedControlChanged(0);
    EXPECT_TRUE(window.displayingFileLogContents());
    EXPECT_TRUE(shown().contains(QStringLiteral("stored line")) &&
                shown().contains(QStringLiteral("live line")));
    EXPECT_EQ(QVLogger::sharedLogger().rollingLogDelegate(), nullptr);
}

TEST_F(SyncDebugLogTest, ClosingStopsCollectingLiveText)
{
    window.streamRollingLog(true);
    EXPECT_EQ(QVLogger::sharedLogger().rollingLogDelegate(), &window);
    window.close();
    EXPECT_EQ(QVLogger::sharedLogger().rollingLogDelegate(), nullptr);
    QVLogger::sharedLogger().addTextToLog(QStringLiteral("after closing"));
    window._appendRollingLogToTextView();
    EXPECT_FALSE(shown().contains(QStringLiteral("after closing")));
}

} // namespace
