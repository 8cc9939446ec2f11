// The preferences as a user reaches them: Ctrl+, opens the window, the Security tab's shortest
// auto-lock interval is chosen with the mouse and keyboard, and the idle vault then locks itself
// after that interval, without a restart. The Updates tab switches to the beta release channel
// through its confirmation.
#include "tests/e2e/UserSession.h"

#include <QElapsedTimer>
#include <QSettings>

namespace rr::e2e {
namespace {

const QString kPassword = QStringLiteral("Preferences Master 4");
const QString kWindowTitle = QStringLiteral("Preferences");
// The default interval is five minutes: a lock within this much shows the new one took effect.
constexpr int kIntervalMs = 60000;
constexpr int kLockPatienceMs = kIntervalMs + 3 * 60000;

class Preferences : public UserSession {};

TEST_F(Preferences, AShorterAutoLockIntervalLocksTheIdleVault)
{
    // First-run setup starts no auto-lock timer; the unlock of the next start does.
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    ASSERT_TRUE(quit());
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kPassword));
    const WindowId main = mainWindow();
    ASSERT_TRUE(showsVault(main));

    key(QStringLiteral("ctrl+comma"));
    const WindowId preferences = waitForWindow(kWindowTitle);
    ASSERT_NE(preferences, 0u) << "no preferences window; windows: "
                               << windowTitles().join(u", ").toStdString();
    m_display.focus(preferences);
    ASSERT_TRUE(waitUntilSettled(preferences));
    screenshot(QStringLiteral("preferences-general"));

    // The Security tab, second along the top edge; its interval pop-up heads the pane.
    QImage before = look(preferences);
    click(preferences, 108, 13);
    ASSERT_TRUE(waitForChange(preferences, before, 0.01)) << "the Security tab did not open";
    ASSERT_TRUE(waitUntilSettled(preferences));
    screenshot(QStringLiteral("preferences-security"));
    const std::optional<WindowGeometry> frame = m_display.geometry(preferences);
    ASSERT_TRUE(frame.has_value());
    // Focused with a click, the pop-up opens its list; Home and Return choose "1 minute".
    click(preferences, frame->width - 80, 45);
    key(QStringLiteral("Home"));
    key(QStringLiteral("Return"));
    QElapsedTimer sinceLastInput;
    sinceLastInput.start();
    ASSERT_TRUE(waitUntilSettled(preferences));
    screenshot(QStringLiteral("preferences-one-minute"));

    // Nothing more is typed or clicked: the lock closes the preferences and shows the lock screen.
    ASSERT_TRUE(waitForNoWindow(kWindowTitle, kLockPatienceMs)) << "the vault did not lock";
    EXPECT_GE(sinceLastInput.elapsed(), kIntervalMs) << "locked before the interval had passed";
    ASSERT_TRUE(waitUntil([&] { return !showsVault(main); })) << "the vault is still shown";

    ASSERT_TRUE(unlock(kPassword));
    ASSERT_TRUE(quit());
}

TEST_F(Preferences, TheUpdatesTabSwitchesToTheBetaChannelAfterItsConfirmation)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    key(QStringLiteral("ctrl+comma"));
    const WindowId preferences = waitForWindow(kWindowTitle);
    ASSERT_NE(preferences, 0u) << "no preferences window; windows: "
                               << windowTitles().join(u", ").toStdString();
    m_display.focus(preferences);
    ASSERT_TRUE(waitUntilSettled(preferences));

    // The Updates tab, fourth along the top edge; its channel pop-up heads the pane.
    QImage before = look(preferences);
    click(preferences, 270, 13);
    ASSERT_TRUE(waitForChange(preferences, before, 0.01)) << "the Updates tab did not open";
    ASSERT_TRUE(waitUntilSettled(preferences));
    screenshot(QStringLiteral("preferences-updates"));
    const std::optional<WindowGeometry> frame = m_display.geometry(preferences);
    ASSERT_TRUE(frame.has_value());
    // The list opens on the click; End and Return choose Beta, which is asked again first.
    click(preferences, frame->width - 80, 45);
    key(QStringLiteral("End"));
    key(QStringLiteral("Return"));
    const QString confirmationTitle = QStringLiteral("Switch to Beta Updates?");
    const WindowId confirmation = waitForWindow(confirmationTitle);
    ASSERT_NE(confirmation, 0u) << "no confirmation; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(confirmation));
    screenshot(QStringLiteral("preferences-switch-to-beta"));
    // Return presses "Switch to Beta", the default button.
    m_display.focus(confirmation);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow(confirmationTitle)) << "the confirmation stayed up";
    ASSERT_TRUE(waitUntilSettled(preferences));
    screenshot(QStringLiteral("preferences-beta-channel"));
    ASSERT_TRUE(quit());

    const QSettings settings(home() + QStringLiteral("/config/Rurureru/Rurureru.conf"), QSettings::IniFormat);
    EXPECT_TRUE(settings.value(QStringLiteral("QKPreferenceEnableBetaUpdatesKey")).toBool())
        << "the beta channel was not stored";
}

} // namespace
} // namespace rr::e2e
