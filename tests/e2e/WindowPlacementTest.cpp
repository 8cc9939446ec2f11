// The windows a user opens from the main window belong to it: the password generator, About and
// Preferences are transient for the main window (a window manager keeps them above it, also after
// a message box) and open centred on it.
#include "tests/e2e/UserSession.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");

class WindowPlacement : public UserSession {};

TEST_F(WindowPlacement, GeneratorAboutAndPreferencesOpenOnTheMainWindow)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId main = mainWindow();
    ASSERT_TRUE(waitUntilSettled(main));
    const std::optional<WindowGeometry> frame = m_display.geometry(main);
    ASSERT_TRUE(frame);

    // The toolbar's Generator, the third item from the right after the flexible space.
    click(main, frame->width - 313, 47);
    const WindowId generator = waitForWindow(QStringLiteral("Password Generator"));
    ASSERT_TRUE(generator) << windowTitles().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitUntilSettled(generator));
    expectPlacedOn(generator, main, "the generator");
    screenshot(QStringLiteral("generator-on-main-window"));

    mainWindow();
    key(QStringLiteral("alt+r"));
    key(QStringLiteral("Return"));
    const WindowId about = waitForWindow(QStringLiteral("About Rurureru"));
    ASSERT_TRUE(about) << windowTitles().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitUntilSettled(about));
    expectPlacedOn(about, main, "About");
    screenshot(QStringLiteral("about-on-main-window"));

    mainWindow();
    key(QStringLiteral("ctrl+comma"));
    const WindowId preferences = waitForWindow(QStringLiteral("Preferences"));
    ASSERT_TRUE(preferences) << windowTitles().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitUntilSettled(preferences));
    expectPlacedOn(preferences, main, "Preferences");
    screenshot(QStringLiteral("preferences-on-main-window"));
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
