/*
 * Checks what the main window does around long-running work and on being minimised: blocking
 * operations that freeze its views and pause auto-lock, the progress sheet, the banner above the
 * content, and the cover over the content. The fixture unlocks the window and stands in for the
 * application's lock control, so tests can count timer stops and starts and set the locked flag.
 * Blocking operations are counted: the first start freezes the window and the end that matches it
 * thaws it. The sheet and the cover are made once and reused, while a dismissed banner is deleted.
 */
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "mainwindow/QKTitleBarAccessoryViewController.h"
#include "platform/ui/SheetManager.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "uikit/QKColor.h"
#include "uikit/QKSpinner.h"

#include "uikit/QKTableView.h"
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace rr::test {
namespace {

// The main window, unlocked, with the application's auto-lock timer and lock flag played here.
class MainWindowMechanisms : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // In place before the login, so the counters have seen every stop and start since the
        // window was unlocked. The tests compare them with exact numbers.
        controller().setApplicationLockControl(&lockControl);
        window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
        ASSERT_FALSE(controller().isShowingLoginView());
    }

    void TearDown() override { controller().setApplicationLockControl(nullptr); }

    EditWindowController& controller() { return *window.controller; }
    QMainWindow* mainWindow() { return static_cast<QMainWindow*>(controller().window()); }
    QDialog* shownSheet() { return SheetManager::shared().attachedSheet(mainWindow()); }

    // Declared before window and so destroyed after it; the controller reports to this object.
    FakeLockControl lockControl;
    MainWindowUnderTest window;
};

TEST_F(MainWindowMechanisms, NestedBlockingOperationsFreezeTheWindowUntilTheLastEnds)
{
    QKTableView* entries = controller().entriesView();
    entries->setFocus();
    ASSERT_EQ(mainWindow()->focusWidget(), entries);
    // Disabled for a reason of its own before the operation (the search field belongs to the
    // toolbar, whose validation decides for it).
    auto* disabledBefore = new QLineEdit(controller().contentView());
    disabledBefore->setEnabled(false);

    controller()._startedBlockingOperation();
    EXPECT_TRUE(controller().blockingOperationInProgress());
    EXPECT_EQ(lockControl.timerStops, 1);
    EXPECT_FALSE(entries->isEnabled());
    // Qt moves the focus away from a widget that gets disabled, so the controller has to remember
    // where it was to restore it at the end.
    EXPECT_NE(mainWindow()->focusWidget(), entries);
    ASSERT_NE(controller().largeOperationProgressBar(), nullptr);
    EXPECT_TRUE(controller().largeOperationProgressBar()->isAnimating());

    // A nested pair takes the depth from 1 to 2 and back to 1. Only the outermost start and end
    // touch the timer and the views, so both counters stay as they were.
    controller()._startedBlockingOperation();
    controller()._finishedBlockingOperation();
    EXPECT_TRUE(controller().blockingOperationInProgress()) << "an inner end must not thaw the window";
    EXPECT_FALSE(entries->isEnabled());
    EXPECT_EQ(lockControl.timerStops, 1);
    EXPECT_EQ(lockControl.timerStarts, 0) << "auto-lock must stay paused while the outer operation runs";

    controller()._finishedBlockingOperation();
    EXPECT_FALSE(controller().blockingOperationInProgress());
    EXPECT_TRUE(entries->isEnabled());
    // Thawing enables only what the operation had disabled. Enabling every view would switch on
    // one that was off for its own reasons.
    EXPECT_FALSE(disabledBefore->isEnabled());
    EXPECT_EQ(mainWindow()->focusWidget(), entries);
    EXPECT_FALSE(controller().largeOperationProgressBar()->isAnimating());
    EXPECT_EQ(lockControl.timerStarts, 1);

    // A stray end only restarts the timer.
    controller()._finishedBlockingOperation();
    // An end without a start must not push the depth below zero, or the next operation would not
    // count as the first one. The timer is still restarted, which makes two starts against one
    // stop.
    EXPECT_FALSE(controller().blockingOperationInProgress());
    EXPECT_TRUE(entries->isEnabled());
    EXPECT_EQ(lockControl.timerStarts, 2);
    EXPECT_EQ(lockControl.timerStops, 1);
}

TEST_F(MainWindowMechanisms, FocusIsNotGivenBackToAViewThatLeftTheWindow)
{
    auto* field = new QLineEdit(controller().contentView());
    field->show();
    field->setFocus();
    ASSERT_EQ(mainWindow()->focusWidget(), field);

    controller()._startedBlockingOperation();
    // The field had the focus when the operation began and is still alive, but it no longer
    // belongs to this window. Giving it the focus back would be wrong, so the end has to check for
    // that.
    field->setParent(nullptr);
    controller()._finishedBlockingOperation();

    EXPECT_FALSE(field->hasFocus());
    EXPECT_NE(mainWindow()->focusWidget(), field);
    // Without a parent nothing else owns the field, so the test deletes it.
    delete field;

    // Nor one that was deleted meanwhile.
    auto* gone = new QLineEdit(controller().contentView());
    gone->show();
    gone->setFocus();
    controller()._startedBlockingOperation();
    // Here the remembered view no longer exists when the operation ends. The end must notice this
    // and not touch it, yet still close the operation.
    delete gone;
    controller()._finishedBlockingOperation();
    EXPECT_FALSE(controller().blockingOperationInProgress());
}

TEST_F(MainWindowMechanisms, AScopedBlockingOperationEndsOnEveryPath)
{
    try {
        // The constructor starts the operation and the destructor ends it, so unwinding from the
        // exception is enough to thaw the window.
        EditWindowController::BlockingOperation operation(controller());
        throw std::runtime_error("the save failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(controller().blockingOperationInProgress());
    EXPECT_EQ(lockControl.timerStarts, 1);

    // Carried into work that finishes later, it ends once, when the last holder lets go.
    auto carried = std::make_shared<EditWindowController::BlockingOperation>(controller());
    std::function<void()> later = [carried] {};
    carried.reset();
    EXPECT_TRUE(controller().blockingOperationInProgress());
    later = nullptr;
    EXPECT_FALSE(controller().blockingOperationInProgress());
    EXPECT_EQ(lockControl.timerStarts, 2);
}

TEST_F(MainWindowMechanisms, FinishedProgressSheetWaitsForOKAndReturnPressesIt)
{
    controller().showProgressSheetWithMessage("Exporting…");
    QDialog* sheet = controller().progressSheet();
    ASSERT_EQ(shownSheet(), sheet);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy animation and no
    // percentage.
    EXPECT_EQ(controller().progressIndicator()->maximum(), 0) << "busy, without a known end";
    EXPECT_EQ(controller().progressMessage()->text(), "Exporting…");
    EXPECT_FALSE(controller().progressButtonOK()->isVisible());
    EXPECT_FALSE(controller().progressButtonOK()->isEnabled());

    controller().updateProgressSheetWithMessage("Exporting attachments…");
    EXPECT_EQ(controller().progressMessage()->text(), "Exporting attachments…");
    // Return and Escape would normally accept or reject a QDialog. Both must be swallowed while
    // the work runs, or the sheet would vanish before its result is shown.
    QTest::keyClick(sheet, Qt::Key_Return);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(shownSheet(), sheet) << "nothing closes the sheet while the work runs";

    controller().finishProgressSheetWithMessage("Export complete");
    EXPECT_EQ(controller().progressIndicator()->maximum(), 100);
    EXPECT_EQ(controller().progressIndicator()->value(), 100);
    EXPECT_EQ(controller().progressMessage()->text(), "Export complete");
    EXPECT_TRUE(controller().progressButtonOK()->isVisible());
    EXPECT_TRUE(controller().progressButtonOK()->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(shownSheet(), sheet) << "once finished, only OK closes it";

    // The same key that did nothing before now presses OK, since finishing made the button visible
    // and enabled.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(shownSheet(), nullptr);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(MainWindowMechanisms, ProgressSheetIsOneSheetShownAgainAndDismissedOnlyWhenUp)
{
    // Dismissing when no sheet was ever shown must do nothing; the end of the test repeats this
    // with a sheet that is already closed.
    controller().dismissProgressSheet();
    EXPECT_EQ(shownSheet(), nullptr);

    controller().showProgressSheetWithMessage("Exporting…");
    controller().finishProgressSheetWithMessage("Export complete");
    controller().progressButtonOK()->click();
    ASSERT_EQ(shownSheet(), nullptr);

    // Reused: the earlier OK is gone again and the bar is busy.
    controller().showProgressSheetWithMessage("Removing old backups…");
    // Showing the sheet again has to undo what finishing did, or the new task would start with a
    // full bar and an OK button that closes it.
    QDialog* sheet = shownSheet();
    ASSERT_EQ(sheet, controller().progressSheet());
    EXPECT_FALSE(controller().progressButtonOK()->isVisible());
    EXPECT_EQ(controller().progressIndicator()->maximum(), 0);

    // A second show while it is up is the same sheet, not a second one waiting behind it.
    controller().showProgressSheetWithMessage("Exporting…");
    EXPECT_EQ(shownSheet(), sheet);
    EXPECT_EQ(controller().progressMessage()->text(), "Exporting…");
    // The sheet manager can hold a sheet back until the current one closes. If this one were
    // queued behind itself, it would come up again after being dismissed.
    EXPECT_FALSE(SheetManager::shared().isQueued(sheet));

    controller().dismissProgressSheet();
    EXPECT_EQ(shownSheet(), nullptr);
    EXPECT_FALSE(sheet->isVisible());
    controller().dismissProgressSheet();
    EXPECT_EQ(shownSheet(), nullptr);
}

TEST_F(MainWindowMechanisms, GettingStartedBannerOpensTheTutorialsAndGoesOnDismiss)
{
    // Made before the button is clicked, because the opened address is read back from it
    // afterwards.
    WorkspaceRecorder opened;
    controller()._presentGettingStartedLinkTitleBarAccessory();
    QKTitleBarAccessoryViewController* banner = controller().titleBarAccessoryViewController();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->type(), QKTitleBarAccessoryViewController::GettingStartedBanner);
    EXPECT_EQ(banner->titleBarLabel()->text(), "New to Rurureru? Getting started tutorials are available.");
    const QList<QPushButton*> buttons = banner->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Show Tutorials");
    EXPECT_EQ(buttons[1]->text(), "Dismiss");
    for (QPushButton* button : buttons)
        EXPECT_EQ(button->parentWidget(), banner->buttonStackView());

    // Under the title area, above the content, across the window's width.
    QPointer<QWidget> view = banner->view();
    QWidget* host = mainWindow()->centralWidget();
    EXPECT_EQ(host->layout()->indexOf(view), 0);
    // The banner doesn't have its final size at once, so the test waits for a height and for the
    // full width.
    ASSERT_TRUE(waitUntil([&] { return view->height() > 0 && view->width() == host->width(); }));

    controller()._presentGettingStartedLinkTitleBarAccessory();
    EXPECT_EQ(controller().titleBarAccessoryViewController(), banner) << "one banner at a time";

    buttons[0]->click();
    ASSERT_EQ(opened.opened().size(), 1);
    // Compared through the same key lookup the application uses, so the address itself isn't
    // repeated here.
    EXPECT_EQ(opened.opened().front(),
              QVBundledURLHandler::sharedHandler().URLforKey("QKGettingStartedURLKey"));

    buttons[1]->click();
    EXPECT_EQ(controller().titleBarAccessoryViewController(), nullptr);
    // The controller lets go of the banner immediately, but the view may be deleted later, so this
    // is waited for.
    EXPECT_TRUE(waitUntil([&] { return view.isNull(); }));
}

TEST_F(MainWindowMechanisms, GettingStartedBannerLeavesABannerOfAnotherTypeAlone)
{
    // Occupies the single banner place with another type. Presenting the tutorials banner must not
    // replace it, and dismissing that banner must not remove this one.
    auto* cloud = QKTitleBarAccessoryViewController::titleBarWithLabelText(
        "Sign in to the cloud", QKTitleBarAccessoryViewController::CloudSignInBanner,
        {new QPushButton("Sign In")});
    ASSERT_TRUE(controller().banner().present(cloud));

    controller()._presentGettingStartedLinkTitleBarAccessory();
    EXPECT_EQ(controller().titleBarAccessoryViewController(), cloud);
    controller()._dismissGettingStartedBanner();
    EXPECT_EQ(controller().titleBarAccessoryViewController(), cloud);
    EXPECT_FALSE(cloud->isHidden());

    controller().banner().dismissOfType(QKTitleBarAccessoryViewController::CloudSignInBanner);
    EXPECT_EQ(controller().titleBarAccessoryViewController(), nullptr);
    // With the place free again the same call succeeds, so the earlier refusal was due to the
    // other banner alone.
    controller()._presentGettingStartedLinkTitleBarAccessory();
    EXPECT_EQ(controller().titleBarAccessoryViewController()->type(),
              QKTitleBarAccessoryViewController::GettingStartedBanner);
}

TEST(TitleBarAccessoryView, FollowsLightOrDarkOfItsPalette)
{
    struct Case {
        QColor window;
        QKTitleBarAccessoryView::Appearance expected;
    };
    for (const Case& c : {Case{QColor("#F2F2F2"), QKTitleBarAccessoryView::Appearance::Light},
                          Case{QColor("#1E1E1E"), QKTitleBarAccessoryView::Appearance::Dark}}) {
        QKTitleBarAccessoryView view;
        QPalette palette = view.palette();
        palette.setColor(QPalette::Window, c.window);
        // The window greys have a lightness of 242 and 30, so the first case gets black text and
        // the second white, as in a real light or dark palette.
        palette.setColor(QPalette::WindowText, c.window.lightness() > 128 ? Qt::black : Qt::white);
        view.setPalette(palette);
        EXPECT_EQ(view.effectiveAppearance(), c.expected) << c.window.name().toStdString();
    }
}

TEST_F(MainWindowMechanisms, MinimisingCoversTheContentOnlyWhileUnlocked)
{
    lockControl.locked = true;
    mainWindow()->showMinimized();
    // While locked there is nothing to hide, and the cover isn't even created.
    EXPECT_EQ(controller().blockerView(), nullptr);
    mainWindow()->showNormal();

    lockControl.locked = false;
    mainWindow()->showMinimized();
    QWidget* cover = controller().blockerView();
    ASSERT_NE(cover, nullptr);
    QWidget* content = mainWindow()->centralWidget();
    EXPECT_EQ(cover->parentWidget(), content);
    EXPECT_FALSE(cover->isHidden());
    EXPECT_EQ(cover->geometry(), content->rect());
    // Qt keeps children in stacking order, so the last direct child is the one drawn on top. A
    // cover further down would leave content visible.
    EXPECT_EQ(content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).last(), cover)
        << "laid over everything else";
    EXPECT_EQ(cover->palette().color(QPalette::Window), QKColor::named("rurureruBlueColor").resolve(content));

    mainWindow()->showNormal();
    EXPECT_TRUE(cover->isHidden());

    mainWindow()->showMinimized();
    EXPECT_EQ(controller().blockerView(), cover) << "made once, kept for the next time";
    EXPECT_FALSE(cover->isHidden());
    mainWindow()->showNormal();
    EXPECT_TRUE(cover->isHidden());
}

// The sheet is a window of its own: it is drawn onto the main window's picture where it opens.
TEST_F(MainWindowMechanisms, ScreenshotsOfTheProgressSheetAndTheBanner)
{
    const QString folder = artifactDirectory() + QStringLiteral("/mainwindow");
    ASSERT_TRUE(QDir().mkpath(folder));
    controller().selectCategory(EditWindowController::kFirstCategoryRow);

    controller().showProgressSheetWithMessage("Exporting 2 entries…");
    controller().finishProgressSheetWithMessage("Export complete. 2 entries were exported.");
    QDialog* sheet = controller().progressSheet();
    // The condition is never true, so this waits out the whole limit and gives pending events time
    // to lay out and paint.
    waitUntil([] { return false; }, 100);
    QPixmap picture = mainWindow()->grab();
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&picture);
        const QPixmap drawnSheet = sheet->grab();
        // Centred at the top edge: a sheet 400 wide on a picture 1000 wide starts at x = 300.
        const QRect frame((picture.width() - drawnSheet.width()) / 2, 0, drawnSheet.width(),
                          drawnSheet.height());
        painter.drawPixmap(frame.topLeft(), drawnSheet);
        painter.setPen(Qt::gray);
        // drawRect paints one pixel beyond the rectangle's width and height, so the size is
        // adjusted to keep the right and bottom lines on the sheet's last pixels. The top line
        // moves to y = -1, outside the picture, so the sheet seems to hang from the edge.
        painter.drawRect(frame.adjusted(0, -1, -1, -1));
    }
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/progress-sheet.png")));
    controller().dismissProgressSheet();

    controller()._presentGettingStartedLinkTitleBarAccessory();
    QWidget* banner = controller().titleBarAccessoryViewController()->view();
    // While the banner opens its height is limited; the limit returning to Qt's maximum means that
    // it is fully open and can be pictured.
    ASSERT_TRUE(waitUntil([&] { return banner->maximumHeight() == QWIDGETSIZE_MAX; }));
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(mainWindow()->grab().save(folder + QStringLiteral("/getting-started-banner.png")));
}

} // namespace
} // namespace rr::test
