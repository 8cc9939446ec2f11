// The sync windows' own rules: the information window's status of a remote, and the debug
// log's two ways of showing the log and its find bar.
#include "frameworks/CoreRurureru/QVLogger.h"
#include "sync/QKSyncDebugLogWindowController.h"
#include "sync/QKSyncInfoWindowController.h"
#include "uikit/QKTextFinderBar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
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

// The find bar: Ctrl+F over the log, matches counted and marked, Return and Shift+Return step
// through them and wrap around, Escape closes the bar and not the window; while it is shown
// streamed text does not pull the view away from the match; Clear closes it.
TEST_F(SyncDebugLogTest, TheFindBarStepsThroughMatchesAndKeepsItsPlaceWhileStreaming)
{
    QVLogger& logger = QVLogger::sharedLogger();
    logger.clearLog();
    for (int i = 0; i < 200; ++i)
        logger.addTextToLog(i % 50 == 7 ? QStringLiteral("line %1 Push failed").arg(i)
                                        : QStringLiteral("line %1 ok").arg(i));
    window.close();
    window.window()->show();
    QApplication::setActiveWindow(window.window());
    QKTextFinderBar* bar = window.findBar();
    ASSERT_FALSE(bar->isVisible());

    QTest::keyClick(window.window(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(bar->searchField()->hasFocus());
    QTest::keyClicks(bar->searchField(), QStringLiteral("push FAILED"));
    EXPECT_EQ(bar->numberOfMatches(), 4);
    EXPECT_EQ(bar->matchesLabel()->text(), QStringLiteral("4 matches"));
    EXPECT_EQ(window.logTextView()->extraSelections().size(), 4);
    // The line of the selected match, after the time the log wrote before it.
    const auto selectedLine = [&] {
        return window.logTextView()->textCursor().block().text().section(u' ', 1);
    };
    EXPECT_EQ(selectedLine(), QStringLiteral("line 7 Push failed"));
    EXPECT_EQ(window.logTextView()->textCursor().selectedText(), QStringLiteral("Push failed"));

    QTest::keyClick(bar->searchField(), Qt::Key_Return);
    EXPECT_EQ(selectedLine(), QStringLiteral("line 57 Push failed"));
    QTest::keyClick(bar->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(bar->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(selectedLine(), QStringLiteral("line 157 Push failed")) << "previous wraps to the end";
    bar->nextButton()->click();
    EXPECT_EQ(selectedLine(), QStringLiteral("line 7 Push failed")) << "next wraps to the start";

    // Streamed text lands at the end, but the view stays on the match.
    window.streamRollingLog(true);
    window.logTextView()->setPlainText(logger.getLogContents());
    bar->findNext();
    const int kept = window.logTextView()->verticalScrollBar()->value();
    logger.addTextToLog(QStringLiteral("another Push failed"));
    window._appendRollingLogToTextView();
    EXPECT_EQ(bar->numberOfMatches(), 5);
    EXPECT_EQ(window.logTextView()->verticalScrollBar()->value(), kept);

    QTest::keyClicks(bar->searchField(), QStringLiteral("zzz"));
    EXPECT_EQ(bar->numberOfMatches(), 0);
    EXPECT_EQ(bar->matchesLabel()->text(), QStringLiteral("Not found"));
    EXPECT_FALSE(bar->nextButton()->isEnabled());

    QTest::keyClick(bar->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(window.window()->isVisible()) << "Escape in the find bar closed the window";
    EXPECT_TRUE(window.logTextView()->extraSelections().isEmpty());

    window.activateSearchField();
    EXPECT_TRUE(bar->isVisible());
    window.clearLogText();
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
