/*
 * Takes one picture of the lock screen and one of the unlocked window, and checks on the way that
 * unlocking shows the vault's categories. The vault is made directly through the fixture, so the
 * test itself moves the window from first-run setup to the lock screen.
 */
#include "tests/app/StartupFixture.h"

#include "mainwindow/EditWindowController.h"

#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

TEST(Startup, LockScreenThenTheUnlockedWindowAreShown)
{
    StartupFixture startup;
    startup.launch();
    startup.createDatabase("correct horse");
    VeilDBManager& manager = startup.document()->veilDBManager();
    // Closed so that the lock screen stands before a vault that is really shut.
    manager.reallyCloseDatabase();
    startup.document()->editWindowController()->setSetupNewDatabase(false);
    // The vault was made without first-run setup: its view leaves the lock screen.
    startup.document()->editWindowController()->setupViewController()->view()->hide();
    startup.document()->editWindowController()->showLoginView();
    QWidget* window = startup.document()->editWindowController()->window();
    window->resize(960, 640);
    window->show();
    QDir().mkpath(artifactDirectory());
    EXPECT_TRUE(window->grab().save(artifactDirectory() + "/app-lock-screen.png"));

    ASSERT_TRUE(manager.openRurureruDatabaseWithPassword(StartupFixture::secret("correct horse")));
    // The vault is already open here. The content view is shown before loginComplete is called,
    // and the unlocked state is then awaited because it may come later.
    startup.document()->editWindowController()->showContentView();
    startup.document()->loginComplete(startup.document()->editWindowController());
    EXPECT_TRUE(waitUntil([&] { return !startup.delegate->isLocked(); }));
    EXPECT_FALSE(startup.document()->categories().isEmpty());
    EXPECT_TRUE(window->grab().save(artifactDirectory() + "/app-unlocked.png"));
}

} // namespace
} // namespace rr::test
