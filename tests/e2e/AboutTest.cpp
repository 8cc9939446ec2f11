// The About window and the release notes, opened from the menus as a user does.
#include "tests/e2e/UserSession.h"

namespace rr::e2e {
namespace {

const QString kAboutTitle = QStringLiteral("About Rurureru");
const QString kReleaseNotesTitle = QStringLiteral("Rurureru for Linux Release Notes");

class About : public UserSession {};

TEST_F(About, TheApplicationMenuOpensAboutAndTheHelpMenuTheReleaseNotes)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(QStringLiteral("About Master 1")));

    // About is the application menu's first item.
    mainWindow();
    key(QStringLiteral("alt+r"));
    key(QStringLiteral("Return"));
    const WindowId about = waitForWindow(kAboutTitle);
    ASSERT_NE(about, 0u) << "no About window; windows: " << windowTitles().join(u", ").toStdString();
    EXPECT_TRUE(waitUntilSettled(about));
    screenshot(QStringLiteral("about-window"));

    // Release Notes is the Help menu's fourth item; Escape closes it again.
    mainWindow();
    key(QStringLiteral("alt+h"));
    for (int item = 0; item < 3; ++item)
        key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    const WindowId notes = waitForWindow(kReleaseNotesTitle);
    ASSERT_NE(notes, 0u) << "no release notes; windows: " << windowTitles().join(u", ").toStdString();
    EXPECT_TRUE(waitUntilSettled(notes));
    screenshot(QStringLiteral("release-notes-window"));
    m_display.focus(notes);
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitForNoWindow(kReleaseNotesTitle)) << "Escape left the release notes open";

    // Ctrl+Q quits from any window of the program, here the About window.
    m_display.focus(about);
    key(QStringLiteral("ctrl+q"));
    EXPECT_TRUE(waitForExit()) << "Ctrl+Q in the About window did not quit";
}

} // namespace
} // namespace rr::e2e
