/*
 * Runs real dialogs through the shared sheet manager, which shows one sheet per window and queues
 * the others until it ends. Sheets begun through the fixture append "name:code" to a list, so a
 * test can check which sheets ended, in what order and with what result. The tests cover the ways
 * a sheet can end: through the manager, by the dialog itself, by ordering out, and by destruction
 * of the sheet or its window.
 */
#include "platform/ui/SheetManager.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using rr::SheetManager;
namespace Response = rr::ModalResponse;

namespace {

class Sheets : public ::testing::Test {
  protected:
    void SetUp() override { window->show(); }
    void TearDown() override { delete window; }

    // A sheet that notes "name:code" when it ends.
    QDialog* begin(const QString& name, QWidget* on = nullptr)
    {
        auto* sheet = new QDialog;
        sheet->setObjectName(name);
        // The completion captures this, so the sheet has to end while the fixture still exists.
        // Without a window given, the sheet goes on the fixture's own window.
        sheets().beginSheet(sheet, on ? on : window.data(), [this, name](int code) {
            ended.append(QStringLiteral("%1:%2").arg(name).arg(code));
        });
        return sheet;
    }
    static SheetManager& sheets() { return SheetManager::shared(); }

    // A QPointer turns null when the widget is destroyed. A test may therefore delete the window
    // itself, and the delete in TearDown then does nothing.
    QPointer<QWidget> window = new QWidget;
    QStringList ended;
};

} // namespace

TEST_F(Sheets, ASecondSheetWaitsUntilTheFirstEnds)
{
    QDialog* first = begin(QStringLiteral("first"));
    QDialog* second = begin(QStringLiteral("second"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_EQ(first->parentWidget(), window);
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(sheets().isQueued(second));
    EXPECT_EQ(sheets().attachedSheet(window), first);

    sheets().endSheet(first, 7);
    EXPECT_EQ(ended, QStringList{QStringLiteral("first:7")});
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(sheets().attachedSheet(window), second);

    // Escape makes QDialog reject itself, which gives result 0, hence "second:0" below.
    QTest::keyClick(second, Qt::Key_Escape); // a sheet ending itself ends through the manager
    EXPECT_EQ(ended, (QStringList{QStringLiteral("first:7"), QStringLiteral("second:0")}));
    EXPECT_EQ(sheets().attachedSheet(window), nullptr);
}

TEST_F(Sheets, ASheetBegunFromACompletionQueuesBehindTheWaitingOnes)
{
    QDialog* first = new QDialog;
    // This completion begins a new sheet while "waiting" is already in the queue. The new one must
    // line up behind it, so the order is first, waiting, fromCompletion.
    sheets().beginSheet(first, window, [this](int) { begin(QStringLiteral("fromCompletion")); });
    QDialog* waiting = begin(QStringLiteral("waiting"));
    first->done(Response::OK);
    EXPECT_EQ(sheets().attachedSheet(window), waiting);
    sheets().endSheet(waiting, Response::OK);
    ASSERT_NE(sheets().attachedSheet(window), nullptr);
    EXPECT_EQ(sheets().attachedSheet(window)->objectName(), QStringLiteral("fromCompletion"));
    sheets().orderOutSheets(window);
}

TEST_F(Sheets, OrderingOutEndsEverySheetWithCancelSheetsOnSheetsFirst)
{
    QDialog* shown = begin(QStringLiteral("shown"));
    begin(QStringLiteral("queued"));
    QDialog* onSheet = begin(QStringLiteral("onSheet"), shown);
    ASSERT_TRUE(onSheet->isVisible());

    QWidget other;
    other.show();
    QDialog* elsewhere = begin(QStringLiteral("elsewhere"), &other);

    // Ends the sheet on top of "shown" before "shown" itself, then the queued one that was never
    // visible. All three report 0, and the sheet on the other window stays open.
    sheets().orderOutSheets(window);
    EXPECT_EQ(ended, (QStringList{QStringLiteral("onSheet:0"), QStringLiteral("shown:0"),
                                  QStringLiteral("queued:0")}));
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(sheets().attachedSheet(window), nullptr);
    EXPECT_TRUE(elsewhere->isVisible());

    // Reaches sheets on every window and passes the given code on, so the one on the other window
    // reports 42 instead of 0.
    sheets().orderOutAllSheets(42);
    EXPECT_EQ(ended.last(), QStringLiteral("elsewhere:42"));
    EXPECT_EQ(sheets().attachedSheet(&other), nullptr);
}

TEST_F(Sheets, ADestroyedSheetStillCompletesAndTheNextOneOpens)
{
    QDialog* doomed = begin(QStringLiteral("doomed"));
    QDialog* next = begin(QStringLiteral("next"));
    // The completion has already run when delete returns, with code 0 as for a cancel. The next
    // sheet is waited for, because its opening may need a turn of the event loop.
    delete doomed;
    EXPECT_EQ(ended, QStringList{QStringLiteral("doomed:0")});
    ASSERT_TRUE(rr::test::waitUntil([&] { return next->isVisible(); }));

    begin(QStringLiteral("queued"));
    delete window; // every sheet of a closing window completes
    EXPECT_EQ(ended, (QStringList{QStringLiteral("doomed:0"), QStringLiteral("next:0"),
                                  QStringLiteral("queued:0")}));
}

TEST_F(Sheets, EndingAnUnknownOrFinishedSheetDoesNothing)
{
    QDialog stray;
    sheets().endSheet(&stray, 1);
    QDialog* sheet = begin(QStringLiteral("once"));
    sheets().endSheet(sheet, 1);
    // The second end finds the sheet already finished, so its completion doesn't run again and
    // "once:1" stays the only entry.
    sheets().endSheet(sheet, 2);
    // The sheet is used again here, so ending it must not have destroyed it. An empty completion
    // is accepted, and the end with 3 adds nothing to the list.
    sheets().beginSheet(sheet, window, {}); // begun again after it ended: a fresh run
    EXPECT_EQ(sheets().attachedSheet(window), sheet);
    sheets().endSheet(sheet, 3);
    EXPECT_EQ(ended, QStringList{QStringLiteral("once:1")});
}

TEST_F(Sheets, WithoutAWindowASheetIsApplicationModalAndStillCompletes)
{
    QDialog lonely;
    int answer = -1;
    // The completion refers to a local variable, so the sheet has to end before this function
    // returns.
    sheets().beginSheet(&lonely, nullptr, [&](int code) { answer = code; });
    EXPECT_TRUE(lonely.isVisible());
    EXPECT_EQ(lonely.windowModality(), Qt::ApplicationModal);
    lonely.done(Response::OK);
    EXPECT_EQ(answer, Response::OK);
}
