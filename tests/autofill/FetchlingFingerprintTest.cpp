// The unlock screen with a fingerprint reader and the master password in the keyring item that
// the application keeps: the finger opens the vault, a cancelled prompt leaves the password field.
#include "autofill/FetchlingSelectViewController.h"
#include "frameworks/RAViroDezad/QVAgentCipherManager.h"
#include "tests/app/FingerprintKeyring.h"
#include "tests/autofill/AutoFillVault.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace rr::test {

namespace {

// Adds a keyring holding the master password behind a simulated fingerprint check. Storing the
// password costs checks of its own, so that number is noted during set-up and subtracted, and
// prompts() counts only those made since.
class FetchlingFingerprintTest : public AutoFillTest {
  protected:
    void SetUp() override
    {
        AutoFillTest::SetUp();
        addEntry(QStringLiteral("Example"),
                 {{QStringLiteral("Email"), QStringLiteral("me@example.com")},
                  {QStringLiteral("Password"), QStringLiteral("pw")},
                  {QStringLiteral("Website"), QStringLiteral("https://example.com")}});
        // The request has to find the vault locked, or there would be nothing for the finger to
        // open.
        lockVault();
        keyring = std::make_unique<FingerprintKeyring>();
        keyring->store(QString::fromLatin1(kPassword));
        storing = keyring->verifications(); // storing asked for the finger too
    }
    // Fingerprint checks of the unlock screen.
    int prompts() const { return keyring->verifications() - storing; }

    std::unique_ptr<FingerprintKeyring> keyring;
    int storing = 0;
};

// The script types no password: the picker can only appear because the fingerprint check opened
// the vault.
TEST_F(FetchlingFingerprintTest, AMatchingFingerOpensThePicker)
{
    const auto answer = request(listRequest(QStringLiteral("https://example.com")), [](QWidget* window) {
        FetchlingSelectViewController* picker = waitForPicker(window);
        ASSERT_NE(picker, nullptr);
        // Moves the selection onto the entry before choosing it.
        picker->moveDown();
        picker->selectEntry();
    });
    ASSERT_EQ(answer.ending, CredentialProviderHost::Answer::Ending::Credential);
    EXPECT_EQ(answer.credential->user, QStringLiteral("me@example.com"));
    EXPECT_EQ(prompts(), 1);
}

TEST_F(FetchlingFingerprintTest, ACancelledPromptLeavesThePasswordFieldAndThePasswordStillWorks)
{
    // Keeps the check from finishing by itself, so the prompt stays up until it is rejected.
    keyring->waitForever();
    QTimer cancel;
    int prompted = 0;
    // Looks for a modal dialog every 50 ms and rejects it, counting each one. It is started before
    // the request because the prompt comes up with the unlock screen, without the script's doing.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++prompted;
            dialog->reject();
        }
    });
    cancel.start(50);
    const auto answer = request(listRequest(QStringLiteral("https://example.com")), [&](QWidget* window) {
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("passwordTextField"));
        // Waits for both the rejected prompt and the focus in the password field, which shows that
        // the screen has fallen back to typing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompted == 1 && field->hasFocus(); }, 20000));
        cancel.stop();
        // Cancelling must not have opened the vault, so the picker below is owed to the typed
        // password.
        EXPECT_FALSE(QVAgentCipherManager::sharedManager().isDatabaseUnlocked());
        typePassword(window, QString::fromLatin1(kPassword));
        ASSERT_NE(waitForPicker(window), nullptr);
        // Closing the window without choosing an entry is what makes the request end as cancelled.
        window->close();
    });
    EXPECT_EQ(answer.ending, CredentialProviderHost::Answer::Ending::Cancel);
    EXPECT_EQ(prompted, 1); // one attempt per appearance
}

} // namespace

} // namespace rr::test
