#include "tests/app/StartupFixture.h"

#include "app/QKSetupViewController.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/QKTitleBarAccessoryViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Workspace.h"
#include "tests/frameworks/QVBioAuth/FakeFprintd.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "uikit/QKButton.h"
#include "uikit/QKColor.h"
#include "uikit/QKMaskToggleView.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

const QString kBusName = QStringLiteral("setup-fingerprint-bus");

// A fresh launch with no vault: the main window shows first-run setup. The fingerprint reader
// lives on a private bus, present only when the test starts the fake.
class SetupUnderTest {
  public:
    SetupUnderTest()
    {
        QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(
            PrivateSessionBus::shared().connect(kBusName));
        startup.launch();
    }
    ~SetupUnderTest()
    {
        QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(QDBusConnection::systemBus());
        QDBusConnection::disconnectFromBus(kBusName);
    }

    EditWindowController* window() const { return startup.document()->editWindowController(); }
    QKSetupViewController* setup() const
    {
        return qobject_cast<QKSetupViewController*>(window()->setupViewController());
    }
    void show()
    {
        window()->window()->resize(960, 640);
        window()->window()->show();
    }
    void screenshot(const QString& name)
    {
        QDir().mkpath(artifactDirectory());
        EXPECT_TRUE(window()->window()->grab().save(artifactDirectory() + "/setup-" + name + ".png"));
    }
    void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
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
        click(setup()->skipSyncSetupButton());
        ASSERT_EQ(setup()->currentStep(), QKSetupViewController::StepPassword);
        typePair(password, password);
        click(setup()->passwordButton());
        ASSERT_TRUE(waitUntil([&] { return setup()->currentStep() != QKSetupViewController::StepPassword; }));
    }

    StartupFixture startup;
};

TEST(FirstRunSetup, NewVaultMadeThroughSetupOpensAgainWithItsPasswordAfterARestart)
{
    // Leading spaces are part of the password, never trimmed.
    const QString password = QStringLiteral("  correct horse battery staple");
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

    run.click(run.setup()->enableStatisticsButton());
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepPwned);
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference));
    run.click(run.setup()->enablePasswordReviewButton());

    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepFinished);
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
    second.setKdfIterations(StartupFixture::kIterations);
    EXPECT_FALSE(second.openRurureruDatabaseWithPassword(StartupFixture::secret(password.trimmed())));
    ASSERT_TRUE(second.openRurureruDatabaseWithPassword(StartupFixture::secret(password)));
    EXPECT_GT(second.getScalar("SELECT COUNT(*) FROM entries").toInt(), 0);
    second.closeDatabase();
}

TEST(FirstRunSetup, RestartAfterSetupShowsTheLockScreenThatTakesTheNewPassword)
{
    SetupUnderTest run;
    run.createVault("Tr0ub4dor&3 staple");
    run.setup()->skipSyncSetup();
    ASSERT_FALSE(run.window()->setupNewDatabase());

    // Close everything, then start again on the same folders.
    VeilDBManager::sharedManager().reallyCloseDatabase();
    run.startup.delegate.reset();
    run.startup.delegate = std::make_unique<AppDelegate>();
    run.startup.launch();
    ASSERT_NE(run.startup.document(), nullptr);
    EXPECT_FALSE(run.window()->setupNewDatabase());
    EXPECT_TRUE(run.window()->isShowingLoginView());
    EXPECT_EQ(run.window()->setupViewController(), nullptr);

    run.type(run.window()->activeMasterPasswordField(), "Tr0ub4dor&3 staple");
    run.click(run.window()->loginButton());
    EXPECT_TRUE(waitUntil([&] { return !run.window()->isShowingLoginView(); }));
    EXPECT_FALSE(run.startup.delegate->isLocked());
}

TEST(FirstRunSetup, PasswordPairMustBeEqualAndNotBlank)
{
    struct Case {
        const char* name;
        QString password;
        QString confirmation;
        bool valid;
        QString reason; // shown under the pair; empty: nothing shown
    };
    const QString blank = QStringLiteral("The password cannot be only spaces");
    const QString mismatch = QStringLiteral("The passwords do not match");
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
    SetupUnderTest run;
    run.click(run.setup()->skipSyncSetupButton());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.typePair(c.password, c.confirmation);
        EXPECT_EQ(run.setup()->_passwordsAreValid(), c.valid);
        EXPECT_EQ(run.setup()->passwordButton()->isEnabled(), c.valid);
        EXPECT_EQ(run.setup()->errorField()->isHidden(), c.reason.isEmpty());
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(run.setup()->errorField()->text(), c.reason);
        }
    }

    // A forced submission of an invalid pair only says so, until the pair is mended.
    run.typePair("   ", "   ");
    run.setup()->setPassword();
    EXPECT_FALSE(run.setup()->errorField()->isHidden());
    EXPECT_EQ(run.setup()->errorField()->text(), "Password is not valid, try again");
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepPassword);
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
    QVBundledURLHandler::sharedHandler().setOpener([](const QUrl&) { return false; });
    AlertScript alerts{1000};
    run.setup()->learnMore();
    QVBundledURLHandler::sharedHandler().setOpener(&Workspace::openURL);
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown().first().messageText, "The page could not be opened");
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
    setup->maskingButton()->setChecked(false);
    EXPECT_TRUE(setup->unmaskedPasswordField()->isVisible());
    EXPECT_FALSE(setup->passwordField()->isVisible());
    run.type(setup->unmaskedPasswordField(), "plain pair");
    run.type(setup->unmaskedConfirmationField(), "plain pair");
    EXPECT_TRUE(setup->passwordButton()->isEnabled());

    setup->maskingButton()->setChecked(true);
    EXPECT_TRUE(setup->passwordField()->isVisible());
    EXPECT_FALSE(setup->unmaskedPasswordField()->isVisible());
    EXPECT_EQ(setup->passwordField()->text(), "plain pair");
    EXPECT_EQ(setup->confirmationField()->text(), "plain pair");
    EXPECT_TRUE(setup->_passwordsAreValid());
    EXPECT_EQ(setup->passwordField()->echoMode(), QLineEdit::Password);

    // Every edit of the shown pair is checked again.
    run.type(setup->passwordField(), "changed");
    EXPECT_FALSE(setup->passwordButton()->isEnabled());
}

TEST(FirstRunSetup, StrengthWarningShowsForWeakPasswordsOnly)
{
    struct Case {
        const char* name;
        QString password;
        bool warns;
    };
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
        run.type(run.setup()->passwordField(), c.password);
        EXPECT_EQ(!warnings->toPlainText().isEmpty(), c.warns) << warnings->toPlainText().toStdString();
    }
    run.type(run.setup()->passwordField(), "password");
    run.type(run.setup()->confirmationField(), "password");
    EXPECT_EQ(warnings->palette().color(QPalette::Text), QKColor::named("redAlertColor").resolve(warnings));
    run.screenshot("2-password");
}

TEST(FirstRunSetup, FingerprintStepIsShownOnlyWithAReader)
{
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "reader" : "no reader");
        std::unique_ptr<FakeFprintd> fake;
        if (reader)
            fake = std::make_unique<FakeFprintd>(PrivateSessionBus::shared().address());
        SetupUnderTest run;
        run.show();
        run.createVault("fingerprint test");
        EXPECT_EQ(run.setup()->currentStep(),
                  reader ? QKSetupViewController::StepTouchID : QKSetupViewController::StepStatistics);
        EXPECT_EQ(run.setup()->enableTouchIDView()->isVisible(), reader);
        if (reader)
            run.screenshot("3-fingerprint");
    }
}

TEST(FirstRunSetup, FingerprintUnlockKeepsTheNewMasterPasswordInTheKeyring)
{
    ASSERT_TRUE(PrivateSessionBus::shared().startKeyring());
    FakeFprintd fake(PrivateSessionBus::shared().address());
    SetupUnderTest run;
    run.show();
    run.createVault("kept in the keyring");
    ASSERT_EQ(run.setup()->currentStep(), QKSetupViewController::StepTouchID);

    run.click(run.setup()->enableTouchIDLoginButton());
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepStatistics);
    EXPECT_TRUE(run.startup.alerts.shown().isEmpty());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("QKTouchIDEnabledKey"));
    auto item = QVKeychainItem::initWithAccountName("QKTouchIDKeychainAccountName", "test", nullptr);
    ASSERT_TRUE(item);
    SecureString stored;
    ASSERT_EQ(item->lookupPassword(stored), QVKeychainItem::statusSuccess);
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
    run.click(run.setup()->enableStatisticsSwitch());
    run.click(run.setup()->enableStatisticsButton());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference));
    run.screenshot("5-password-review");
    run.click(run.setup()->disablePasswordReviewButton());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("QKPreferenceEnablePwnedDetection"));
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepFinished);
}

// The sync subsystem's side of setup: records what the setup asks and answers as scripted.
class FakeCloud : public QKSetupCloudServices {
  public:
    struct Pages : LCAccountTabViewController {
        explicit Pages(FakeCloud* owner) : cloud(owner) {}
        ~Pages() override { delete widget; }
        QWidget* view() override
        {
            if (!widget)
                widget = new QLabel("cloud account pages");
            return widget;
        }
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

    std::unique_ptr<LCAccountTabViewController> makeAccountTabViewController() override
    {
        return std::make_unique<Pages>(this);
    }
    void showAccountExistsSheet(QWidget*, const QString&, std::function<void(int)> completion) override
    {
        completion(AccountExistsScanSyncKey);
    }
    void doesAccountExistForEmail(const QString&, AccountCheck result) override
    {
        result(accountExists, Error());
    }
    bool generateAndSetSyncKey(Error*) override
    {
        calls << "generate key";
        return true;
    }
    void setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result, SyncKeyCompletion completion) override
    {
        calls << "set scanned key " + QString::fromUtf8(reinterpret_cast<const char*>(result.syncKey.data()),
                                                        qsizetype(result.syncKey.size()));
        completion(true, Error());
    }
    bool deleteSyncKeyChangesetRemotesAndChangesetDb(Error*) override { return true; }
    void cacheAccountId() override { calls << "cache account"; }
    void saveEntryWithCloudUser(VeilDBManager& manager, const QVRurureruCloudUser& user) override
    {
        calls << "save entry " + user.username + (manager.isDatabaseUnlocked() ? " (open)" : " (closed)");
    }
    void initializeRurureruCloudService(std::function<void()> completion) override
    {
        calls << "initialize cloud";
        completion();
    }
    void setupBackupSyncKeyReminder() override { calls << "reminder"; }
    void startEndSessionPolling() override { calls << "polling"; }

    LCAccountTabViewControllerDelegate* delegate = nullptr;
    bool accountExists = false;
    QStringList shown;
    QStringList calls;
};

// Registers the fake for one test.
struct CloudRegistration {
    CloudRegistration() { QKSetupViewController::setCloudServices(cloud); }
    ~CloudRegistration() { QKSetupViewController::setCloudServices(nullptr); }
    std::shared_ptr<FakeCloud> cloud = std::make_shared<FakeCloud>();
};

TEST(FirstRunSetup, ScannedSyncKeyMakesTheVaultWithItsPasswordAndSkipsThePasswordStep)
{
    CloudRegistration registration;
    FakeCloud& cloud = *registration.cloud;
    SetupUnderTest run;
    run.show();
    ASSERT_NE(cloud.delegate, nullptr);
    EXPECT_EQ(cloud.shown, QStringList{"welcome"});

    cloud.accountExists = true;
    cloud.delegate->accountSetupCollectedUsername("me@example.org");
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepCloudAccountInProgress);
    ASSERT_TRUE(waitUntil([&] { return cloud.shown.contains("scanning"); }));

    LCSyncKeyScanResult scan{StartupFixture::secret("scanned master"), "auth-1", SecureBytes("KEY", 3)};
    cloud.delegate->accountSetupCollectedSyncKeyScanResult(scan);
    ASSERT_TRUE(waitUntil([&] { return cloud.shown.contains("success"); }));
    EXPECT_TRUE(cloud.calls.contains("set scanned key KEY"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("QKSyncTypePreferenceKey"),
              "QKSyncTypeQuorvat");

    cloud.delegate->accountSetupCompletedContinueButtonPressed();
    EXPECT_EQ(run.setup()->currentStep(), QKSetupViewController::StepStatistics)
        << "the password step is not shown";
    EXPECT_EQ(QKSetupViewController::abortLocationName(), "completed");
    VeilDBManager& manager = run.startup.document()->veilDBManager();
    manager.reallyCloseDatabase();
    EXPECT_TRUE(manager.openRurureruDatabaseWithPassword(StartupFixture::secret("scanned master")));
}

TEST(FirstRunSetup, NewCloudAccountIsStoredAfterThePasswordStep)
{
    CloudRegistration registration;
    FakeCloud& cloud = *registration.cloud;
    SetupUnderTest run;
    run.show();
    cloud.delegate->accountSetupCollectedUsername("new@example.org");
    ASSERT_TRUE(waitUntil([&] { return cloud.shown.contains("create new@example.org"); }));
    cloud.delegate->accountSetupShouldPersistAccountDetails(
        {"new@example.org", StartupFixture::secret("pw"), "u1"});
    cloud.delegate->accountSetupCompletedContinueButtonPressed();
    ASSERT_EQ(run.setup()->currentStep(), QKSetupViewController::StepPassword);

    run.typePair("cloud vault", "cloud vault");
    run.click(run.setup()->passwordButton());
    ASSERT_TRUE(waitUntil([&] { return cloud.calls.contains("polling"); }));
    EXPECT_EQ(cloud.calls, (QStringList{"save entry new@example.org (open)", "generate key", "reminder",
                                        "cache account", "initialize cloud", "polling"}));
    EXPECT_FALSE(run.setup()->initializeRurureruCloudAfterCreatingDatabase());
}

} // namespace
} // namespace rr::test
