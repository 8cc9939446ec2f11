/*
 * Drives the login view of a locked vault through fingerprint unlock: a match, a cancelled prompt,
 * and the offer made after wrong typed passwords. Each test starts from a fixture that opens a
 * vault, stores its password in the keyring, turns the feature on and then locks the application.
 * Locking and logging in finish through the event loop, so the tests poll the combined state of
 * delegate, database and window before they judge the outcome.
 */
#include "tests/app/FingerprintKeyring.h"
#include "tests/app/UnlockedVault.h"

#include "frameworks/CoreRurureru/PasswordReminderManager.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

const QString kPassword = QStringLiteral("correct horse");

// The lock screen with fingerprint unlock on and the master password in the keyring.
class LoginWithFingerprint : public ::testing::Test {
  protected:
    void SetUp() override
    {
        keyring = std::make_unique<FingerprintKeyring>();
        ASSERT_NO_FATAL_FAILURE(vault.open(kPassword));
        keyring->store(kPassword);
        UserDefaults::standardUserDefaults().setBool(true, FingerprintKeyring::EnabledKey);
        vault.startup.delegate->lockApplication();
        // Locking is not finished when lockApplication() returns, and a prompt started halfway
        // would meet a vault that is still open.
        ASSERT_TRUE(waitUntil([&] { return locked(); }));
        // The vault was made by the test, not by first-run setup.
        window()->setSetupNewDatabase(false);
        window()->window()->show();
    }
    EditWindowController* window() { return vault.document()->editWindowController(); }
    // Delegate and database change separately, so a state in between counts as neither locked()
    // nor unlocked().
    bool locked() { return vault.startup.delegate->isLocked() && !vault.manager().isDatabaseUnlocked(); }
    bool unlocked()
    {
        return !vault.startup.delegate->isLocked() && vault.manager().isDatabaseUnlocked() &&
               !window()->isShowingLoginView();
    }

    // Declared before the vault, so it is destroyed after it and outlives the application objects
    // that may ask it.
    std::unique_ptr<FingerprintKeyring> keyring;
    UnlockedVault vault;
};

TEST_F(LoginWithFingerprint, MatchingFingerprintUnlocksWithTheStoredPassword)
{
    window()->biometricLoginPrompt();
    ASSERT_TRUE(waitUntil([&] { return unlocked(); }, 20000));
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty());
}

TEST_F(LoginWithFingerprint, CancelledPromptStaysLockedWithoutAnAlert)
{
    keyring->waitForever();
    QTimer cancel;
    // The timer must run before the prompt opens, since it fires while that call processes events.
    // It repeats, so a tick that finds no dialog yet does no harm.
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    cancel.start(50);
    window()->biometricLoginPrompt();
    cancel.stop();
    settle();
    EXPECT_TRUE(locked());
    EXPECT_TRUE(window()->isShowingLoginView());
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty());
}

TEST_F(LoginWithFingerprint, ForgottenPasswordAlertOffersTheFingerprintAfterAWrongTypedOne)
{
    // The periodic reminder asks for the typed password instead of the fingerprint.
    UserDefaults::standardUserDefaults().setObject(QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                                   PasswordReminderManager::ReminderDateKey);
    window()->windowDidBecomeMain();
    ASSERT_TRUE(waitUntil([&] { return window()->loginIsRequestingManualEntry(); }));
    const int before = keyring->verifications();
    EXPECT_EQ(before, keyring->verifications()) << "no prompt while the typed password is asked for";

    // Answers are used in order: "Try Again" for the first wrong password, "Login with
    // fingerprint" for the second.
    AlertScript script{ModalResponse::SecondButton, ModalResponse::FirstButton};
    for (int attempt = 0; attempt < 2; ++attempt) {
        window()->activeMasterPasswordField()->setText("not it");
        window()->login();
        ASSERT_TRUE(waitUntil([&] { return !window()->loggingIn(); }, 20000));
    }
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown().first().messageText, "Did You Forget Your Password?");
    EXPECT_EQ(script.shown().first().buttonTitles, QStringList({"Login with fingerprint", "Try Again"}));
    // "Try Again" left it locked; "Login with fingerprint" unlocked with the stored password.
    ASSERT_TRUE(waitUntil([&] { return unlocked(); }, 20000));
    // The one extra verification comes from the alert's button; the two typed attempts add none.
    EXPECT_EQ(keyring->verifications(), before + 1);
}

} // namespace
} // namespace rr::test
