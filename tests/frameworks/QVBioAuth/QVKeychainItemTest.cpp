/*
 * Checks a password item that is kept in a libsecret keyring behind a fingerprint, using a fake
 * fingerprint reader and a keyring on a private session bus. The fixture points the shared
 * configuration at that bus and at a scripted prompt, and TearDown undoes this because the
 * configuration outlives a test. A call on the item passes the prompt and the reader before it
 * touches the stored password, and its outcome comes back as a status. Qt's signals macro is set
 * aside around the libsecret include, because GLib's headers use that word as an ordinary
 * identifier.
 */
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/QVBioAuth/QVFingerprintPromptDialog.h"
#include "frameworks/QVBioAuth/QVFingerprintVerification.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "tests/frameworks/QVBioAuth/FakeFprintd.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

using namespace rr;
using namespace rr::test;
using Item = QVKeychainItem;

namespace {

// Answers the prompt the way a person would: waits for the finger, or cancels at once.
class ScriptedPrompt : public QVBiometricPrompt {
  public:
    // Read when run() starts, so a test has to set it before it calls the item.
    bool cancel = false;
    QStringList prompts;
    void run(const QString& prompt, QVFingerprintVerification& verification) override
    {
        prompts.append(prompt);
        // The cancel comes before the dialog runs, so the dialog is handed a verification that has
        // already been cancelled and no reader result is needed to end it.
        if (cancel)
            verification.cancel();
        fallback.run(prompt, verification);
    }
    QVFingerprintPromptDialog fallback;
};

class KeychainTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The keyring and bus are shared between tests. The keyring has to be up before the item
        // is used, and the fake reader has to exist before the client connection is handed to the
        // configuration.
        ASSERT_TRUE(PrivateSessionBus::shared().startKeyring());
        fake = std::make_unique<FakeFprintd>(PrivateSessionBus::shared().address());
        client = PrivateSessionBus::shared().connect(QStringLiteral("keychain-client"));
        QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(client);
        QVBioAuthConfiguration::sharedConfiguration().setPrompt(prompt);
        item = Item::initWithAccountName(QStringLiteral("test-account"),
                                         QStringLiteral("Login with fingerprint"), nullptr);
        ASSERT_TRUE(item);
        // An earlier test may have left a password under the same account. The status is ignored
        // because a missing item is just as good a start.
        item->removePassword();
    }
    void TearDown() override
    {
        // The shared configuration lets go of the prompt and the client connection before the fake
        // is destroyed and the connection is closed by name.
        QVBioAuthConfiguration::sharedConfiguration().setPrompt(nullptr);
        QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(QDBusConnection::systemBus());
        fake.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("keychain-client"));
    }
    void readerAnswers(const QStringList& results, bool hasDevice = true)
    {
        // Starts from fresh settings on each call, so nothing from an earlier script carries over
        // except what the two arguments set again.
        FakeReaderSettings settings;
        settings.verifyResults = results;
        settings.hasDevice = hasDevice;
        fake->configure(settings);
    }

    std::unique_ptr<FakeFprintd> fake;
    // QDBusConnection has no default constructor, so the member is built from a name and replaced
    // by the real connection in SetUp.
    QDBusConnection client{QString()};
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    std::unique_ptr<Item> item;
};

SecureString secret(const char* text)
{
    return SecureString::fromUtf8(text);
}

} // namespace

// Runs with the fake reader's default settings, under which a fingerprint matches.
TEST_F(KeychainTest, AddLookupUpdateRemoveWithTheirStatuses)
{
    SecureString found;
    EXPECT_EQ(item->lookupPassword(found), Item::statusItemNotFound);
    EXPECT_EQ(item->updatePassword(secret("nothing there")), Item::statusItemNotFound);
    EXPECT_EQ(item->removePassword(), Item::statusItemNotFound);
    EXPECT_TRUE(prompt->prompts.isEmpty()) << "no fingerprint is asked for a missing item";

    EXPECT_EQ(item->addPassword(secret("correct horse \xc3\xa9")), Item::statusSuccess);
    EXPECT_EQ(item->lookupPassword(found), Item::statusSuccess);
    // The bytes c3 a9 are one non-ASCII character in UTF-8, so this also shows that the text
    // survives the trip through the keyring unchanged.
    EXPECT_TRUE(found == secret("correct horse \xc3\xa9"));
    EXPECT_EQ(item->addPassword(secret("second")), Item::statusDuplicateItem);

    EXPECT_EQ(item->updatePassword(secret("battery staple")), Item::statusSuccess);
    EXPECT_EQ(item->lookupPassword(found), Item::statusSuccess);
    EXPECT_TRUE(found == secret("battery staple"));
    // The four prompts are the add, the first lookup, the update and the second lookup. The
    // duplicate add is turned down without asking for a finger.
    EXPECT_EQ(prompt->prompts.size(), 4);
    EXPECT_EQ(prompt->prompts.first(), QStringLiteral("Login with fingerprint"));

    // Another account is another item.
    auto other = Item::initWithAccountName(QStringLiteral("other-account"), QString(), nullptr);
    EXPECT_EQ(other->lookupPassword(found), Item::statusItemNotFound);
    // found still held "battery staple" from the lookup above, so a failed lookup has to clear its
    // output and not just leave it alone.
    EXPECT_TRUE(found.isEmpty());

    EXPECT_EQ(item->removePassword(), Item::statusSuccess);
    EXPECT_EQ(item->removePassword(), Item::statusItemNotFound);
    EXPECT_EQ(item->lookupPassword(found), Item::statusItemNotFound);
}

TEST_F(KeychainTest, NothingIsStoredOrReadWithoutAMatchingFingerprint)
{
    // The item has to exist first, because a missing one would be reported as not found before the
    // reader is asked.
    ASSERT_EQ(item->addPassword(secret("stored")), Item::statusSuccess);
    struct Case {
        const char* name;
        QStringList results;
        bool hasDevice, cancel;
        int status;
    };
    // The cancelled case scripts no reader result, so the cancel alone decides its status.
    const Case cases[] = {
        {"no match", {QStringLiteral("verify-no-match")}, true, false, Item::statusFingerprintNotRecognised},
        {"cancelled", {}, true, true, Item::statusUserCancelled},
        {"no reader", {}, false, false, Item::statusReaderNotUsable},
    };
    for (const Case& c : cases) {
        readerAnswers(c.results, c.hasDevice);
        prompt->cancel = c.cancel;
        SecureString found;
        EXPECT_EQ(item->lookupPassword(found), c.status) << c.name;
        EXPECT_TRUE(found.isEmpty()) << c.name;
        EXPECT_EQ(item->updatePassword(secret("changed")), c.status) << c.name;
    }
    // The item kept its password, and a refused add stores nothing.
    prompt->cancel = false;
    // A matching finger is needed to look inside the item and see that the refused updates left
    // "stored" in place.
    readerAnswers({QStringLiteral("verify-match")});
    SecureString found;
    EXPECT_EQ(item->lookupPassword(found), Item::statusSuccess);
    EXPECT_TRUE(found == secret("stored"));

    ASSERT_EQ(item->removePassword(), Item::statusSuccess);
    readerAnswers({QStringLiteral("verify-no-match")});
    EXPECT_EQ(item->addPassword(secret("refused")), Item::statusFingerprintNotRecognised);
    // The reader matches again here, so the not-found status can only mean that the refused add
    // left nothing behind.
    readerAnswers({QStringLiteral("verify-match")});
    EXPECT_EQ(item->lookupPassword(found), Item::statusItemNotFound);
}

TEST_F(KeychainTest, PromptWindowCancelButtonCancels)
{
    QVBioAuthConfiguration::sharedConfiguration().setPrompt(nullptr); // the real window
    readerAnswers({});
    ASSERT_EQ(item->removePassword(), Item::statusItemNotFound);
    // addPassword blocks while the modal window is open, so the click has to come from a timer
    // that fires inside the window's own event loop. It repeats every 50 ms because the window may
    // not be up at the first tick; with no active modal widget the cast gives null and the tick
    // does nothing.
    QTimer cancelButton;
    QObject::connect(&cancelButton, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    cancelButton.start(50);
    EXPECT_EQ(item->addPassword(secret("never stored")), Item::statusUserCancelled);
    cancelButton.stop();
    // Cancelling must still hand the reader back, and that has to be the last thing asked of it.
    EXPECT_EQ(fake->calls().last(), QStringLiteral("Release"));

    // The window closes by itself on a match.
    readerAnswers({QStringLiteral("verify-match")});
    // The timer is stopped by now, so a window that failed to close on the match would leave this
    // call waiting.
    EXPECT_EQ(item->addPassword(secret("stored")), Item::statusSuccess);
}

TEST_F(KeychainTest, MissingKeyringIsAFailureNotASuccess)
{
    ASSERT_EQ(item->addPassword(secret("kept")), Item::statusSuccess);
    // The item is stored before the keyring goes away, so the statuses below must report the lost
    // service and not a missing item.
    PrivateSessionBus::shared().stopKeyring();
    SecureString found;
    EXPECT_EQ(item->lookupPassword(found), Item::statusKeyringNotAvailable);
    EXPECT_EQ(item->addPassword(secret("x")), Item::statusKeyringNotAvailable);
    EXPECT_EQ(item->removePassword(), Item::statusKeyringNotAvailable);

    // A restarted keyring still holds the item; libsecret reconnects after forgetting the old one.
    ASSERT_TRUE(PrivateSessionBus::shared().startKeyring());
    // libsecret keeps a shared service proxy for the process. Dropping it makes the next call
    // connect to the new keyring process.
    secret_service_disconnect();
    EXPECT_EQ(item->lookupPassword(found), Item::statusSuccess);
    EXPECT_TRUE(found == secret("kept"));
}

// Needs no fixture, since an empty account is turned down before any bus is used and the messages
// are built from the status alone.
TEST(QVKeychainItemTest, RefusesAnEmptyAccountAndExplainsEveryStatus)
{
    Error error;
    EXPECT_EQ(Item::initWithAccountName(QString(), QStringLiteral("prompt"), &error), nullptr);
    EXPECT_EQ(error.code(), Item::statusParameterError);
    EXPECT_FALSE(error.localizedDescription().isEmpty());

    // The -1 is none of the named statuses; an unknown code must still keep its number and get a
    // readable message.
    for (int status :
         {Item::statusUserCancelled, Item::statusKeyringNotAvailable, Item::statusFingerprintNotRecognised,
          Item::statusDuplicateItem, Item::statusItemNotFound, Item::statusReaderNotUsable, -1}) {
        const Error message = Item::errorMessageForStatus(status);
        EXPECT_EQ(message.code(), status);
        EXPECT_EQ(message.domain(), QLatin1String(QVKeychainErrorDomain));
        EXPECT_FALSE(message.localizedDescription().isEmpty()) << status;
        // The texts must speak of this platform's keyring and reader, not of the macOS features
        // with these names.
        EXPECT_FALSE(message.localizedDescription().contains(QStringLiteral("Keychain"))) << status;
        EXPECT_FALSE(message.localizedDescription().contains(QStringLiteral("Touch ID"))) << status;
    }
    EXPECT_TRUE(Item::errorMessageForStatus(Item::statusItemNotFound)
                    .localizedDescription()
                    .contains(QStringLiteral("keyring")));
}
