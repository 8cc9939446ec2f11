/*
 * Drives the alert and popover classes as a user would, with real windows, clicks and key presses,
 * and checks what they show, run and leave behind. The help tests share one process-wide delegate,
 * so HelpFixture resets its key, replaces its URL opener and captures log lines around each test.
 * The alert view controller tests pair buttons with ActionTarget, whose slots are reached by name
 * and which notes whether the window was still visible when an action ran. Those actions arrive
 * after the click, so the tests have to let events run before they look at the results. The
 * popover tests recompute the expected text size with font metrics and compare it with the size
 * the controller asks for.
 */
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AlertScript.h"
#include "tests/support/TestSupport.h"
#include "tests/uikit/KitTestSupport.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKAlertButton.h"
#include "uikit/QKAlertHelpDelegate.h"
#include "uikit/QKAlertViewController.h"
#include "uikit/QKAlertWindow.h"
#include "uikit/QKColor.h"
#include "uikit/QKPopover.h"
#include "uikit/QKPopoverViewController.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace rr;

namespace {

// The help-link table as the delegate sees it: the keys it was asked to open.
class HelpFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The delegate outlives a single test, so a key left by an earlier one would make the
        // missing-key case below count as handled.
        QKAlertHelpDelegate::sharedDelegate().setHelpURLKey({});
        // The opener captures this and only notes the key, so no page is really opened. It must
        // not outlive the fixture.
        QKAlertHelpDelegate::sharedDelegate().setURLOpener(
            [this](const QString& key) { opened.append(key); });
        setLogSink([this](const QString& line) { logged.append(line); });
    }
    void TearDown() override
    {
        // Both callbacks hold this. They are taken out here, while opened and logged still exist,
        // because the shared delegate and the log would otherwise keep calling into a destroyed
        // fixture.
        setLogSink(nullptr);
        QKAlertHelpDelegate::sharedDelegate().setURLOpener(nullptr);
    }

    QStringList opened;
    QStringList logged;
};

// Records what ran, and whether the alert window was still up at that moment.
class ActionTarget : public QObject {
    Q_OBJECT
  public:
    // Not owned. It may stay null, in which case record() notes false.
    QWidget* watched = nullptr;
    QStringList ran;
    // Runs parallel to ran: entry i tells whether the watched window was visible when ran[i] was
    // called.
    QList<bool> windowVisible;

  public slots:
    // The tests pass these slot names as strings, so renaming one breaks its button without a
    // compile error.
    void joinBeta() { record("joinBeta"); }
    void joinMailingList() { record("joinMailingList"); }
    void cancel() { record("cancel"); }

  private:
    void record(const QString& name)
    {
        ran.append(name);
        windowVisible.append(watched && watched->isVisible());
    }
};

} // namespace

TEST_F(HelpFixture, EachAlertOpensItsOwnHelpPage)
{
    // Both alerts are alive at once while the delegate has a single shared key. That is what makes
    // the click order below meaningful.
    std::unique_ptr<Alert> first = alertWithHelpURLKey("QKRemoveOldBackupsHelpURLKey");
    std::unique_ptr<Alert> second = alertWithHelpURLKey("QKGettingStartedURLKey");
    for (Alert* alert : {first.get(), second.get()}) {
        EXPECT_TRUE(alert->showsHelp());
        EXPECT_EQ(alert->delegate(), &QKAlertHelpDelegate::sharedDelegate());
        EXPECT_TRUE(alert->messageText().isEmpty());
    }
    // The shared key holds the value of the alert made last, so the first alert can open its own
    // page only if it keeps its key apart from the delegate's.
    EXPECT_EQ(QKAlertHelpDelegate::sharedDelegate().helpURLKey(), "QKGettingStartedURLKey");

    // First, second, then first again: the third click shows that neither an earlier use nor the
    // other alert's click changed the first alert's key.
    first->helpButton()->click();
    second->helpButton()->click();
    first->helpButton()->click();
    EXPECT_EQ(opened, QStringList({"QKRemoveOldBackupsHelpURLKey", "QKGettingStartedURLKey",
                                   "QKRemoveOldBackupsHelpURLKey"}))
        << "the key is not cleared after use, and a later alert does not take over an earlier one";
}

TEST_F(HelpFixture, AnAlertOfItsOwnUsesTheSharedKey)
{
    Alert alert;
    alert.setShowsHelp(true);
    // This alert was not made with a key, so the delegate has to fall back on the shared one. The
    // handler is then called directly instead of through the help button.
    QKAlertHelpDelegate::sharedDelegate().setHelpURLKey("QVSyncHelpURLKey");
    alert.setDelegate(&QKAlertHelpDelegate::sharedDelegate());
    EXPECT_TRUE(QKAlertHelpDelegate::sharedDelegate().alertShowHelp(alert));
    EXPECT_EQ(opened, QStringList({"QVSyncHelpURLKey"}));
}

TEST_F(HelpFixture, HelpWithoutAKeyOrATableIsNotHandled)
{
    Alert alert;
    // SetUp() cleared the shared key and this alert has none, so the request is refused and the
    // reason goes to the log sink.
    EXPECT_FALSE(QKAlertHelpDelegate::sharedDelegate().alertShowHelp(alert));
    EXPECT_TRUE(
        logged.contains("Error: unable to show help for the current alert dialog, missing helpURLKey"));

    // Now the key is present but there is nothing to open it with. That must also give false, so
    // the caller can tell that no help appeared.
    QKAlertHelpDelegate::sharedDelegate().setURLOpener(nullptr);
    std::unique_ptr<Alert> keyed = alertWithHelpURLKey("QKGettingStartedURLKey");
    EXPECT_FALSE(QKAlertHelpDelegate::sharedDelegate().alertShowHelp(*keyed));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HelpFixture, ErrorAlertShowsTheFailureReasonNotTheRecoverySuggestion)
{
    // The error carries both a failure reason and a recovery suggestion, so the informative text
    // shows which of the two was picked.
    const Error error("RurureruDatabase", 11, "The database could not be opened.", "The file is damaged.",
                      {{Alert::RecoverySuggestionKey, "Try restoring a backup."}});
    std::unique_ptr<Alert> alert = alertWithError(error, "QKDatabaseRecoveryHelpURLKey");
    EXPECT_EQ(alert->messageText(), "The database could not be opened.");
    EXPECT_EQ(alert->informativeText(), "The file is damaged.");
    EXPECT_TRUE(alert->showsHelp());
    alert->helpButton()->click();
    EXPECT_EQ(opened, QStringList({"QKDatabaseRecoveryHelpURLKey"}));

    // With an empty reason the suggestion must not step in: the informative text stays empty.
    const Error noReason("RurureruDatabase", 12, "Nothing to say.", {},
                         {{Alert::RecoverySuggestionKey, "A suggestion."}});
    EXPECT_TRUE(alertWithError(noReason, "key")->informativeText().isEmpty());

    // Through the platform's test script, as callers run it.
    AlertScript script({ModalResponse::FirstButton});
    // The script supplies the response, so runModal() returns without anyone pressing a button.
    // What would have been on screen is read back from shown().
    EXPECT_EQ(alertWithError(error, "QKDatabaseRecoveryHelpURLKey")->runModal(), ModalResponse::FirstButton);
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].helpAnchor, "QKDatabaseRecoveryHelpURLKey");
    EXPECT_TRUE(script.shown()[0].showsHelp);
}

TEST(QKAlertViewController, WithoutButtonsItOffersDismissWhichCloses)
{
    QKAlertViewController alert;
    alert.alertTitle()->setText("Beta updates");
    alert.addMessageParagraph("Beta versions may be unstable.");
    alert.presentAsModalWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert.window()));
    ASSERT_EQ(alert.buttons().size(), 1);
    EXPECT_EQ(alert.buttons()[0]->text(), "Dismiss");
    // Keyboard focus needs an active window, which a test desktop may not grant. An inactive
    // window therefore passes as well.
    EXPECT_TRUE(
        test::waitUntil([&] { return alert.buttons()[0]->hasFocus() || !alert.window()->isActiveWindow(); }));

    // QPointer turns null when the widget is destroyed, so it can tell a closed window from a
    // deleted one without touching freed memory.
    QPointer<QWidget> guard(alert.window());
    alert.buttons()[0]->click();
    EXPECT_FALSE(alert.window()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard) << "closed, not deleted";

    // Presenting again reuses the same window and buttons. A second Dismiss would make the size 2.
    alert.presentAsModalWindow();
    EXPECT_EQ(alert.buttons().size(), 1) << "Dismiss is added once";
    alert.dismiss();
}

TEST(QKAlertViewController, FirstButtonIsTheBlueDefaultAndActionsRunAfterTheClick)
{
    ActionTarget target;
    QKAlertViewController alert;
    // The window exists as soon as the controller is built, so it can be watched before it is
    // first presented.
    target.watched = alert.window();
    alert.addButtonWithTitle("Join Beta", &target, "joinBeta");
    // The trailing false keeps the alert open after the click. The other two buttons leave it out
    // and get the closing behaviour.
    alert.addButtonWithTitle("Join Beta Mailing List", &target, "joinMailingList", false);
    alert.addButtonWithTitle("Cancel", &target, "cancel");
    alert.presentAsModalWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert.window()));

    const QList<QKAlertButton*> buttons = alert.buttons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_TRUE(buttons[0]->isDefault());
    EXPECT_EQ(buttons[0]->backgroundColor(), QKColor::named("systemBlueColor"));
    EXPECT_EQ(buttons[0]->contentTintColor(), QKColor(Qt::white));
    for (int i : {1, 2}) {
        EXPECT_FALSE(buttons[i]->isDefault());
        EXPECT_EQ(buttons[i]->backgroundColor(), QKColor::named("unemphasizedSelectedTextBackgroundColor"));
        EXPECT_TRUE(buttons[i]->contentTintColor().isNull());
        EXPECT_EQ(buttons[i]->height(), 30);
        EXPECT_EQ(buttons[i]->width(), buttons[0]->width());
    }
    // The first button fills the space inside the layout margins less 20 pixels. For example, a
    // 300 pixel contents rectangle with margins of 10 on both sides would give 300 - 10 - 10 - 20
    // = 260. The loop above has already tied the other buttons to this width.
    EXPECT_EQ(buttons[0]->width(), alert.window()->contentsRect().width() -
                                       alert.window()->layout()->contentsMargins().left() -
                                       alert.window()->layout()->contentsMargins().right() - 20);

    // A button that leaves the alert up: its action runs later, not within the click.
    buttons[1]->click();
    // Straight after click() the list must still be empty. Only waitUntil(), which lets events
    // run, gives the action its turn.
    EXPECT_TRUE(target.ran.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !target.ran.isEmpty(); }));
    EXPECT_EQ(target.ran, QStringList({"joinMailingList"}));
    EXPECT_TRUE(alert.window()->isVisible());

    QTest::keyClick(buttons[2], Qt::Key_Escape);
    EXPECT_TRUE(alert.window()->isVisible()) << "only the buttons close the alert";

    // Return presses the first button wherever the focus is; it closes before its action runs.
    buttons[2]->setFocus();
    // The focus is on Cancel, yet joinBeta has to run and not cancel. Both would close the window,
    // so the recorded name is what tells them apart.
    QTest::keyClick(buttons[2], Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return target.ran.size() == 2; }));
    EXPECT_EQ(target.ran.last(), "joinBeta");
    // The first entry comes from the mailing list button, which left the alert up; the second
    // comes from Join Beta, whose window was already hidden when its slot ran.
    EXPECT_EQ(target.windowVisible, QList<bool>({true, false}));
    EXPECT_FALSE(alert.window()->isVisible());
}

TEST(QKAlertViewController, ButtonsWithNothingToSendStillClose)
{
    // Held by pointer so that it can be destroyed halfway through, while a button still refers to
    // it.
    auto target = std::make_unique<ActionTarget>();
    QKAlertViewController alert;
    QKAlertButton* gone = alert.addButtonWithTitle("Gone", target.get(), "joinBeta");
    QKAlertButton* unknown = alert.addButtonWithTitle("Unknown", target.get(), "noSuchSlot");
    // With neither a receiver nor a slot name the button has nothing to call and is left with
    // closing the alert.
    QKAlertButton* none = alert.addButtonWithTitle("None", nullptr, nullptr);
    int handled = 0;
    QKAlertButton* functor = alert.addButtonWithTitle(
        "Functor", [&] { ++handled; }, false);

    // Each click closes the alert, so it has to be presented again before the next button can be
    // tried.
    for (QKAlertButton* button : {unknown, none}) {
        alert.presentAsModalWindow();
        button->click();
        EXPECT_FALSE(alert.window()->isVisible());
    }
    // The receiver goes away after its button was made. Clicking that button must skip the call
    // but still close the alert.
    target.reset();
    alert.presentAsModalWindow();
    gone->click();
    EXPECT_FALSE(alert.window()->isVisible());
    alert.presentAsModalWindow();
    functor->click();
    // The count is read after two rounds of event processing, which leaves room for an action
    // posted by the click and for anything that action posts in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(alert.window()->isVisible());
    alert.dismiss();
}

TEST(QKPopoverViewController, SizeFollowsTheText)
{
    QFont font = QApplication::font();
    // The expected sizes depend on this font matching the one the controller measures with; a
    // change of size there has to be made here too.
    font.setPointSizeF(17);
    const QFontMetricsF metrics(font);
    auto measured = [&](const QString& text) {
        // The rectangle is 250 wide and practically endless in height, so the text wraps at the
        // width and is never cut off below.
        return metrics.boundingRect(QRectF(0, 0, 250, 1e6), Qt::TextWordWrap, text).size();
    };

    auto shortOne = QKPopoverViewController::initFromStoryboardWithText("Synced");
    const double horizontal = *shortOne->leadingConstraint() + *shortOne->trailingConstraint();
    const double vertical = *shortOne->topConstraint() + *shortOne->bottomConstraint();
    const QSize small = shortOne->preferredContentSize();
    // The constraints are added before rounding up. With a text 50.2 wide and 20 of horizontal
    // space, 70.2 becomes 71; rounding down would leave the label too narrow for its text.
    EXPECT_EQ(small.width(), int(std::ceil(measured("Synced").width() + horizontal)));
    EXPECT_EQ(small.height(), int(std::ceil(measured("Synced").height() + vertical)));
    EXPECT_LT(small.width(), 250 + horizontal);

    const QString longText =
        "The vault could not be synced because the sync folder is not reachable; it will be "
        "tried again when the folder comes back.";
    auto longOne = QKPopoverViewController::initFromStoryboardWithText(longText);
    const QSize large = longOne->preferredContentSize();
    // The extra 1 allows for rounding up: a wrapped line of at most 250 plus the constraints can
    // gain less than one pixel.
    EXPECT_LE(large.width(), 250 + horizontal + 1) << "wraps at 250 points";
    EXPECT_GT(large.height(), 2 * metrics.height() + vertical) << "and grows in height";

    longOne->view()->resize(large);
    longOne->view()->show();
    EXPECT_EQ(longOne->label()->text(), longText);
    longOne->view()->hide();
}

TEST(QKPopoverViewController, EmptyTextKeepsTheLabelsTextAndNoLabelIsAFixedSize)
{
    // With an empty passed text the size has to come from whatever the label holds. Showing the
    // view must not overwrite that label text with the empty string either.
    auto controller = QKPopoverViewController::initFromStoryboardWithText("");
    controller->label()->setText("Checking for changes");
    const QSize forLabel = controller->preferredContentSize();
    auto same = QKPopoverViewController::initFromStoryboardWithText("Checking for changes");
    EXPECT_EQ(forLabel, same->preferredContentSize());
    controller->view()->show();
    EXPECT_EQ(controller->label()->text(), "Checking for changes");
    controller->view()->hide();

    // Built without the storyboard, this controller has no label. With no text to measure as well,
    // it falls back to 250 by 300.
    QKPopoverViewController bare;
    EXPECT_EQ(bare.preferredContentSize(), QSize(250, 300));
    bare.setPassedText("Text without a label");
    EXPECT_LT(bare.preferredContentSize().width(), 250) << "a text is measured even without a label";
}

TEST(QKPopover, ShowsTheContentBelowItsAnchor)
{
    QWidget window;
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    auto* anchor = new QPushButton("Cloud");
    layout->addWidget(anchor, 0, Qt::AlignTop | Qt::AlignLeft);
    ASSERT_TRUE(test::showAndExpose(window));

    auto* popover = new QKPopover(&window);
    auto content = QKPopoverViewController::initFromStoryboardWithText("Up to date");
    // Taken before release(), which empties the unique_ptr; the checks below still need to reach
    // the controller.
    QKPopoverViewController* raw = content.get();
    popover->setContentViewController(content.release());
    popover->setContentSize(raw->preferredContentSize());
    popover->showRelativeToWidget(anchor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // The arrow adds to the height alone; the width stays that of the content.
    EXPECT_EQ(popover->size(), raw->preferredContentSize() + QSize(0, QKPopover::kArrowHeight));
    // A y equal to the anchor's height is the first row beneath it, so the popover may touch the
    // anchor but not cover it.
    EXPECT_GE(popover->geometry().top(), anchor->mapToGlobal(QPoint(0, anchor->height())).y());
    EXPECT_EQ(raw->label()->text(), "Up to date");
    // The popover deletes itself some time after close(), so from then on it may be reached only
    // through this guard.
    QPointer<QKPopover> guard(popover);
    popover->close();
    EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); })) << "a transient popover goes when it closes";
}

#include "AlertsTest.moc"
