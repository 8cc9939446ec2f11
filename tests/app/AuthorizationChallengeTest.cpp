/*
 * Checks the password challenge that is shown as a sheet on the main window of an unlocked vault.
 * begin() starts a challenge and finds the sheet's view controller, submit() types a password and
 * waits for its verification, and the completion stores the answer in the fixture's result. The
 * second fixture adds a keyring holding the master password, so that a fingerprint can answer in
 * place of typing. Answers come through the event loop, so tests wait for result before they read
 * it.
 */
#include "tests/app/FingerprintKeyring.h"
#include "tests/app/UnlockedVault.h"

#include "app/QKAuthorizationChallenge.h"
#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/SheetManager.h"
#include "tests/frameworks/QVBioAuth/FakeFprintd.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "uikit/QKMaskToggleView.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace rr::test {
namespace {

// The vault is opened with this value, and the refused passwords below are small variations of it.
const QString kPassword = QStringLiteral("correct horse");

// Opens a vault for each test and keeps the last answer. The completion captures the fixture, so a
// challenge must not answer after its test has ended.
class AuthorizationChallenge : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal assertion inside open() leaves only open(), so the wrapper is needed to end
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(vault.open(kPassword));
        vault.document()->editWindowController()->window()->show();
    }
    QWidget* mainWindow() const { return vault.document()->editWindowController()->window(); }
    // Starts a challenge and answers the sheet it shows.
    QKAuthorizationChallengeViewController* begin(const QString& prompt = {}, bool withCompletion = true)
    {
        // Stays default constructed when the test wants no completion, which is how a caller
        // without interest in the answer is played.
        QKAuthorizationChallenge::Completion completion;
        if (withCompletion)
            completion = [this](const QVAuthorizationResult& answer) { result = answer; };
        QKAuthorizationChallenge::authorizationChallengeFromWindow(mainWindow(), prompt, completion);
        // The sheet is looked up without waiting, so the challenge has to attach it before the
        // call returns. The EXPECT with an early return reports a missing sheet without a null
        // access, and callers assert on the pointer.
        auto* sheet = qobject_cast<QDialog*>(SheetManager::shared().attachedSheet(mainWindow()));
        EXPECT_TRUE(sheet);
        if (!sheet)
            return nullptr;
        auto* controller =
            qobject_cast<QKAuthorizationChallengeWindowController*>(WindowController::controllerOf(sheet));
        EXPECT_TRUE(controller);
        return controller ? controller->contentViewController() : nullptr;
    }
    // Waits until the verification has finished or the challenge has been destroyed. After a
    // refused password the controller stays usable, so a test can submit again; after a right one
    // it must not be touched.
    static void submit(QKAuthorizationChallengeViewController* challenge, const QString& password)
    {
        challenge->maskToggleView()->activeTextField()->setText(password);
        // A proved password ends the sheet, and the challenge goes with it.
        QPointer<QKAuthorizationChallengeViewController> alive(challenge);
        challenge->okButton()->click();
        EXPECT_TRUE(waitUntil([&] { return !alive || !alive->isVerifying(); }, 20000));
    }

    UnlockedVault vault;
    // Empty until the completion runs, which tells a challenge that is still open from one that
    // was cancelled.
    std::optional<QVAuthorizationResult> result;
};

TEST_F(AuthorizationChallenge, RefusesWrongAndEmptyPasswordsUntilTheRightOne)
{
    QKAuthorizationChallengeViewController* challenge = begin();
    ASSERT_TRUE(challenge);
    EXPECT_FALSE(challenge->errorLabel()->isVisible());
    // A different capital, nothing at all and a trailing space are each refused, so the input is
    // neither trimmed nor compared without regard to case. The same sheet stays open through the
    // three attempts.
    for (const QString& wrong :
         {QStringLiteral("Correct horse"), QString(), QStringLiteral("correct horse ")}) {
        SCOPED_TRACE(wrong.toStdString());
        submit(challenge, wrong);
        EXPECT_TRUE(challenge->errorLabel()->isVisible());
        EXPECT_FALSE(result);
    }
    submit(challenge, kPassword);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status(), QVAuthorizationResult::Success);
    // The shared manager's open vault was never touched.
    EXPECT_TRUE(vault.manager().isDatabaseUnlocked());
    // The challenge must leave the cached password as it was, although wrong ones were typed in
    // between.
    EXPECT_EQ(vault.manager().cachedPassword(), StartupFixture::secret(kPassword));
    EXPECT_GT(vault.recordCount(), 0);
}

TEST_F(AuthorizationChallenge, CancelAnswersCancelledAndTheCallerMayGiveNoCompletion)
{
    QKAuthorizationChallengeViewController* challenge = begin("You must authenticate to export attachments");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->textPrompt()->text(), "You must authenticate to export attachments");
    challenge->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status(), QVAuthorizationResult::Cancelled);
    // Cancelling is an answer of its own and carries no error.
    EXPECT_TRUE(result->error().isNull());

    // Clears the first answer. With no completion there is nothing to fill result, so the end of
    // the challenge is seen by the sheet leaving the window.
    result.reset();
    challenge = begin({}, false);
    ASSERT_TRUE(challenge);
    submit(challenge, kPassword);
    EXPECT_TRUE(waitUntil([&] { return !SheetManager::shared().attachedSheet(mainWindow()); }));
}

TEST_F(AuthorizationChallenge, SheetOrderedOutByTheLockAnswersCancelled)
{
    ASSERT_TRUE(begin());
    // Takes the sheet away without a click on any button. The completion must still run, or a
    // caller would wait for an answer that never comes.
    SheetManager::shared().orderOutSheets(mainWindow());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status(), QVAuthorizationResult::Cancelled);
}

TEST_F(AuthorizationChallenge, VerifiesWithTheKdfSettingsOfTheSharedManager)
{
    // A vault made with another iteration count than a fresh manager's default.
    EXPECT_NE(vault.manager().kdfIterations(), VeilDBManager(QUrl()).kdfIterations());
    // Only the password is passed in, so the check has to take the iteration count from the shared
    // manager. With the default of a fresh manager, which the line above shows to differ, the
    // right password would be refused.
    EXPECT_TRUE(QKAuthorizationChallengeViewController::_testPassword(StartupFixture::secret(kPassword)));
    EXPECT_FALSE(QKAuthorizationChallengeViewController::_testPassword(StartupFixture::secret("wrong")));
    EXPECT_FALSE(QKAuthorizationChallengeViewController::_testPassword(SecureString()));
}

// With fingerprint unlock the stored master password answers the challenge without typing.
class AuthorizationChallengeWithFingerprint : public AuthorizationChallenge {
  protected:
    // The keyring exists before the vault is opened, while the password is stored and the
    // preference switched on afterwards.
    void SetUp() override
    {
        keyring = std::make_unique<FingerprintKeyring>();
        AuthorizationChallenge::SetUp();
        keyring->store(kPassword);
        UserDefaults::standardUserDefaults().setBool(true, FingerprintKeyring::EnabledKey);
    }
    int verifications() const { return keyring->verifications(); }

    // A pointer, so that SetUp decides when the keyring is created. As a member of the derived
    // fixture it is destroyed before the vault.
    std::unique_ptr<FingerprintKeyring> keyring;
};

TEST_F(AuthorizationChallengeWithFingerprint, MatchingFingerprintSucceedsWithoutTyping)
{
    // The count is compared with its value before the challenge, so verifications made during
    // setup do not matter.
    const int before = verifications();
    ASSERT_TRUE(begin());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    EXPECT_EQ(result->status(), QVAuthorizationResult::Success);
    EXPECT_EQ(verifications(), before + 1);
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty());
}

TEST_F(AuthorizationChallengeWithFingerprint, CancelledPromptFallsBackToTypingWithoutAnAlert)
{
    // The reader never answers, which leaves the prompt open until the timer dismisses it.
    keyring->waitForever();
    QTimer cancel;
    // The timer repeats because the prompt appears at a time the test does not control, and it has
    // to run before begin(). The name check spares the password sheet, which can be the active
    // modal widget too; rejecting it would end the challenge as cancelled.
    QObject::connect(&cancel, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            if (dialog->objectName() != QKAuthorizationChallengeWindowController::StoryboardName)
                dialog->reject();
    });
    cancel.start(50);
    QKAuthorizationChallengeViewController* challenge = begin();
    ASSERT_TRUE(challenge);
    // Leaves time for the prompt to appear and be rejected several times over at 50 ms steps.
    // After that, no answer and no alert may have come.
    settle(500);
    cancel.stop();
    EXPECT_FALSE(result);
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty());
    submit(challenge, kPassword);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status(), QVAuthorizationResult::Success);
}

TEST_F(AuthorizationChallengeWithFingerprint, SwitchedOffFingerprintUnlockNeverTouchesTheItem)
{
    // Undoes the preference from SetUp while the stored password stays, so the preference alone
    // has to keep the item from being read.
    UserDefaults::standardUserDefaults().setBool(false, FingerprintKeyring::EnabledKey);
    const int before = verifications();
    QKAuthorizationChallengeViewController* challenge = begin();
    ASSERT_TRUE(challenge);
    // Gives an unwanted verification time to happen before the count is compared.
    settle();
    EXPECT_EQ(verifications(), before);
    EXPECT_FALSE(result);
    submit(challenge, kPassword);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status(), QVAuthorizationResult::Success);
}

} // namespace
} // namespace rr::test
