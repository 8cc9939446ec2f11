// The hot-key panel of a locked vault with fingerprint unlock on: the panel unlocks with the
// finger, and a cancelled prompt leaves it at the password field without an alert.
#include "tests/app/FingerprintKeyring.h"
#include "tests/app/UnlockedVault.h"

#include "hotkeypanel/QKHotKeyPanelController.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

const QString kPassword = QStringLiteral("correct horse");

// Starts each test with the password in the keyring, fingerprint unlock on and the vault fully
// locked.
class HotKeyPanelFingerprintTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        keyring = std::make_unique<FingerprintKeyring>();
        // An ASSERT inside open() only returns from open(); this wrapper makes the failure end
        // SetUp too.
        ASSERT_NO_FATAL_FAILURE(vault.open(kPassword));
        keyring->store(kPassword);
        UserDefaults::standardUserDefaults().setBool(true, FingerprintKeyring::EnabledKey);
        vault.startup.delegate->lockApplication();
        // The locked state and the closed database are reached separately, so both are awaited.
        ASSERT_TRUE(waitUntil(
            [&] { return vault.startup.delegate->isLocked() && !vault.manager().isDatabaseUnlocked(); }));
    }
    QKHotKeyPanelController* panel() { return vault.document()->hotKeyPanelController(); }

    // Declared before the vault and so destroyed after it: the fake reader and the private bus are
    // still there while the application shuts down.
    std::unique_ptr<FingerprintKeyring> keyring;
    UnlockedVault vault;
};

TEST_F(HotKeyPanelFingerprintTest, AMatchingFingerUnlocksThePanelAndTheDocumentHearsOfIt)
{
    vault.document()->launchHotKeyPanelController();
    ASSERT_TRUE(waitUntil([&] { return vault.manager().isDatabaseUnlocked(); }, 20000));
    // The database opens before the delegate and the panel have followed, hence a wait for each
    // stage.
    ASSERT_TRUE(waitUntil([&] { return !vault.startup.delegate->isLocked(); }));
    EXPECT_TRUE(waitUntil([&] { return panel()->currentView() == QKHotKeyPanelController::View::Results; }));
    EXPECT_TRUE(waitUntil([&] { return !panel()->loggingInWithTouchID(); }));
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty());
}

TEST_F(HotKeyPanelFingerprintTest, ACancelledPromptLeavesThePasswordFieldWithoutAnAlert)
{
    keyring->waitForever();
    QTimer cancel;
    // Rejects whatever modal dialog is up. It repeats because the moment the prompt appears is not
    // known.
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    // Started before the launch, so that it can fire even if the prompt runs an event loop of its
    // own.
    cancel.start(50);
    vault.document()->launchHotKeyPanelController();
    ASSERT_TRUE(waitUntil([&] { return !panel()->loggingInWithTouchID(); }, 20000));
    cancel.stop();
    // Gives a late alert or unlock time to show itself before the checks that neither came.
    settle();
    EXPECT_FALSE(vault.manager().isDatabaseUnlocked());
    EXPECT_EQ(panel()->currentView(), QKHotKeyPanelController::View::Login);
    EXPECT_TRUE(panel()->searchField()->text().isEmpty());
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty());
}

} // namespace
} // namespace rr::test
