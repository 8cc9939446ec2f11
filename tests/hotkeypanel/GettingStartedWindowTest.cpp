// The getting-started window follows the lock state while it exists, and its switch turns
// Fetchling on whatever its state, then closes the window.
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "hotkeypanel/QVKGettingStartedWindowController.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace rr {
namespace {

TEST(GettingStartedWindowTest, TheSwitchIsUsableOnlyWhileUnlockedAndSaysWhyOtherwise)
{
    test::TemporaryHome home;
    bool locked = true;
    QVKGettingStartedWindowController controller([&] { return locked; }, [] {});
    controller.showWindow();
    QCheckBox* box = controller.preferenceButton();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->toolTip(), QStringLiteral("Unlock Rurureru to enable Fetchling"));
    EXPECT_FALSE(controller.animatedImageView()->pixmap().isNull());

    // The callback would still answer "locked" here, so it is the notification that enables the
    // switch. A controller that asked the callback again at this point would fail the test.
    NotificationCenter::defaultCenter().post(QKApplicationDidUnlockNotification);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->toolTip().isEmpty());
    // The opposite notification disables it again, with no new window needed in between.
    NotificationCenter::defaultCenter().post(QKApplicationWillLockNotification);
    EXPECT_FALSE(box->isEnabled());
}

TEST(GettingStartedWindowTest, ClickingTheSwitchEnablesFetchlingEvenWhenItWasOnAndCloses)
{
    test::TemporaryHome home;
    int enabled = 0;
    QVKGettingStartedWindowController controller([] { return false; }, [&] { ++enabled; });
    controller.showWindow();
    ASSERT_TRUE(controller.preferenceButton()->isEnabled());
    // Ticks the box from code, which emits no clicked(), to stand for Fetchling being on already.
    // The single count below shows that only the user's click enables it, even though that click
    // unticks the box.
    controller.preferenceButton()->setChecked(true);
    controller.preferenceButton()->click(); // unticked by the click
    EXPECT_EQ(enabled, 1);
    // Polled, because the window need not be gone yet when click() returns.
    EXPECT_TRUE(test::waitUntil([&] { return !controller.window()->isVisible(); }));
}

} // namespace
} // namespace rr
