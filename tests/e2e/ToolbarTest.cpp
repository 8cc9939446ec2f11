// The main window's toolbar as a user uses it: hidden and shown again from the View menu, and
// its Lock item.
#include "tests/e2e/UserSession.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Toolbar Master 7");

class Toolbar : public UserSession {};

TEST_F(Toolbar, TheViewMenuHidesAndShowsItAndItsLockItemLocks)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    ASSERT_TRUE(waitUntilSettled(window));
    const QImage withToolbar = look(window);

    // Hide Toolbar is the View menu's first item; the panes move up into the toolbar's place.
    key(QStringLiteral("alt+v"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(window, withToolbar)) << "the toolbar stayed";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("toolbar-hidden"));

    // The same item, now Show Toolbar, puts it back as it was.
    key(QStringLiteral("alt+v"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return difference(look(window), withToolbar) < 0.01; }))
        << "the toolbar did not come back";

    // Lock is the toolbar's first item: the window returns to the lock screen.
    click(window, 40, 47);
    ASSERT_TRUE(waitUntil([&] { return !showsVault(window); })) << "the Lock item did not lock";
    screenshot(QStringLiteral("locked-from-toolbar"));
    ASSERT_TRUE(unlock(kMasterPassword));
    EXPECT_TRUE(showsVault(window));
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
