/*
 * Drives first-run setup from the welcome step to the finished vault, by clicks and keys where a
 * user would use them, and checks what is stored and whether the vault opens again. SetupUnderTest
 * launches the program without a vault and is the base of all tests here. The cloud part is tested
 * twice: against FakeCloud, which records calls and answers at once, and against a real server
 * process with the program's own pages. Whatever setup must find at launch, such as a reader,
 * cloud services or settings, has to be in place before SetupUnderTest is built.
 */
#include "tests/app/StartupFixture.h"

#include "app/LCAccountTabViewController.h"
#include "app/LCAccountWindowController.h"
#include "app/QKSetupCloudAccountServices.h"
#include "app/QKSetupViewController.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/QKTitleBarAccessoryViewController.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/SheetManager.h"
#include "platform/ui/Workspace.h"
#include "sync/QKBackupSyncKeyReminder.h"
#include "tests/frameworks/QVBioAuth/FakeFprintd.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "tests/support/CloudServerProcess.h"
#include "uikit/QKButton.h"
#include "uikit/QKColor.h"
#include "uikit/QKMaskToggleView.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <future>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Qt keeps bus connections by name, so the same name opens the connection and drops it again.
const QString kBusName = QStringLiteral("setup-fingerprint-bus");

// A fresh launch with no vault: the main window shows first-run setup. The fingerprint reader
// lives on a private bus, present only when the test starts the fake.
class SetupUnderTest {
  public:
    // beforeLaunch runs in the new home, before the program starts (its settings).
    explicit SetupUnderTest(const std::function<void()>& beforeLaunch = {})
    {
        // Set before the launch, so that setup already looks for a reader on the private bus and a
        // real reader on the machine cannot change which steps are shown.
        QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(
            PrivateSessionBus::shared().connect(kBusName));
        if (beforeLaunch)
            beforeLaunch();
        startup.launch();
    }
    // The configuration is shared by the whole process, so it goes back to the system bus before
    // the private connection is dropped. The fixture is a member and is destroyed only after this
    // body has run.
    ~SetupUnderTest()
    {
        QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(QDBusConnection::systemBus());
        QDBusConnection::disconnectFromBus(kBusName);
    }

    EditWindowController* window() const { return startup.document()->editWindowController(); }
    // Null once the window has no setup view controller, as after a restart with a finished vault.
    QKSetupViewController* setup() const
    {
        return qobject_cast<QKSetupViewController*>(window()->setupViewController());
    }
    void show()
    {
        // A fixed size keeps the pictures alike from run to run.
        window()->window()->resize(960, 640);
        window()->window()->show();
    }
    void screenshot(const QString& name)
    {
        QDir().mkpath(artifactDirectory());
        EXPECT_TRUE(window()->window()->grab().save(artifactDirectory() + "/setup-" + name + ".png"));
    }
    // Checks first that a user could press the button. Otherwise the click would have no effect
    // and show up only later, as a step that did not change. A failed check ends this helper but
    // not the test that called it.
    void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clears the field, then sends real key events, so the checks made on each edit run as they do
    // for a user. A tab character moves the focus and is not entered.
    void type(QLineEdit* field, const QString& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }
    void typePair(const QString& password, const QString& confirmation)
    {
        type(setup()->passwordField(), password);
        type(setup()->confirmationField(), confirmation);
    }
    // Welcome, then the master password, up to the step after it.
    void createVault(const QString& password)
    {
        // Skipping sync leads straight to the password step, with no cloud account involved.
        click(setup()->skipSyncSetupButton());
        ASSERT_EQ(setup()->currentStep(), QKSetupViewController::StepPassword);
        typePair(password, password);
        click(setup()->passwordButton());
        // Waits only for the password step to be left, since the next one depends on the reader:
        // the fingerprint step with one, the statistics step without.
        ASSERT_TRUE(waitUntil([&] { return setup()->currentStep() != QKSetupViewController::StepPassword; }));
    }

    StartupFixture startup;
};

TEST(FirstRunSetup, NewVaultMadeThroughSetupOpensAgainWithItsPasswordAfterARestart)
{
    // Leading spaces are part of the password, never trimmed.
    const QString password = QStringLiteral("  correct horse battery staple");
    // No fake reader is started in this test, so the fingerprint step must be left out.
    SetupUnderTest run;
    run.show();
    ASSERT_TRUE(run.window()->setupNewDatabase());
    ASSERT_NE(run.setup(), nullptr);
    EXPECT_TRUE(run.setup()->view()->isVisible());
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepWelcome);
    run.screenshot("1-welcome");

    run.createVault(password);
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepStatistics)
        << "no reader: no fingerprint step";
    EXPECT_TRUE(run.startup.alerts.shown().isEmpty());
    EXPECT_FALSE(run.startup.delegate->isLocked());
    EXPECT_TRUE(run.setup()->passwordField()->text().isEmpty())
        << "the typed password is not left in the fields";

    // The switch on this page was not touched, so the button goes on with statistics turned off.
    run.click(run.setup()->enableStatisticsButton());
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepPwned);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference));
    run.click(run.setup()->enablePasswordReviewButton());

    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepFinished);
    // Finishing has to clear the new-vault state and hide the setup view without showing the lock
    // screen, as the vault is already open.
    EXPECT_FALSE(run.window()->setupNewDatabase());
    EXPECT_FALSE(run.window()->isShowingLoginView());
    EXPECT_FALSE(run.setup()->view()->isVisible());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("QKPreferenceEnablePwnedDetection"));
    EXPECT_FALSE(run.startup.document()->categories().isEmpty()) << "the sample data was installed";
    ASSERT_TRUE(waitUntil([&] { return run.window()->titleBarAccessoryViewController() != nullptr; }))
        << "a new vault without a sync key is offered the tutorials";
    EXPECT_EQ(run.window()->titleBarAccessoryViewController()->type(),
              QKTitleBarAccessoryViewController::GettingStartedBanner);
    run.screenshot("6-finished");

    // Closed, then opened by another manager on the file: only the password as typed opens it.
    VeilDBManager::sharedManager().reallyCloseDatabase();
    VeilDBManager second(QUrl::fromLocalFile(run.startup.document()->databaseFilePath()));
    // A new manager has to be given the iteration count the vault was made with. With another
    // count the derived key differs and even the right password is refused.
    second.setKdfIterations(StartupFixture::kIterations);
    // Without its two leading spaces it is another password. This open has to fail first, or the
    // next one would prove nothing about the spaces.
    EXPECT_FALSE(second.openRurureruDatabaseWithPassword(StartupFixture::secret(password.trimmed())));
    ASSERT_TRUE(second.openRurureruDatabaseWithPassword(StartupFixture::secret(password)));
    // Reading the entries shows that the contents can be decrypted and that the sample data
    // reached the file.
    EXPECT_GT(second.getScalar("SELECT COUNT(*) FROM entries").toInt(), 0);
    second.closeDatabase();
}

TEST(FirstRunSetup, RestartAfterSetupShowsTheLockScreenThatTakesTheNewPassword)
{
    SetupUnderTest run;
    run.createVault("Tr0ub4dor&3 staple");
    // Called directly to finish setup in one go, without the statistics and password review pages.
    run.setup()->skipSyncSetup();
    ASSERT_FALSE(run.window()->setupNewDatabase());

    // Close everything, then start again on the same folders.
    VeilDBManager::sharedManager().reallyCloseDatabase();
    // The old delegate is destroyed before the new one is made. Assigning the new one directly
    // would build it while the first still lives, and two programs would share the folders for a
    // moment.
    run.startup.delegate.reset();
    run.startup.delegate = std::make_unique<AppDelegate>();
    run.startup.launch();
    ASSERT_NE(run.startup.document(), nullptr);
    // The vault file is found this time, so the window goes to the lock screen and builds no setup
    // view. From here on setup() gives null.
    EXPECT_FALSE(run.window()->setupNewDatabase());
    EXPECT_TRUE(run.window()->isShowingLoginView());
    EXPECT_EQ(run.window()->setupViewController(), nullptr);

    run.type(run.window()->activeMasterPasswordField(), "Tr0ub4dor&3 staple");
    run.click(run.window()->loginButton());
    // The lock screen may go away some time after the click, so it is awaited.
    EXPECT_TRUE(waitUntil([&] { return !run.window()->isShowingLoginView(); }));
    EXPECT_FALSE(run.startup.delegate->isLocked());
}

TEST(FirstRunSetup, PasswordPairMustBeEqualAndNotBlank)
{
    struct Case {
        const char* name;
        QString password;
        QString confirmation;
        // The expected validity, which must also be the enabled state of the button.
        bool valid;
        QString reason; // shown under the pair; empty: nothing shown
    };
    const QString blank = QStringLiteral("The password cannot be only spaces");
    const QString mismatch = QStringLiteral("The passwords do not match");
    // A mismatch is reported only when more typing could not mend it. "sec" and the empty text are
    // beginnings of "secret", so nothing is shown for them. "secret2" does not begin "secret1",
    // and "secret " is already longer than "secret", so both are reported.
    const QList<Case> cases{
        {"empty", "", "", false, ""},
        {"only spaces", "   ", "   ", false, blank},
        {"only tabs", "\t\t", "\t\t", false, ""}, // typed, Tab moves on: both stay empty
        {"only no-break spaces", QString(2, QChar(0x00A0)), QString(2, QChar(0x00A0)), false, blank},
        {"leading spaces kept", "  secret", "  secret", true, ""},
        {"different", "secret1", "secret2", false, mismatch},
        {"differs by a trailing space", "secret", "secret ", false, mismatch},
        {"confirmation missing", "secret", "", false, ""},
        {"confirmation still being typed", "secret", "sec", false, ""},
    };
    // One run serves all cases, since typePair clears both fields and no case submits its pair.
    SetupUnderTest run;
    run.click(run.setup()->skipSyncSetupButton());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.typePair(c.password, c.confirmation);
        EXPECT_EQ(run.setup()->_passwordsAreValid(), c.valid);
        EXPECT_EQ(run.setup()->passwordButton()->isEnabled(), c.valid);
        // isHidden looks at the label's own state and not at whether its window is on the screen.
        EXPECT_EQ(run.setup()->errorField()->isHidden(), c.reason.isEmpty());
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(run.setup()->errorField()->text(), c.reason);
        }
    }

    // A forced submission of an invalid pair only says so, until the pair is mended.
    run.typePair("   ", "   ");
    // The button is disabled for such a pair and cannot be clicked, so the submission is called
    // directly.
    run.setup()->setPassword();
    EXPECT_FALSE(run.setup()->errorField()->isHidden());
    EXPECT_EQ(run.setup()->errorField()->text(), "Password is not valid, try again");
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepPassword);
    // A refused pair must leave no vault file behind, or the next start would show a lock screen
    // for it.
    EXPECT_FALSE(run.startup.document()->veilDBManager().databaseExists());
    run.typePair("secret", "secret");
    EXPECT_TRUE(run.setup()->errorField()->isHidden()) << "the error stayed after the pair was mended";
}

// A help link that cannot be opened says so and shows its address.
TEST(FirstRunSetup, HelpLinkThatCannotOpenShowsItsAddress)
{
    SetupUnderTest run;
    run.show();
    run.createVault("links");
    // The handler is shared by the whole process. The real opener is put back right after the call
    // and before the assertions, because a failed ASSERT returns at once and would leave later
    // tests with this one.
    QVBundledURLHandler::sharedHandler().setOpener([](const QUrl&) { return false; });
    // Made only now, so it holds just the alerts raised by the link.
    AlertScript alerts{1000};
    run.setup()->learnMore();
    QVBundledURLHandler::sharedHandler().setOpener(&Workspace::openURL);
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown().first().messageText, "The page could not be opened");
    // The expected address is looked up under its key, so the test holds when the address changes.
    EXPECT_TRUE(alerts.shown().first().informativeText.contains(
        QVBundledURLHandler::sharedHandler()
            .URLforKey(QStringLiteral("QVAnonymousStatisticsDetailsURLKey"))
            .toString()));
}

TEST(FirstRunSetup, MaskingCarriesThePairAcrossAndKeepsItValid)
{
    SetupUnderTest run;
    run.show();
    run.click(run.setup()->skipSyncSetupButton());
    QKSetupViewController* setup = run.setup();
    // Unmasking swaps the visible pair of fields. Typing then goes to the plain pair, and the
    // button has to follow that pair.
    setup->maskingButton()->setChecked(false);
    EXPECT_TRUE(setup->unmaskedPasswordField()->isVisible());
    EXPECT_FALSE(setup->passwordField()->isVisible());
    run.type(setup->unmaskedPasswordField(), "plain pair");
    run.type(setup->unmaskedConfirmationField(), "plain pair");
    EXPECT_TRUE(setup->passwordButton()->isEnabled());

    // Masking again has to copy both texts back. If one were lost, the pair would no longer match
    // and the button would go dead without any edit by the user.
    setup->maskingButton()->setChecked(true);
    EXPECT_TRUE(setup->passwordField()->isVisible());
    EXPECT_FALSE(setup->unmaskedPasswordField()->isVisible());
    EXPECT_EQ(setup->passwordField()->text(), "plain pair");
    EXPECT_EQ(setup->confirmationField()->text(), "plain pair");
    EXPECT_TRUE(setup->_passwordsAreValid());
    EXPECT_EQ(setup->passwordField()->echoMode(), QLineEdit::Password);

    // Every edit of the shown pair is checked again.
    run.type(setup->passwordField(), "changed");
    // The confirmation still reads "plain pair", so the new password no longer matches it.
    EXPECT_FALSE(setup->passwordButton()->isEnabled());
}

TEST(FirstRunSetup, StrengthWarningShowsForWeakPasswordsOnly)
{
    struct Case {
        const char* name;
        QString password;
        // Whether any warning text is expected. Its wording is not checked.
        bool warns;
    };
    // The order matters: the strong password comes after two weak ones, so it passes only if the
    // earlier warning is taken away again.
    const QList<Case> cases{
        {"common word", "password", true},
        {"keyboard row", "qwerty123", true},
        {"long random phrase", "vX9#qLm2!rTz8@wPk4$", false},
        {"empty", "", false},
    };
    SetupUnderTest run;
    run.show();
    run.click(run.setup()->skipSyncSetupButton());
    QTextEdit* warnings = run.setup()->warningsTextView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the password field is filled, so the warning must not wait for a confirmation.
        run.type(run.setup()->passwordField(), c.password);
        EXPECT_EQ(!warnings->toPlainText().isEmpty(), c.warns) << warnings->toPlainText().toStdString();
    }
    // A weak password with a matching confirmation still gets its warning, and now the colour is
    // checked as well.
    run.type(run.setup()->passwordField(), "password");
    run.type(run.setup()->confirmationField(), "password");
    // The named colour is resolved for this same widget, so both sides of the comparison use the
    // same palette.
    EXPECT_EQ(warnings->palette().color(QPalette::Text), QKColor::named("redAlertColor").resolve(warnings));
    run.screenshot("2-password");
}

TEST(FirstRunSetup, FingerprintStepIsShownOnlyWithAReader)
{
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "reader" : "no reader");
        // Declared before the run, so the reader is on the bus when the program starts and leaves
        // only after the program has ended. Each pass of the loop begins with a program of its
        // own.
        std::unique_ptr<FakeFprintd> fake;
        if (reader)
            fake = std::make_unique<FakeFprintd>(PrivateSessionBus::shared().address());
        SetupUnderTest run;
        run.show();
        run.createVault("fingerprint test");
        EXPECT_EQ(run.setup()->currentStep(),
                  reader ? QKSetupViewController::StepTouchID : QKSetupViewController::StepStatistics);
        // The reader must decide both the step and the visibility of its view.
        EXPECT_EQ(run.setup()->enableTouchIDView()->isVisible(), reader);
        if (reader)
            run.screenshot("3-fingerprint");
    }
}

TEST(FirstRunSetup, FingerprintUnlockKeepsTheNewMasterPasswordInTheKeyring)
{
    // The keyring has to be on the bus before setup tries to store the password there.
    ASSERT_TRUE(PrivateSessionBus::shared().startKeyring());
    // Started before the program, otherwise setup would go past the fingerprint step.
    FakeFprintd fake(PrivateSessionBus::shared().address());
    SetupUnderTest run;
    run.show();
    run.createVault("kept in the keyring");
    ASSERT_EQ(run.setup()->currentStep(), QKSetupViewController::StepTouchID);

    run.click(run.setup()->enableTouchIDLoginButton());
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepStatistics);
    EXPECT_TRUE(run.startup.alerts.shown().isEmpty());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("QKTouchIDEnabledKey"));
    // Looks up the item by the account name under which setup is expected to store it. The item is
    // read back here and not through the program, so the test sees what the keyring really holds.
    auto item = QVKeychainItem::initWithAccountName("QKTouchIDKeychainAccountName", "test", nullptr);
    ASSERT_TRUE(item);
    SecureString stored;
    ASSERT_EQ(item->lookupPassword(stored), QVKeychainItem::statusSuccess);
    // The password is kept whole, as it was typed on the password step.
    EXPECT_EQ(stored, StartupFixture::secret("kept in the keyring"));
    run.screenshot("4-statistics");

    // Going on without fingerprint unlock removes the item again.
    EXPECT_EQ(item->removePassword(), QVKeychainItem::statusSuccess);
}

TEST(FirstRunSetup, ReviewAndStatisticsChoicesAreStored)
{
    SetupUnderTest run;
    run.show();
    run.createVault("choices");
    // The switch only makes the choice. It is stored when the button below is clicked.
    run.click(run.setup()->enableStatisticsSwitch());
    run.click(run.setup()->enableStatisticsButton());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference));
    run.screenshot("5-password-review");
    run.click(run.setup()->disablePasswordReviewButton());
    // Declining the review must also finish setup, the same as accepting it.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("QKPreferenceEnablePwnedDetection"));
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepFinished);
}

// The sync subsystem's side of setup: records what the setup asks and answers as scripted.
class FakeCloud : public QKSetupCloudServices {
  public:
    struct Pages : LCAccountTabViewController {
        explicit Pages(FakeCloud* owner) : cloud(owner) {}
        // The QPointer turns null when a parent widget has already deleted the view, so it is not
        // deleted twice.
        ~Pages() override { delete widget; }
        // Made on the first call and then returned again, so setup gets the same widget each time
        // while it lives.
        QWidget* view() override
        {
            if (!widget)
                widget = new QLabel("cloud account pages");
            return widget;
        }
        // Kept in the FakeCloud, so a test can call setup the way the pages would after a user's
        // input.
        void setDelegate(LCAccountTabViewControllerDelegate* delegate) override
        {
            cloud->delegate = delegate;
        }
        void setShowsSetupNavigationControls(bool) override {}
        void setAccountSetupWillGenerateNewSyncKey(bool) override {}
        void showWelcome() override { cloud->shown << "welcome"; }
        void showWelcomeWithError(const Error&) override { cloud->shown << "welcome with error"; }
        void showWelcomeSyncKeyScanning() override { cloud->shown << "scanning"; }
        void resetWelcomeControls() override {}
        void showCreateAccountWithUsername(const QString& name) override { cloud->shown << "create " + name; }
        void showSignInWithUsername(const QString&, const Error&) override { cloud->shown << "sign in"; }
        void showSuccess() override { cloud->shown << "success"; }
        void showSuccessWithNoLCAccountInfo() override { cloud->shown << "success without account"; }
        FakeCloud* cloud;
        QPointer<QWidget> widget;
    };

    // The caller owns the pages, while this object stays reachable from them through its plain
    // pointer.
    std::unique_ptr<LCAccountTabViewController> makeAccountTabViewController() override
    {
        return std::make_unique<Pages>(this);
    }
    // Chooses scanning at once without showing a sheet. With accountExists set, a collected user
    // name therefore leads to the scanning page.
    void showAccountExistsSheet(QWidget*, const QString&, std::function<void(int)> completion) override
    {
        completion(AccountExistsScanSyncKey);
    }
    // Reports the flag the test has set, with an empty error, as a lookup that succeeded.
    void doesAccountExistForEmail(const QString&, AccountCheck result) override
    {
        result(accountExists, Error());
    }
    bool generateAndSetSyncKey(Error*) override
    {
        calls << "generate key";
        return true;
    }
    // Built from the pointer and the size, since key bytes need no terminating zero. The three
    // bytes of KEY are recorded as "set scanned key KEY".
    void setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result, SyncKeyCompletion completion) override
    {
        calls << "set scanned key " + QString::fromUtf8(reinterpret_cast<const char*>(result.syncKey.data()),
                                                        qsizetype(result.syncKey.size()));
        completion(true, Error());
    }
    bool deleteSyncKeyChangesetRemotesAndChangesetDb(Error*) override { return true; }
    void cacheAccountId() override { calls << "cache account"; }
    // Also records whether the vault was open at that moment, since an entry can be saved only
    // into an open vault.
    void saveEntryWithCloudUser(VeilDBManager& manager, const QVRurureruCloudUser& user) override
    {
        calls << "save entry " + user.email + (manager.isDatabaseUnlocked() ? " (open)" : " (closed)");
    }
    // Recorded before the completion runs, so whatever setup does in answer to it comes later in
    // calls.
    void initializeRurureruCloudService(std::function<void()> completion) override
    {
        calls << "initialize cloud";
        completion();
    }
    void setupBackupSyncKeyReminder() override { calls << "reminder"; }
    void startEndSessionPolling() override { calls << "polling"; }

    // Null until setup has made the pages and set itself as their delegate.
    LCAccountTabViewControllerDelegate* delegate = nullptr;
    bool accountExists = false;
    QStringList shown;
    QStringList calls;
};

// Registers the fake for one test.
struct CloudRegistration {
    // The member is initialized before this body runs, so the fake exists although it is declared
    // last. A test has to make the registration before SetupUnderTest, because setup asks for its
    // pages during the launch.
    CloudRegistration() { QKSetupViewController::setCloudServices(cloud); }
    // Takes the fake away again, so the next test starts without it.
    ~CloudRegistration() { QKSetupViewController::setCloudServices(nullptr); }
    std::shared_ptr<FakeCloud> cloud = std::make_shared<FakeCloud>();
};

TEST(FirstRunSetup, ScannedSyncKeyMakesTheVaultWithItsPasswordAndSkipsThePasswordStep)
{
    // Declared before the run, so it is also destroyed after it, while the pages in between still
    // need the fake.
    CloudRegistration registration;
    FakeCloud& cloud = *registration.cloud;
    SetupUnderTest run;
    run.show();
    // A delegate shows that setup has made the cloud pages and connected itself to them.
    ASSERT_NE(cloud.delegate, nullptr);
    EXPECT_EQ(cloud.shown, QStringList{"welcome"});

    // Set before the user name is handed over, as the answer is read during that call.
    cloud.accountExists = true;
    cloud.delegate->accountSetupCollectedUsername("me@example.org");
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepCloudAccountInProgress);
    // The lookup says the account exists, the sheet answers with scanning, and so the scanning
    // page must come next.
    ASSERT_TRUE(waitUntil([&] { return cloud.shown.contains("scanning"); }));

    // Carries the master password, an account id and a key of three bytes. With the password
    // included, the vault can be made without asking for one.
    LCSyncKeyScanResult scan{StartupFixture::secret("scanned master"), "auth-1", SecureBytes("KEY", 3)};
    cloud.delegate->accountSetupCollectedSyncKeyScanResult(scan);
    ASSERT_TRUE(waitUntil([&] { return cloud.shown.contains("success"); }));
    EXPECT_TRUE(cloud.calls.contains("set scanned key KEY"));
    // The type of sync is stored as soon as the import has succeeded, before the user continues.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("QKSyncTypePreferenceKey"),
              "QKSyncTypeQuorvat");

    cloud.delegate->accountSetupCompletedContinueButtonPressed();
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepStatistics)
        << "the password step is not shown";
    EXPECT_EQ(QKSetupViewController::abortLocationName(), "completed");
    VeilDBManager& manager = run.startup.document()->veilDBManager();
    // Closing and opening again shows that the scanned password, and not some other one, protects
    // the vault.
    manager.reallyCloseDatabase();
    EXPECT_TRUE(manager.openRurureruDatabaseWithPassword(StartupFixture::secret("scanned master")));
}

TEST(FirstRunSetup, NewCloudAccountIsStoredAfterThePasswordStep)
{
    CloudRegistration registration;
    FakeCloud& cloud = *registration.cloud;
    SetupUnderTest run;
    run.show();
    // accountExists is false by default, so the same call now leads to the page for creating an
    // account.
    cloud.delegate->accountSetupCollectedUsername("new@example.org");
    ASSERT_TRUE(waitUntil([&] { return cloud.shown.contains("create new@example.org"); }));
    // The details arrive before there is a vault to keep them in, so setup has to hold them until
    // the password step is done.
    cloud.delegate->accountSetupShouldPersistAccountDetails(
        {"new@example.org", StartupFixture::secret("pw"), {}, {}, {}, "u1"});
    cloud.delegate->accountSetupCompletedContinueButtonPressed();
    ASSERT_EQ(run.setup()->currentStep(), QKSetupViewController::StepPassword);

    run.typePair("cloud vault", "cloud vault");
    run.click(run.setup()->passwordButton());
    // Polling is the last call expected, so once it is there the whole list can be compared.
    ASSERT_TRUE(waitUntil([&] { return cloud.calls.contains("polling"); }));
    // The exact order counts: the entry is saved while the vault is open, the key is made before
    // the reminder about it, and polling begins only when the cloud has been initialized.
    EXPECT_EQ(cloud.calls, (QStringList{"save entry new@example.org (open)", "generate key", "reminder",
                                        "cache account", "initialize cloud", "polling"}));
    // The request has been carried out and must be cleared, or it could be carried out a second
    // time.
    EXPECT_FALSE(run.setup()->initializeRurureruCloudAfterCreatingDatabase());
}

// The cloud pages of the program itself, against the reference server on loopback.
class CloudSetupUnderTest {
  public:
    // The settings are written by the function that SetupUnderTest calls before the launch. It
    // needs the server's port and certificate file, which is why server is declared before run and
    // already exists here.
    CloudSetupUnderTest()
        : run([this] {
              // The program finds the server through its configuration file, as a user sets it up.
              QDir().mkpath(Paths::applicationSupport());
              QFile file(Paths::applicationSupport() + QStringLiteral("/CloudServerConfiguration.plist"));
              ASSERT_TRUE(file.open(QIODevice::WriteOnly));
              file.write(
                  QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                 "<key>LCServerHostnameKey</key><string>localhost</string>"
                                 "<key>LCServerPortKey</key><integer>%1</integer></dict></plist>\n")
                      .arg(server.port())
                      .toUtf8());
              // The authority file of the test server, so that the client can check its
              // certificate.
              UserDefaults::standardUserDefaults().setObject(server.caFile(), QVRurureruCloudCAFileKey);
          })
    {
        run.show();
    }
    // Runs before the members are destroyed, so the server is still there to answer the sign-out.
    // After it the program goes first and the server last.
    ~CloudSetupUnderTest()
    {
        // The shared client keeps its session in memory: the next test starts signed out.
        onWorker([] {
            Error error;
            return QVCloudClient::sharedClient().signOut(&error);
        });
        // The address of this server means nothing to the next test, which gets a server of its
        // own.
        QVCloudClient::sharedClient().setServerURL(QUrl());
        QKSetupViewController::setCloudServices(nullptr);
    }

    // A blocking call of the client, off the main thread, while the interface goes on.
    static bool onWorker(const std::function<bool()>& call)
    {
        // The call runs on its own thread while the main thread polls without blocking, so calls
        // that need the main thread can still be served. The wait has a limit of 30 seconds.
        std::future<bool> done = std::async(std::launch::async, call);
        waitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
        // Blocks if the call is still running after the limit, so the references captured by the
        // caller stay valid until the call has ended.
        return done.get();
    }
    // An account made elsewhere, before this computer asks about it.
    bool createAccountOnServer(const QString& email, const QString& password)
    {
        // Uses a client of its own, so the shared client of the program stays signed out and knows
        // nothing of the account.
        return onWorker([&] {
            QVCloudClient other;
            other.setServerURL(QVCloudClient::sharedClient().serverURL());
            Error error;
            return other.createAccount(QVRurureruCloudUser::userWithEmail(email,
                                                                          StartupFixture::secret(password),
                                                                          "Ada", "Lovelace", "localhost"),
                                       &error);
        });
    }

    // Null while setup shows no cloud pages or pages of another kind, so callers check it before
    // use.
    LCAccountTabContainer* pages() const
    {
        return dynamic_cast<LCAccountTabContainer*>(run.setup()->accountTabViewController());
    }
    // Tests the pages for null first, as they may not be there yet. The longer limit leaves time
    // for the exchange with the server.
    bool waitForTab(int tab) const
    {
        return waitUntil([&] { return pages() && pages()->selectedTab() == tab; }, 20000);
    }
    // The sheet now attached to the main window, or null when there is none. It can change with
    // each event, so tests ask again and keep no pointer.
    QDialog* sheet() const { return SheetManager::shared().attachedSheet(run.window()->window()); }
    // Waits for the focus first, since setting the focus later could disturb the typing. The click
    // then checks that the address has enabled the button.
    void typeWelcomeEmail(const QString& email)
    {
        ASSERT_TRUE(waitUntil([&] { return pages()->welcomeViewController()->emailField->hasFocus(); }));
        run.type(pages()->welcomeViewController()->emailField, email);
        run.click(pages()->welcomeViewController()->continueButton);
    }

    // Has to stay before run: members are built in this order, and the launch already needs the
    // server.
    test::CloudServerProcess server{QStringLiteral(CLOUD_SERVER_PROGRAM)};
    SetupUnderTest run;
};

TEST(FirstRunSetupCloudSync, NewAccountMadeOnTheSetupPagesIsKeptInTheNewVaultWithANewSyncKey)
{
    CloudSetupUnderTest cloud;
    // Without a server all later waits would run out, so the test stops here with the errors of
    // the process.
    ASSERT_TRUE(cloud.server.isRunning()) << cloud.server.errors().toStdString();
    ASSERT_NE(cloud.pages(), nullptr) << "a configured cloud shows its pages at first run";
    EXPECT_EQ(cloud.pages()->selectedTab(), LCAccountTabContainer::TabWelcome);
    LCWelcomeViewController* welcome = cloud.pages()->welcomeViewController();
    EXPECT_FALSE(welcome->continueButton->isEnabled());
    cloud.run.type(welcome->emailField, "a@");
    EXPECT_FALSE(welcome->continueButton->isEnabled()) << "too short and not an address";
    cloud.run.screenshot("cloud-1-welcome");

    // The spaces and capitals are there on purpose: the next page must show the address trimmed
    // and in lower case.
    cloud.typeWelcomeEmail("  New.User@Example.org ");
    ASSERT_TRUE(cloud.waitForTab(LCAccountTabContainer::TabCreateAccount)) << "no account yet: creation";
    EXPECT_EQ(cloud.run.setup()->currentStep(), QKSetupViewController::StepCloudAccountInProgress);
    LCCreateAccountViewController* form = cloud.pages()->createAccountViewController();
    EXPECT_EQ(form->emailField->text(), "new.user@example.org");
    cloud.run.type(form->firstNameField, "Grace");
    cloud.run.type(form->lastNameField, "Hopper");
    // Typed into whichever field is shown, so the test does not depend on whether the password is
    // masked.
    cloud.run.type(form->maskToggleView->activeTextField(), "Cloud Passphrase 4711");
    form->tosCheckboxButton->setChecked(true);
    cloud.run.screenshot("cloud-2-create-account");
    cloud.run.click(form->submitButton);
    ASSERT_TRUE(cloud.waitForTab(LCAccountTabContainer::TabSuccess))
        << form->errorLabel->text().toStdString();
    EXPECT_EQ(cloud.pages()->successViewController()->titleTextField->text(), "Rurureru Cloud is Ready");
    cloud.run.screenshot("cloud-3-success");
    EXPECT_FALSE(cloud.run.setup()->hasDatabaseBeenCreated()) << "the vault comes with the password";

    // The account is ready but there is no vault yet, so continuing must lead to the password
    // step.
    cloud.run.click(cloud.pages()->successViewController()->continueSetupButton);
    ASSERT_EQ(cloud.run.setup()->currentStep(), QKSetupViewController::StepPassword);
    // Different from the cloud password, so the checks below can tell the two apart.
    cloud.run.typePair("vault master 31", "vault master 31");
    cloud.run.click(cloud.run.setup()->passwordButton());
    ASSERT_TRUE(
        waitUntil([&] { return cloud.run.setup()->currentStep() == QKSetupViewController::StepStatistics; }));

    VeilDBManager& manager = cloud.run.startup.document()->veilDBManager();
    EXPECT_TRUE(QVSessionSyncKeyHelper::syncKeyExists(manager)) << "a new sync key for the new account";
    // A date here means the backup reminder was set up, as a key made on this computer has no
    // other copy yet.
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .objectForKey(QKBackupSyncKeyReminder::QKBackupSyncKeyReminderDateKey)
                     .isNull());
    EXPECT_EQ(manager.getSyncUsername(), "new.user@example.org");
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("QKSyncTypePreferenceKey"),
              "QKSyncTypeQuorvat");
    // The account made on the pages must leave the program signed in, with no second sign-in after
    // the vault is made.
    EXPECT_TRUE(QVSession::sharedSession().sessionClient().isAuthorized());
    // Searches by the entry's name, so the sample entries are not counted.
    QList<DMEntryPtr> entries = DMEntry::getEntriesWhere(QStringLiteral("e.name = ?"), {"Rurureru Cloud"});
    ASSERT_EQ(entries.size(), 1) << "the account is kept as an entry";
    // The fields are loaded separately from the entries and have to be there before the loop reads
    // them.
    DMEntry::loadAssociations(entries);
    QStringList values;
    for (const DMFieldPtr& field : entries.first()->fields())
        values << field->value();
    EXPECT_TRUE(values.contains("new.user@example.org") && values.contains("Cloud Passphrase 4711"))
        << values.join(u'|').toStdString();
    // The password is kept in the vault entry but must not appear anywhere in what the server has
    // stored.
    EXPECT_FALSE(cloud.server.storedBytes().contains("Cloud Passphrase 4711"))
        << "the server got the password";
}

TEST(FirstRunSetupCloudSync, AddressWithAnAccountGivesTheSheetWhoseChoicesLeadOn)
{
    CloudSetupUnderTest cloud;
    ASSERT_TRUE(cloud.server.isRunning()) << cloud.server.errors().toStdString();
    // The account has to exist before the address is entered, since the lookup decides between the
    // sheet and the creation page.
    ASSERT_TRUE(cloud.createAccountOnServer("ada@example.org", "analytical engine"));
    // The same controller is used through all three choices, because each cancelled one returns to
    // this tab.
    LCWelcomeViewController* welcome = cloud.pages()->welcomeViewController();

    // Cancel: back on the welcome tab, ready for another address.
    cloud.typeWelcomeEmail("ada@example.org");
    // The sheet opens only after the server has answered, hence the long limit.
    ASSERT_TRUE(waitUntil([&] { return cloud.sheet() != nullptr; }, 20000)) << "no account-exists sheet";
    EXPECT_EQ(cloud.sheet()->objectName(), "LCAccountExistsWindow");
    cloud.run.screenshot("cloud-4-account-exists");
    cloud.run.click(cloud.sheet()->findChild<QPushButton*>("cancelButton"));
    ASSERT_TRUE(waitUntil([&] { return cloud.sheet() == nullptr; }));
    EXPECT_EQ(cloud.pages()->selectedTab(), LCAccountTabContainer::TabWelcome);
    // After a cancel the address must still be in the field, as the next choice only clicks the
    // button again.
    EXPECT_TRUE(welcome->continueButton->isEnabled());
    EXPECT_FALSE(cloud.run.setup()->hasDatabaseBeenCreated());

    // Scan: the camera sheet of the sync-key import opens on the welcome tab.
    cloud.run.click(welcome->continueButton);
    ASSERT_TRUE(waitUntil([&] { return cloud.sheet() != nullptr; }, 20000));
    cloud.run.click(cloud.sheet()->findChild<QPushButton*>("scanSyncKeyButton"));
    // Both conditions are needed: for a moment the attached sheet can still be the old one, or
    // there can be none between the two.
    ASSERT_TRUE(
        waitUntil([&] { return welcome->syncKeyScanWindow() != nullptr && cloud.sheet() != nullptr; }));
    EXPECT_EQ(cloud.sheet()->objectName(), "syncKeyScanWindow");
    // Ended as a user would cancel it, which must leave the welcome tab usable for the third
    // choice.
    SheetManager::shared().endSheet(cloud.sheet(), QDialog::Rejected);
    ASSERT_TRUE(waitUntil([&] { return cloud.sheet() == nullptr; }));

    // Set up later: on to the master password, the cloud left for later.
    cloud.run.click(welcome->continueButton);
    ASSERT_TRUE(waitUntil([&] { return cloud.sheet() != nullptr; }, 20000));
    cloud.run.click(cloud.sheet()->findChild<QPushButton*>("setupLaterButton"));
    ASSERT_TRUE(
        waitUntil([&] { return cloud.run.setup()->currentStep() == QKSetupViewController::StepPassword; }));
    // No cloud account was set up, so the recorded place is still the one from the beginning.
    EXPECT_EQ(QKSetupViewController::abortLocationName(), "intro");
}

TEST(FirstRunSetupCloudSync, ScannedKeyOfACloudDeviceMakesTheVaultThenAsksToSignIn)
{
    CloudSetupUnderTest cloud;
    ASSERT_TRUE(cloud.server.isRunning()) << cloud.server.errors().toStdString();
    ASSERT_TRUE(cloud.createAccountOnServer("ada@example.org", "analytical engine"));
    // A real key this time, since the program's own code stores it in the vault.
    const SecureBytes key = QVSessionSyncKeyHelper::generateSyncKey();
    LCSyncKeyScanResult scan{StartupFixture::secret("the other master"), "ada@example.org", key};

    // What the camera and decrypt pages hand to the welcome tab.
    cloud.pages()->welcomeViewController()->collectedSyncKeyScanResult(scan);
    // The scan names an account but has no cloud password, so the user is asked to sign in.
    ASSERT_TRUE(cloud.waitForTab(LCAccountTabContainer::TabSignIn)) << "the key carried a cloud account";
    LCSignInViewController* form = cloud.pages()->signInViewController();
    ASSERT_TRUE(waitUntil([&] { return form->errorLabel->isVisible(); }));
    EXPECT_EQ(form->errorLabel->text(), "Sign in to Rurureru Cloud to finish");
    VeilDBManager& manager = cloud.run.startup.document()->veilDBManager();
    // The vault is made from the scanned password before the sign-in, so a user who stops here
    // already has both the vault and the key.
    ASSERT_TRUE(cloud.run.setup()->hasDatabaseBeenCreated());
    EXPECT_TRUE(QVSessionSyncKeyHelper::syncKeyExists(manager)) << "the key is stored before the sign-in";

    // The email is typed in full, so the test does not rely on the form being filled from the
    // scan.
    cloud.run.type(form->emailField, "ada@example.org");
    cloud.run.type(form->maskToggleView->activeTextField(), "analytical engine");
    cloud.run.click(form->submitButton);
    ASSERT_TRUE(cloud.waitForTab(LCAccountTabContainer::TabSuccess))
        << form->errorLabel->text().toStdString();
    cloud.run.click(cloud.pages()->successViewController()->continueSetupButton);
    EXPECT_EQ(cloud.run.setup()->currentStep(), QKSetupViewController::StepStatistics)
        << "the scanned password made the vault: no password step";
    // The opposite of the new account above: this key already exists on the device it was scanned
    // from.
    EXPECT_TRUE(UserDefaults::standardUserDefaults()
                    .objectForKey(QKBackupSyncKeyReminder::QKBackupSyncKeyReminderDateKey)
                    .isNull())
        << "a key of another device needs no backup reminder";

    // The vault must open with the scanned master password and not with the cloud password typed
    // in between.
    manager.reallyCloseDatabase();
    EXPECT_TRUE(manager.openRurureruDatabaseWithPassword(StartupFixture::secret("the other master")));
}

TEST(FirstRunSetupCloudSync, ScannedKeyWithoutACloudAccountShowsTheImportedForm)
{
    CloudSetupUnderTest cloud;
    ASSERT_TRUE(cloud.server.isRunning()) << cloud.server.errors().toStdString();
    // The empty braces leave out the account, so there is nothing to sign in to and the success
    // page follows directly.
    cloud.pages()->welcomeViewController()->collectedSyncKeyScanResult(LCSyncKeyScanResult{
        StartupFixture::secret("wifi master"), {}, QVSessionSyncKeyHelper::generateSyncKey()});
    ASSERT_TRUE(cloud.waitForTab(LCAccountTabContainer::TabSuccess));
    EXPECT_EQ(cloud.pages()->successViewController()->titleTextField->text(),
              "Sync Key Successfully Imported");
    // Without an account there are no details to show below the title.
    EXPECT_TRUE(cloud.pages()->successViewController()->detailTextField->text().isEmpty());
    cloud.run.screenshot("cloud-5-success-no-account");
}

TEST(FirstRunSetupCloudSync, UnreachableServerShowsItsErrorOnTheWelcomeTab)
{
    CloudSetupUnderTest cloud;
    ASSERT_TRUE(cloud.server.isRunning());
    // A port nothing listens on.
    QVCloudClient::sharedClient().setServerURL(QUrl(QStringLiteral("https://127.0.0.1:1")));
    // The address was replaced after the launch, so the pages are shown as usual and only the
    // lookup meets the dead port.
    LCWelcomeViewController* welcome = cloud.pages()->welcomeViewController();
    cloud.typeWelcomeEmail("ada@example.org");
    ASSERT_TRUE(waitUntil([&] { return welcome->errorLabel->isVisible(); }, 20000));
    // Only the presence of a text is checked, since the wording of a connection error can differ
    // between systems.
    EXPECT_FALSE(welcome->errorLabel->text().isEmpty());
    EXPECT_TRUE(welcome->continueButton->isEnabled()) << "the user can try again";
    // A failed lookup must not be taken for "no account", which would open the creation page.
    EXPECT_EQ(cloud.pages()->selectedTab(), LCAccountTabContainer::TabWelcome);
}

} // namespace
} // namespace rr::test
