// The AutoFill extension's own screens as a user meets them in the host: the offer to save the
// requesting site to the chosen entry (found in the entry once the application has logged in
// again), the 2-step code copied as the credential goes out, and the configuration screen that
// fills the identity store.
#include "tests/e2e/AutoFillSession.h"
#include "tests/e2e/VaultReader.h"

#include "platform/linux/CredentialIdentityStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace rr::e2e {
namespace {

const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");
const QString kSamplePassword = QStringLiteral("correct-horse-battery-staple");
const QString kHostTitle = QStringLiteral("AutoFill");

class AutoFillScreensTest : public AutoFillSession {
  protected:
    // The host's window with the unlock screen: the master password typed.
    WindowId unlockInHost()
    {
        const WindowId window = hostWindow(kHostTitle);
        EXPECT_NE(window, 0u);
        EXPECT_TRUE(type(kPassword));
        EXPECT_TRUE(key(QStringLiteral("Return")));
        return window;
    }
    // A question on the host's window, once it shows.
    WindowId question() { return hostWindow(kHostTitle, true); }
};

QStringList storedServices()
{
    QStringList services;
    for (const CredentialIdentity& identity : CredentialIdentityStore().credentialIdentities())
        services << identity.serviceIdentifier + QLatin1Char(' ') + identity.user;
    return services;
}

TEST_F(AutoFillScreensTest, ASiteSavedFromAutoFillIsInTheEntryAfterTheNextLogin)
{
    makeVault();
    // AutoFill was turned on before: the identity store takes what the extension offers.
    ASSERT_TRUE(CredentialIdentityStore().setEnabled(true));
    ASSERT_TRUE(startHost());
    send(listRequest(QStringLiteral("save"), QStringLiteral("https://signin.mywebsite.org/login?next=%2F")));
    const WindowId window = unlockInHost();
    // No site of the entry matches: the picker lists every entry; the first is chosen.
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("autofill-save-picker"));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // "Save for Next Time?": Yes is the default button.
    ASSERT_NE(question(), 0u);
    screenshot(QStringLiteral("autofill-save-question"));
    ASSERT_TRUE(key(QStringLiteral("Return")));

    const QJsonObject answered = nextAnswer();
    EXPECT_EQ(answered.value(QStringLiteral("answer")).toString(), QStringLiteral("credential"));
    EXPECT_EQ(answered.value(QStringLiteral("user")).toString(), kSampleEmail);
    EXPECT_EQ(answered.value(QStringLiteral("password")).toString(), kSamplePassword);
    // Offered for the new site before the application has merged it.
    EXPECT_TRUE(waitUntil(
        [] {
            return storedServices().contains(QStringLiteral("https://signin.mywebsite.org ") + kSampleEmail);
        },
        10000))
        << storedServices().join(QLatin1Char(',')).toStdString();

    // The application's next login merges the staged site into the entry.
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kPassword));
    ASSERT_TRUE(showRecordNamed(kSampleEntry));
    screenshot(QStringLiteral("autofill-save-merged"));
    ASSERT_TRUE(quit());
    VaultReader vault(kPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_TRUE(vault.fieldValues(kSampleEntry).contains(QStringLiteral("https://signin.mywebsite.org")))
        << vault.fieldValues(kSampleEntry).join(QLatin1Char(',')).toStdString();
}

TEST_F(AutoFillScreensTest, TheTwoStepCodeIsCopiedWithItsCountdownAsTheLoginIsFilled)
{
    makeVault();
    ASSERT_TRUE(startHost());
    send(listRequest(QStringLiteral("code"), QStringLiteral("https://www.example.com")));
    const WindowId window = unlockInHost();
    ASSERT_TRUE(waitUntilSettled(window));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // The site is on the entry already: the 2-step question is the only one.
    ASSERT_NE(question(), 0u);
    screenshot(QStringLiteral("autofill-code-question"));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("space")));

    ASSERT_TRUE(waitUntil(
        [&] { return largestWindowOf(m_host->processId(), QStringLiteral("2-Step Code Copied")) != 0; }));
    screenshot(QStringLiteral("autofill-code-countdown"));
    const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    EXPECT_TRUE(waitForClipboard([&](const QString& text) { return sixDigits.match(text).hasMatch(); }));
    const QJsonObject answered = nextAnswer();
    EXPECT_EQ(answered.value(QStringLiteral("answer")).toString(), QStringLiteral("credential"));
    EXPECT_EQ(answered.value(QStringLiteral("user")).toString(), kSampleEmail);
    // The host keeps the clipboard after the request, for the form's next field.
    EXPECT_TRUE(sixDigits.match(clipboardText()).hasMatch());
}

TEST_F(AutoFillScreensTest, TurningAutoFillOnFillsTheIdentityStoreFromTheConfigurationScreen)
{
    makeVault();
    ASSERT_TRUE(startHost());
    send({{QStringLiteral("id"), QStringLiteral("on")},
          {QStringLiteral("type"), QStringLiteral("configuration")}});
    const WindowId window = unlockInHost();
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("autofill-configuration"));
    // The set-up button has the keyboard; Dismiss takes it once the store is filled.
    QImage before = look(window);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitForChange(window, before, 0.005));
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("autofill-configuration-ready"));
    EXPECT_EQ(storedServices(), QStringList{QStringLiteral("https://www.example.com ") + kSampleEmail});
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_EQ(nextAnswer().value(QStringLiteral("answer")).toString(), QStringLiteral("configured"));
}

} // namespace
} // namespace rr::e2e
