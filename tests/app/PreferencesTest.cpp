/*
 * Drives the preferences window through its own widgets, over an unlocked vault, and checks what
 * each control changes in the app delegate, the stored settings, the vault and the other windows.
 * The fixture unlocks the vault and opens the window, the tests switch tabs and click or choose,
 * and the assertions read the result at once or wait until the event loop has delivered it.
 * Persistence tests then build a second controller from reloaded settings and compare what its
 * panes show. The delegate, the defaults, the database manager and the alert recorder are shared
 * by both controllers, so a test has to reload before it can claim that a value was stored. A
 * derived fixture adds a keyring and a fake fingerprint reader for the controls that need them.
 */
#include "tests/app/FingerprintKeyring.h"
#include "tests/app/StartupFixture.h"

#include "app/AppKeys.h"
#include "app/PreferenceController.h"
#include "app/QKAuthorizationChallenge.h"
#include "app/QKAutolockConfiguration.h"
#include "app/QKGeneralPreferenceViewController.h"
#include "app/QKLockingPreferenceViewController.h"
#include "app/QKPasswordPreferenceViewController.h"
#include "app/QKUpdateKeys.h"
#include "app/QKUpdatePreferenceViewController.h"
#include "frameworks/CoreRurureru/PasswordReminderManager.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "hotkeypanel/QKHKRegistrationManager.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyCombination.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/LoginItems.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"
#include "platform/ui/ShortcutRecorder.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "uikit/QKAlertButton.h"
#include "uikit/QKAlertViewController.h"
#include "uikit/QKMaskToggleView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace rr::test {
namespace {

// The manual clock counts in milliseconds while the autolock interval is in seconds, so advancing
// by 60 * kSecond (60000) reaches an interval of 60.0f.
constexpr qint64 kSecond = 1000;

// An unlocked vault with the preferences window open.
class PreferencesTest : public ::testing::Test {
  protected:
    // The clock goes in before the vault is unlocked, so the activity mark and the autolock timer
    // that follow work from manual time. Installed later, they could start from the wall clock,
    // and advancing by a minute would no longer mean a minute of idleness.
    PreferencesTest()
    {
        Clock::install(clock);
        startup.createAndUnlock();
        delegate().userIsStillActive();
        delegate().startAutolockTimer();
        startup.document()->showPreferencePanel();
    }
    // This body runs before the members are destroyed, so the manual clock is already out of use
    // when startup tears the application down.
    ~PreferencesTest() override { Clock::install(nullptr); }

    AppDelegate& delegate() { return *startup.delegate; }
    // The cast is unchecked: the document's preference controller has to be a
    // PreferenceController. It is looked up on each call, which lets a test compare the pointer
    // before and after a lock.
    PreferenceController* preferences()
    {
        return static_cast<PreferenceController*>(startup.document()->preferenceController());
    }
    QKLockingPreferenceViewController* security() { return preferences()->lockingTabViewController(); }
    QKGeneralPreferenceViewController* general() { return preferences()->generalTabViewController(); }
    QKPasswordPreferenceViewController* passwords() { return preferences()->passwordTabViewController(); }
    QKUpdatePreferenceViewController* updates() { return preferences()->updateTabViewController(); }
    void show(const QString& tab)
    {
        preferences()->showTabWithIdentifier(tab);
        // Runs what the tab change has queued, so that a test can read the pane straight away. It
        // does not wait for the window's resize animation; tests that depend on the size wait for
        // that themselves.
        QCoreApplication::processEvents();
    }
    // Picks an entry the way a person would. QComboBox emits activated only for user interaction,
    // so setCurrentIndex alone would not reach a handler connected to that signal, and it is
    // emitted by hand. The title must match an entry exactly, including case. A missing title
    // gives index -1 and a fatal failure, which leaves this helper but not the calling test.
    static void choose(QComboBox* popUp, const QString& title)
    {
        const int index = popUp->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    }
    // What a new start of the program reads: the settings files again, the vault's rows again,
    // and a preferences window made anew.
    std::unique_ptr<PreferenceController> restarted()
    {
        // The settings are dropped and set up again before anything below is built, so neither the
        // configuration nor the panes can start from values that lived only in memory.
        UserDefaults::resetForTesting();
        AppDelegate::setupDefaults();
        // The pane receives a plain pointer to this configuration, so the fixture keeps it alive
        // for longer than the controller returned to the test. A second call replaces it, so a
        // controller from an earlier call must be gone by then.
        m_restartedConfiguration = std::make_unique<QKAutolockConfiguration>(VeilDBManager::sharedManager());
        m_restartedConfiguration->loadConfiguration();
        auto controller = std::make_unique<PreferenceController>();
        // The reloaded configuration is handed over before any tab is shown, so the Security pane
        // fills its controls from it.
        controller->lockingTabViewController()->setAutolockConfiguration(m_restartedConfiguration.get());
        controller->showWindow();
        // Each pane is shown once so that it has filled its controls before the test reads them.
        // The Updates tab is the one left in front.
        for (const QString& tab :
             {PreferenceController::GeneralTabIdentifier, PreferenceController::SecurityTabIdentifier,
              PreferenceController::PasswordsTabIdentifier, PreferenceController::UpdatesTabIdentifier}) {
            controller->showTabWithIdentifier(tab);
            QCoreApplication::processEvents();
        }
        return controller;
    }

    // Members are destroyed in reverse order: the reloaded configuration goes first, then the
    // application in startup, and the clock last.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    StartupFixture startup;
    std::unique_ptr<QKAutolockConfiguration> m_restartedConfiguration;
};

// Follows a changed interval from the pop-up to the running lock, then checks that an unlock
// leaves the preferences closed and that opening them reuses the same controller.
TEST_F(PreferencesTest, AShorterIntervalLocksTheVaultWithoutARestart)
{
    show(PreferenceController::SecurityTabIdentifier);
    choose(security()->timerIntervalButton(), QStringLiteral("1 minute"));
    EXPECT_FLOAT_EQ(delegate().autolockConfiguration().timerInterval(), 60.0f);

    // The limit is exclusive: after exactly 60 seconds of idleness the vault stays open, and at 61
    // it locks. The check is called directly because advancing the manual clock does not make a
    // timer fire.
    clock->advance(60 * kSecond);
    delegate()._checkLastActiveDate();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate().isLocked()) << "locked at the interval, not past it";
    clock->advance(1 * kSecond);
    delegate()._checkLastActiveDate();
    // The whole lock: the windows close and the database closes after the flag is set.
    ASSERT_TRUE(waitUntil([&] {
        return delegate().isLocked() && !VeilDBManager::sharedManager().isDatabaseUnlocked() &&
               !preferences()->window()->isVisible();
    })) << "the lock closes the preferences";

    // The same window comes back after the next unlock.
    PreferenceController* before = preferences();
    // The unlock is done in two steps, first the database and then the content view. The
    // delegate's lock flag is waited for, as it need not be clear when these calls return.
    ASSERT_TRUE(VeilDBManager::sharedManager().openRurureruDatabaseWithPassword(
        StartupFixture::secret("correct horse")));
    startup.document()->editWindowController()->showContentView();
    ASSERT_TRUE(waitUntil([&] { return !delegate().isLocked(); }));
    EXPECT_FALSE(preferences()->window()->isVisible()) << "an unlock does not bring the preferences back";
    startup.document()->showPreferencePanel();
    EXPECT_EQ(preferences(), before);
}

// Switches autolock off and on again. The configuration and the pop-up are checked right after the
// clicks, while the timer is given time to stop or start.
TEST_F(PreferencesTest, AutoLockSwitchedOffStopsTheTimerAndDisablesTheInterval)
{
    show(PreferenceController::SecurityTabIdentifier);
    // click() toggles, so the box has to begin checked for the first click to mean off.
    ASSERT_TRUE(security()->enableAutolockButton()->isChecked());
    security()->enableAutolockButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate().autolockConfiguration().isEnabled());
    EXPECT_FALSE(security()->timerIntervalButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return !delegate().autolockTimerIsRunning(); }));
    security()->enableAutolockButton()->click();
    EXPECT_TRUE(security()->timerIntervalButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return delegate().autolockTimerIsRunning(); }));
}

// Covers a stored interval that matches no entry in the pop-up: it must show as no selection, not
// as the nearest or first entry.
TEST_F(PreferencesTest, AnIntervalThatIsNotOfferedLeavesNoChoice)
{
    delegate().autolockConfiguration().setTimerInterval(42.0f);
    // The interval was changed behind the pane's back. Going to another tab and then to Security
    // makes the pane read the configuration as it is shown.
    show(PreferenceController::GeneralTabIdentifier);
    show(PreferenceController::SecurityTabIdentifier);
    // An index of -1 is how QComboBox reports that nothing is selected. The optional is then empty
    // and the settings value null, so no interval is made up from the missing choice.
    EXPECT_EQ(security()->timerIntervalButton()->currentIndex(), -1);
    EXPECT_FALSE(security()->selectedTimerInterval().has_value());
    EXPECT_TRUE(security()->_loginSettingsForAction(22).value(QStringLiteral("timer_interval")).isNull());
}

// Changes each Security setting away from its starting state, so a pane that merely showed
// defaults after the restart would fail.
TEST_F(PreferencesTest, SecuritySettingsSurviveARestart)
{
    show(PreferenceController::SecurityTabIdentifier);
    // The interval is chosen before autolock is switched off, which disables the pop-up. After the
    // restart the pop-up must be disabled and still show 10 minutes, so switching off does not
    // discard the interval.
    choose(security()->timerIntervalButton(), QStringLiteral("10 minutes"));
    security()->enableAutolockButton()->click();
    security()->lockWithScreenButton()->click();
    security()->postLockNotificationButton()->click();
    choose(security()->reminderIntervalButton(), QStringLiteral("Every Week"));

    const auto again = restarted();
    QKLockingPreferenceViewController* pane = again->lockingTabViewController();
    EXPECT_EQ(pane->timerIntervalButton()->currentText(), QStringLiteral("10 minutes"));
    EXPECT_FALSE(pane->enableAutolockButton()->isChecked());
    EXPECT_FALSE(pane->timerIntervalButton()->isEnabled());
    EXPECT_FALSE(pane->lockWithScreenButton()->isChecked());
    EXPECT_TRUE(pane->postLockNotificationButton()->isChecked());
    // One week in seconds: 7 * 24 * 60 * 60 = 604800.
    EXPECT_EQ(PasswordReminderManager::shared().interval(), 604800);
    EXPECT_EQ(pane->reminderIntervalButton()->currentText(), QStringLiteral("Every Week"));
}

// Changes the General pane through its controls, apart from the backup folder, and compares a
// newly built pane with what was set.
TEST_F(PreferencesTest, GeneralSettingsSurviveARestart)
{
    show(PreferenceController::GeneralTabIdentifier);
    QKGeneralPreferenceViewController* pane = general();
    choose(pane->sortLabelsPopupButton(), QStringLiteral("By Name"));
    choose(pane->journalSortPopUpButton(), QStringLiteral("Date Modified"));
    pane->noteDataDetectionCheckbox()->click();
    pane->fixedWidthFontCheckbox()->click();
    pane->recorderControl()->setFocus();
    QTest::keyClick(pane->recorderControl(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // A plain letter would take over ordinary typing: not a hot key, nothing stored.
    QTest::keyClick(pane->recorderControl(), Qt::Key_J);
    // The backup path is written straight to the defaults, so only the reading side is tested
    // here: the new pane has to put it in its label.
    UserDefaults::standardUserDefaults().setObject(startup.home.path() + QStringLiteral("/elsewhere"),
                                                   QKBackupPathPreferenceKey);
    // The states are read back after the clicks instead of being written out as true or false, so
    // the test holds whatever the boxes start as.
    const bool noteDetection = pane->noteDataDetectionCheckbox()->isChecked();
    const bool fixedWidth = pane->fixedWidthFontCheckbox()->isChecked();

    const auto again = restarted();
    QKGeneralPreferenceViewController* shown = again->generalTabViewController();
    EXPECT_EQ(shown->sortLabelsPopupButton()->currentText(), QStringLiteral("By Name"));
    EXPECT_EQ(shown->journalSortPopUpButton()->currentText(), QStringLiteral("Date Modified"));
    EXPECT_EQ(shown->noteDataDetectionCheckbox()->isChecked(), noteDetection);
    EXPECT_EQ(shown->fixedWidthFontCheckbox()->isChecked(), fixedWidth);
    // The hot key is checked in both of its forms: the stored one has a lower-case 'k' with
    // KeyCombination masks, the recorder's has Qt::Key_K with Qt modifiers. Either would differ if
    // the plain J had replaced it.
    EXPECT_EQ(KeyCombination::fromPropertyList(
                  UserDefaults::standardUserDefaults().dictionaryForKey(QKFetchlingHotKeyPreferenceKey)),
              KeyCombination('k', KeyCombination::ControlMask | KeyCombination::AltMask));
    EXPECT_EQ(shown->recorderControl()->combination(),
              QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K));
    EXPECT_EQ(shown->backupFolderLabel()->text(), startup.home.path() + QStringLiteral("/elsewhere"));
}

// Gives two notes dates that sort in opposite ways, then changes the sort in the preferences while
// the journal is on screen.
TEST_F(PreferencesTest, TheJournalSortChosenInTheGeneralPaneReordersTheShownJournalAtOnce)
{
    // The first note was created earlier, the second updated earlier.
    for (const QString& name : {QStringLiteral("First note"), QStringLiteral("Second note")}) {
        auto note = DMEntry::create(DMEntryTypeNote);
        note->setName(name);
        note->save();
    }
    VeilDBManager& manager = VeilDBManager::sharedManager();
    // The parameters are bound in the order created, updated, name. The dates are written to the
    // rows directly because two notes saved one after the other would lie too close together to
    // sort reliably.
    const QString dates = QStringLiteral("UPDATE entries SET created_at = datetime('now', ?), updated_at = "
                                         "datetime('now', ?) WHERE name = ?;");
    manager.execute(dates,
                    {QStringLiteral("-3 days"), QStringLiteral("-1 days"), QStringLiteral("First note")});
    manager.execute(dates,
                    {QStringLiteral("-2 days"), QStringLiteral("-5 days"), QStringLiteral("Second note")});
    EditWindowController* window = startup.document()->editWindowController();
    // The two notes in the order shown (the sample note is there too).
    const auto shownNames = [&] {
        // The list is built from the window's entries on each call, so the wait below sees a new
        // order as soon as the window has it.
        QStringList names;
        for (const DMEntryPtr& entry : window->entries())
            if (entry->name().endsWith(QStringLiteral(" note")))
                names << entry->name();
        return names;
    };
    show(PreferenceController::GeneralTabIdentifier);
    choose(general()->journalSortPopUpButton(), QStringLiteral("Date Created"));
    QCoreApplication::processEvents();
    window->showJournalView();
    // Newest first: by creation the second note (-2 days) comes before the first (-3 days). By
    // modification the first (-1 day) comes before the second (-5 days), so the two sorts cannot
    // be mistaken for each other.
    ASSERT_EQ(shownNames(), QStringList({"Second note", "First note"}));

    // The journal is not shown again after this choice. The order can change only if the choice
    // itself reaches the open window.
    choose(general()->journalSortPopUpButton(), QStringLiteral("Date Modified"));
    EXPECT_TRUE(waitUntil([&] {
        return shownNames() == QStringList({"First note", "Second note"});
    })) << "still "
        << shownNames().join(u", ").toStdString() << ": the order waited for a restart";
}

// Checks the button that leads to the system's AutoFill settings, then follows the Window menu
// item as the preferences are dismissed and opened again.
TEST_F(PreferencesTest, ThePasswordsPaneOpensTheAutoFillPageAndTheWindowMenuListsTheOpenPreferences)
{
    QAction* item = startup.document()->editWindowController()->window()->findChild<QAction*>(
        QStringLiteral("preferencesWindowItem"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->data().toInt(), 11222);
    EXPECT_TRUE(item->isVisible() && item->isEnabled()) << "the preferences window is open";

    show(PreferenceController::PasswordsTabIdentifier);
    // The recorder has to exist before the click, so that the opened address ends up in it.
    WorkspaceRecorder opened;
    auto* settings = passwords()->view()->findChild<QPushButton*>(QStringLiteral("showSystemSettingsButton"));
    ASSERT_NE(settings, nullptr);
    settings->click();
    ASSERT_EQ(opened.opened().size(), 1);
    // The expected address is looked up by the same key in the URL handler, so the test does not
    // depend on its text.
    EXPECT_EQ(opened.opened().front(), QVBundledURLHandler::sharedHandler().URLforKey(
                                           QStringLiteral("QKmacOSSystemSettingsAutoFill")));

    preferences()->dismiss();
    // The item must be both hidden and disabled; either one left on makes the condition true and
    // fails the test.
    EXPECT_FALSE(item->isVisible() || item->isEnabled()) << "dismissed: the Window menu forgets it";
    startup.document()->showPreferencePanel();
    EXPECT_TRUE(item->isVisible() && item->isEnabled());
}

// Escape has two meanings in this window, depending on which widget receives it.
TEST_F(PreferencesTest, EscapeClosesTheWindowExceptWhileRecordingAHotKey)
{
    show(PreferenceController::GeneralTabIdentifier);
    QWidget* window = preferences()->window();
    ShortcutRecorder* recorder = general()->recorderControl();
    // Kept for comparison: the combination must differ from it after Escape, so Escape neither
    // closes the window nor undoes what was just recorded.
    const QKeyCombination stored = recorder->combination();
    QTest::keyClick(recorder, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible()) << "keys typed into the recorder are the recording's";
    EXPECT_NE(recorder->combination(), stored) << "Ctrl+Shift+W was recorded";

    // The same key sent to a checkbox, which has no use for it, passes up to the window and closes
    // it.
    QTest::keyClick(general()->fixedWidthFontCheckbox(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// Compares with the opposite of the starting state, so the test does not rely on the default. Both
// the new pane's box and the stored value must have changed.
TEST_F(PreferencesTest, PasswordReviewSurvivesARestart)
{
    show(PreferenceController::PasswordsTabIdentifier);
    const bool before = passwords()->enablePwnedReviewCheckbox()->isChecked();
    passwords()->enablePwnedReviewCheckbox()->click();
    const auto again = restarted();
    EXPECT_EQ(again->passwordTabViewController()->enablePwnedReviewCheckbox()->isChecked(), !before);
    EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey(QKPreferenceEnablePwnedDetection), !before);
}

// Beta is chosen in the pop-up, then the confirmation is answered with the button of that title.
TEST_F(PreferencesTest, TheBetaChannelIsConfirmedFirstAndCancelKeepsThePublicOne)
{
    struct Case {
        const char* answer;
        bool beta;
    };
    // Cancel comes first on purpose: the second pass leaves beta stored, and the restart after the
    // loop relies on that.
    for (const Case& c : {Case{"Cancel", false}, Case{"Switch to Beta", true}}) {
        SCOPED_TRACE(c.answer);
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // Both passes start from the public channel, so the result of one answer cannot carry over
        // into the next.
        defaults.setBool(false, QKPreferenceEnableBetaUpdatesKey);
        show(PreferenceController::UpdatesTabIdentifier);
        QKUpdatePreferenceViewController* pane = updates();
        ASSERT_TRUE(waitUntil([&] { return pane->channelDescriptionLabel()->text().contains("Public"); }));
        EXPECT_EQ(pane->channelDescriptionLabel()->textInteractionFlags(), Qt::NoTextInteraction)
            << "no live link on the public channel";

        // The choice alone changes nothing for good. It opens the confirmation, which is expected
        // to exist as soon as choose returns.
        choose(pane->releaseChannelPopUpButton(), QStringLiteral("Beta"));
        QKAlertViewController* confirmation = pane->switchToBetaConfirmation();
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(confirmation->alertTitle()->text(), "Switch to Beta Updates?");
        QStringList titles;
        // The button is found by its title, while the collected titles also fix the number and
        // order of the answers. If the title is absent the pointer stays null and the test ends
        // before the click.
        QKAlertButton* answer = nullptr;
        for (QKAlertButton* button : confirmation->buttons()) {
            titles << button->text();
            if (button->text() == QLatin1String(c.answer))
                answer = button;
        }
        EXPECT_EQ(titles, QStringList({"Switch to Beta", "Join Beta Mailing List", "Cancel"}));
        ASSERT_NE(answer, nullptr);
        answer->click();
        ASSERT_TRUE(waitUntil([&] { return !pane->switchToBetaConfirmation(); }));
        // The answer runs after the click; the description shows the public text all along.
        EXPECT_TRUE(waitUntil([&] {
            // The setting, the pop-up and the description must agree at the same moment. For
            // Cancel that is false, Public and the public text, so the pop-up has to go back from
            // Beta. For the switch it is true, Beta and the beta text.
            return defaults.boolForKey(QKPreferenceEnableBetaUpdatesKey) == c.beta &&
                   pane->releaseChannelPopUpButton()->currentText() == (c.beta ? "Beta" : "Public") &&
                   pane->channelDescriptionLabel()->text().contains(c.beta ? "Beta release"
                                                                           : "Public release");
        }));
        // Both lines compare with c.beta, so they demand the link and its interaction on the beta
        // channel and forbid them on the public one.
        EXPECT_EQ(pane->channelDescriptionLabel()->text().contains("<a href=\"https://"), c.beta);
        EXPECT_EQ(pane->channelDescriptionLabel()->textInteractionFlags() != Qt::NoTextInteraction, c.beta)
            << "the mailing-list link is live only on the beta channel";
    }

    const auto again = restarted();
    QKUpdatePreferenceViewController* shown = again->updateTabViewController();
    EXPECT_EQ(shown->releaseChannelPopUpButton()->currentText(), "Beta");
    // The description may be filled in after the pane is shown, so it is waited for, unlike the
    // pop-up.
    EXPECT_TRUE(waitUntil([&] { return shown->channelDescriptionLabel()->text().contains("Beta release"); }));
}

TEST_F(PreferencesTest, CheckForUpdatesInTheUpdatesPaneRunsACheck)
{
    // The updater is created before the tab is shown, so that the pane can pick it up. The pane
    // must use the delegate's own object, not a second one.
    delegate()._initializeSoftwareUpdater();
    show(PreferenceController::UpdatesTabIdentifier);
    EXPECT_EQ(updates()->softwareUpdater(), delegate().softwareUpdater());
    updates()->checkForUpdatesButton()->click();
    // The check may report after the click has returned. With no update source set up, its visible
    // result is an alert.
    ASSERT_TRUE(waitUntil([&] { return !startup.alerts.shown().isEmpty(); }));
    EXPECT_EQ(startup.alerts.shown().first().messageText, "Software updates are not set up");
}

// The setting is forced to true with no helper behind it. Showing the General pane has to correct
// both the stored value and the box.
TEST_F(PreferencesTest, LaunchAtLoginClaimedWithoutARunningHelperIsTurnedOff)
{
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("QKPreferenceLaunchAtLoginKey"));
    // Passing through another tab makes the next line a true change of tab, even if General was
    // already in front.
    show(PreferenceController::SecurityTabIdentifier);
    show(PreferenceController::GeneralTabIdentifier);
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("QKPreferenceLaunchAtLoginKey")));
    EXPECT_FALSE(general()->launchAtLoginCheckbox()->isChecked());
}

// Compares the pane of the open window with one built while the session type says Wayland.
TEST_F(PreferencesTest, AWaylandDesktopWithoutShortcutsIsNamedBesideTheHotKey)
{
    EXPECT_EQ(general()->view()->findChild<QLabel*>(QStringLiteral("hotKeyUnavailable")), nullptr)
        << "an X11 session grabs the key";
    qputenv("XDG_SESSION_TYPE", "wayland");
    // The pane is built by hand after the variable is set, because the window's own pane already
    // exists and carries no notice.
    QKGeneralPreferenceViewController pane;
    const auto* note = pane.view()->findChild<QLabel*>(QStringLiteral("hotKeyUnavailable"));
    // Removed before the assertions: a fatal one returns from the test at once and would leave the
    // variable set for later tests in the same process.
    qunsetenv("XDG_SESSION_TYPE");
    ASSERT_NE(note, nullptr) << "the private bus has no portal";
    EXPECT_TRUE(note->text().contains(QStringLiteral("no global shortcuts")));
}

// Takes the launch box through on, off and a failed on, checking the login item and the stored
// setting each time.
TEST_F(PreferencesTest, LaunchAtLoginWritesAndRemovesTheHelpersLoginItem)
{
    QKHKRegistrationManager& manager = QKHKRegistrationManager::defaultManager();
    const QString entry = LoginItems::entryPath(QKHKRegistrationManager::HelperAgentName);
    show(PreferenceController::GeneralTabIdentifier);
    // A program that exists and exits at once stands in for the helper, so the box can be turned
    // on without starting anything lasting.
    manager.setHelperAgentProgram(QStringLiteral("/bin/true"));
    general()->launchAtLoginCheckbox()->click();
    EXPECT_TRUE(LoginItems::isEnabled(QKHKRegistrationManager::HelperAgentName));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QKHKRegistrationManager::LaunchAtLoginKey));
    general()->launchAtLoginCheckbox()->click();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QKHKRegistrationManager::LaunchAtLoginKey));

    // No helper to start: the user is told, and the box and the setting stay off.
    manager.setHelperAgentProgram(startup.home.path() + QStringLiteral("/missing/SKEINHelperAgent"));
    general()->launchAtLoginCheckbox()->click();
    // The manager is shared by the whole process, so the program path is cleared before the fatal
    // assertion below can end the test.
    manager.setHelperAgentProgram({});
    // Exactly one alert in the whole test also shows that the successful on and off raised none.
    ASSERT_EQ(startup.alerts.shown().size(), 1);
    EXPECT_EQ(startup.alerts.shown().first().messageText,
              QStringLiteral("The helper program could not be found."));
    EXPECT_FALSE(general()->launchAtLoginCheckbox()->isChecked());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QKHKRegistrationManager::LaunchAtLoginKey));
    EXPECT_FALSE(QFileInfo::exists(entry));
}

// The Security pane's fingerprint controls against the keyring daemon and a fake reader.
class FingerprintPreferencesTest : public PreferencesTest {
  protected:
    // The base class opens the window before the keyring member exists. By the time this body runs
    // the fake reader is there, and the final change from General to Security makes the pane look
    // at it again.
    FingerprintPreferencesTest()
    {
        show(PreferenceController::SecurityTabIdentifier);
        show(PreferenceController::GeneralTabIdentifier);
        show(PreferenceController::SecurityTabIdentifier);
    }
    // The sheet attached to the preferences window, or null when there is none; the tests use it
    // to show that no password question was asked.
    QDialog* challengeSheet() { return SheetManager::shared().attachedSheet(preferences()->window()); }
    // The titles of the alerts shown since the test began, in order. The list is never emptied
    // between steps, so expected counts add up over a test.
    QStringList alertMessages()
    {
        QStringList messages;
        for (const ShownAlert& alert : startup.alerts.shown())
            messages << alert.messageText;
        return messages;
    }
    // The finger never comes and the person cancels the fingerprint prompt the action shows.
    void cancellingTheFingerprintPrompt(const std::function<void()>& action)
    {
        keyring.waitForever();
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        cancel.start(50);
        action();
        cancel.stop();
    }
    FingerprintKeyring keyring;
};

// Starts with an outdated item in the keyring, so turning the option on has to overwrite it with
// the password that opened the vault.
TEST_F(FingerprintPreferencesTest, TurningItOnReplacesAnOldItemAndOffRemovesItQuietly)
{
    keyring.store(QStringLiteral("an older password"));
    ASSERT_TRUE(security()->touchIDPreferenceButton()->isEnabled());
    security()->touchIDPreferenceButton()->click();
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("Fingerprint Isn't Forever")});
    EXPECT_EQ(keyring.stored().toQStringUnsafe(), QStringLiteral("correct horse"));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(FingerprintKeyring::EnabledKey));

    security()->touchIDPreferenceButton()->click();
    EXPECT_TRUE(keyring.stored().isEmpty());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(FingerprintKeyring::EnabledKey));
    security()->touchIDPreferenceButton()->click();
    security()->touchIDPreferenceButton()->click(); // off again, with no item left to remove
    // Two alerts for four clicks: one for each time it was turned on, none for turning it off.
    EXPECT_EQ(alertMessages().size(), 2) << alertMessages().join(u", ").toStdString();
}

// The one alert is the notice that also appears when turning it on succeeds. The cancelled prompt
// adds no error message, and the box and the setting go back to off.
TEST_F(FingerprintPreferencesTest, ACancelledFingerprintLeavesItOffWithoutAnAlert)
{
    cancellingTheFingerprintPrompt([&] { security()->touchIDPreferenceButton()->click(); });
    EXPECT_FALSE(security()->touchIDPreferenceButton()->isChecked());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(FingerprintKeyring::EnabledKey));
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("Fingerprint Isn't Forever")});
}

TEST_F(FingerprintPreferencesTest,
       TheStoredPasswordIsShownAfterTheFingerprintAloneWithoutAMasterPasswordQuestion)
{
    keyring.store(QStringLiteral("correct horse"));
    // The setting is off while the item stays in the keyring: retrieving the password depends on
    // the stored item and not on this option.
    UserDefaults::standardUserDefaults().setBool(false, FingerprintKeyring::EnabledKey);

    // A cancelled fingerprint prompt: nothing shown, nothing said.
    cancellingTheFingerprintPrompt([&] { security()->retrievePassword(); });
    EXPECT_EQ(challengeSheet(), nullptr) << "the way back for a forgotten password asks for no password";
    EXPECT_TRUE(alertMessages().isEmpty()) << alertMessages().join(u", ").toStdString();

    // A matching finger: the password, and Copy hands it to the clearing clipboard.
    keyring.reader->configure({});
    // Counted after the cancelled attempt, so that one is not included and the retrieval must add
    // exactly one.
    const int verifications = keyring.verifications();
    // The answer is prepared first because the alert appears and is answered inside
    // retrievePassword. The second button is Copy.
    startup.alerts.answerSuppressing(ModalResponse::SecondButton);
    security()->retrievePassword();
    EXPECT_EQ(challengeSheet(), nullptr);
    EXPECT_EQ(keyring.verifications(), verifications + 1) << "the fingerprint was asked for";
    EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("Retrieved Password")});
    EXPECT_EQ(startup.alerts.shown().last().informativeText, QStringLiteral("correct horse"));
    EXPECT_TRUE(QVEraseboard::sharedEraseboard().isHoldingValue());
    // The clipboard object is shared by the process, so the password is taken out of it before the
    // next test runs.
    QVEraseboard::sharedEraseboard().clearIfStillHolding();
}

// Saves a picture of each pane. Only the saving is checked, not the look of the pictures.
TEST_F(PreferencesTest, ScreenshotsOfEveryPane)
{
    QDir().mkpath(artifactDirectory());
    const QList<std::pair<QString, QString>> panes{
        {PreferenceController::GeneralTabIdentifier, QStringLiteral("general")},
        {PreferenceController::SecurityTabIdentifier, QStringLiteral("security")},
        {PreferenceController::PasswordsTabIdentifier, QStringLiteral("passwords")},
        {PreferenceController::UpdatesTabIdentifier, QStringLiteral("updates")},
    };
    for (const auto& [identifier, name] : panes) {
        show(identifier);
        QWidget* window = preferences()->window();
        // The window changes size with the pane. Grabbing before the animation ends would catch it
        // at a size in between.
        ASSERT_TRUE(waitUntil([&] { return !preferences()->contentViewController()->windowAnimation(); }));
        EXPECT_TRUE(
            window->grab().save(artifactDirectory() + QStringLiteral("/preferences-%1.png").arg(name)));
    }
}

// Goes from a shorter pane to a taller one. The top-left corner must stay where it was, so the
// added height can only appear at the bottom.
TEST_F(PreferencesTest, ATallerPaneGrowsTheWindowDownwardsKeepingItsTopLeft)
{
    show(PreferenceController::PasswordsTabIdentifier);
    QWidget* window = preferences()->window();
    // The starting geometry counts only once the first resize is over; taken during it, the later
    // comparison would measure the wrong change.
    ASSERT_TRUE(waitUntil([&] { return !preferences()->contentViewController()->windowAnimation(); }));
    const QRect before = window->geometry();
    show(PreferenceController::GeneralTabIdentifier);
    ASSERT_TRUE(waitUntil([&] { return !preferences()->contentViewController()->windowAnimation(); }));
    EXPECT_EQ(window->geometry().topLeft(), before.topLeft());
    EXPECT_GT(window->geometry().height(), before.height());
}

} // namespace
} // namespace rr::test
