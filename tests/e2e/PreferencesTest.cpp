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
// Places in the preferences window (its own coordinates): the General tab, and on it the journal
// order's pop-up and the fixed-width font's check box.
constexpr int kGeneralTabX = 35;
const QPoint kJournalSortPopUp(320, 128);
const QPoint kFixedWidthCheckBox(127, 181);

class Preferences : public UserSession {
  protected:
    // Ctrl+, from the main window: the preferences window, focused and drawn; 0 when none came.
    WindowId openPreferences()
    {
        key(QStringLiteral("ctrl+comma"));
        const WindowId preferences = waitForWindow(kWindowTitle);
        if (preferences == 0u) {
            ADD_FAILURE() << "no preferences window; windows: " << windowTitles().join(u", ").toStdString();
            return 0u;
        }
        m_display.focus(preferences);
        return waitUntilSettled(preferences) ? preferences : 0u;
    }
    // A tab along the top edge, clicked at that x; its pane shown and photographed.
    bool openTab(WindowId preferences, int x, const QString& name)
    {
        const QImage before = look(preferences);
        click(preferences, x, 13);
        if (!waitForChange(preferences, before, 0.01) || !waitUntilSettled(preferences))
            return false;
        screenshot(QStringLiteral("preferences-") + name);
        return true;
    }
    // The pop-up heading the pane: focused with a click it opens its list, the key moves in it
    // and Return chooses.
    bool chooseInTopPopUp(WindowId preferences, const QString& move)
    {
        const std::optional<WindowGeometry> frame = m_display.geometry(preferences);
        if (!frame)
            return false;
        click(preferences, frame->width - 80, 45);
        return key(move) && key(QStringLiteral("Return"));
    }
};

TEST_F(Preferences, AShorterAutoLockIntervalLocksTheIdleVault)
{
    // In the first session, right after setup.
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    const WindowId main = mainWindow();
    ASSERT_TRUE(showsVault(main));

    const WindowId preferences = openPreferences();
    ASSERT_NE(preferences, 0u);
    screenshot(QStringLiteral("preferences-general"));
    // The Security tab, third along the top edge; Home chooses "1 minute" in its interval pop-up.
    ASSERT_TRUE(openTab(preferences, 161, QStringLiteral("security"))) << "the Security tab did not open";
    ASSERT_TRUE(chooseInTopPopUp(preferences, QStringLiteral("Home")));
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

// The General tab's journal order and fixed-width font, each taking effect at once in the main
// window behind it: the Journal re-sorts, and entry and note text change their font.
TEST_F(Preferences, TheJournalSortAndTheFixedWidthFontTakeEffectAtOnce)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    const WindowId main = mainWindow();
    // A note made now, then the sample note changed: the first is the newer one by creation,
    // the second by change.
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+shift+n")}));
    type(QStringLiteral("Groceries"));
    key(QStringLiteral("ctrl+e"));
    ASSERT_TRUE(showRecordNamed(QStringLiteral("Welcome to Rurureru")));
    key(QStringLiteral("ctrl+e"));
    key(QStringLiteral("ctrl+End"));
    type(QStringLiteral(" Read."));
    key(QStringLiteral("ctrl+e"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+3")})) << "View > Journal (Ctrl+3) showed nothing";
    const QImage journalByCreation = look(main);
    screenshot(QStringLiteral("journal-by-creation"));

    const WindowId preferences = openPreferences();
    ASSERT_NE(preferences, 0u);
    ASSERT_TRUE(openTab(preferences, kGeneralTabX, QStringLiteral("general")));
    click(preferences, kJournalSortPopUp.x(), kJournalSortPopUp.y());
    key(QStringLiteral("End"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(main, journalByCreation, 0.001)) << "the Journal kept its order";
    ASSERT_TRUE(waitUntilSettled(main));
    screenshot(QStringLiteral("journal-by-change"));

    // The note shown (the Journal's first), then the fixed-width font switched on.
    const QImage proportionalNote = look(main, detailPane(main));
    m_display.focus(preferences);
    click(preferences, kFixedWidthCheckBox.x(), kFixedWidthCheckBox.y());
    ASSERT_TRUE(waitUntil([&] { return difference(look(main, detailPane(main)), proportionalNote) > 0.002; }))
        << "the shown note kept its font";
    screenshot(QStringLiteral("fixed-width-note"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow(kWindowTitle));
    ASSERT_TRUE(showRecordNamed(QStringLiteral("My Website")));
    const QImage fixedEntry = look(main, detailPane(main));
    screenshot(QStringLiteral("fixed-width-entry"));

    // Off again from the preferences: the shown entry's values follow at once.
    const WindowId again = openPreferences();
    ASSERT_NE(again, 0u);
    // It opens again on the General tab.
    click(again, kFixedWidthCheckBox.x(), kFixedWidthCheckBox.y());
    ASSERT_TRUE(waitUntil([&] { return difference(look(main, detailPane(main)), fixedEntry) > 0.002; }))
        << "the shown entry kept its font";
    screenshot(QStringLiteral("proportional-entry"));
    ASSERT_TRUE(quit());
}

TEST_F(Preferences, TheUpdatesTabSwitchesToTheBetaChannelAfterItsConfirmation)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    const WindowId preferences = openPreferences();
    ASSERT_NE(preferences, 0u);
    // The Updates tab, fourth along the top edge; End chooses Beta, which is asked again first.
    ASSERT_TRUE(openTab(preferences, 323, QStringLiteral("updates"))) << "the Updates tab did not open";
    ASSERT_TRUE(chooseInTopPopUp(preferences, QStringLiteral("End")));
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
