// The AutoFill extension's own screens as a user meets them in the host: the offer to save the
// requesting site to the chosen entry (found in the entry once the application has logged in
// again), the 2-step code copied as the credential goes out, and the configuration screen that
// fills the identity store.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include "platform/linux/CredentialIdentityStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace rr::e2e {
namespace {

const QString kPassword = QStringLiteral("AutoFill passw0rd!");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");
const QString kSamplePassword = QStringLiteral("correct-horse-battery-staple");
const QString kHostTitle = QStringLiteral("AutoFill");

class AutoFillScreensTest : public UserSession {
  protected:
    void TearDown() override
    {
        if (m_host && m_host->state() != QProcess::NotRunning) {
            m_host->closeWriteChannel();
            if (!m_host->waitForFinished(10000))
                m_host->kill();
        }
        UserSession::TearDown();
    }

    // A vault made through first-run setup, the program quit again.
    void makeVault()
    {
        ASSERT_TRUE(start());
        ASSERT_TRUE(createVault(kPassword));
        ASSERT_TRUE(quit());
    }

    // The host in its JSON-lines mode, on this test's display, bus and home.
    void startHost()
    {
        m_host = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress());
        environment.insert(QStringLiteral("RURURERU_HOME"), home());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_host->setProcessEnvironment(environment);
        m_host->setProcessChannelMode(QProcess::SeparateChannels);
        m_host->start(QStringLiteral(RR_AUTOFILL_HOST),
                      {QStringLiteral("--json-lines"), QStringLiteral(RR_FETCHLING)});
        ASSERT_TRUE(m_host->waitForStarted(kPatienceMs));
    }

    void send(const QJsonObject& request)
    {
        m_host->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_host->waitForBytesWritten(kPatienceMs);
    }

    // The request's one answer line.
    QJsonObject answer()
    {
        waitUntil([&] {
            m_host->waitForReadyRead(50);
            return m_host->canReadLine() || m_host->state() == QProcess::NotRunning;
        });
        if (!m_host->canReadLine())
            return {};
        return QJsonDocument::fromJson(m_host->readLine()).object();
    }

    // The host's window of that title, focused.
    WindowId hostWindow(const QString& title = kHostTitle)
    {
        WindowId found = 0;
        waitUntil([&] { return (found = largestWindowOf(m_host->processId(), title)) != 0; });
        if (found)
            m_display.focus(found);
        return found;
    }

    QList<WindowId> hostWindows() { return m_display.windowsOf(m_host->processId()); }
    // A sheet of the host's window, once it shows: a window of the host that was not there before.
    WindowId newHostWindow(const QList<WindowId>& before)
    {
        WindowId found = 0;
        waitUntil([&] {
            for (WindowId window : hostWindows())
                if (!before.contains(window) && m_display.geometry(window))
                    found = window;
            return found != 0;
        });
        if (found)
            waitUntilSettled(found);
        return found;
    }

    // Types the master password into the unlock screen.
    void unlockInHost(WindowId window)
    {
        ASSERT_TRUE(waitUntilSettled(window));
        ASSERT_TRUE(type(kPassword));
        ASSERT_TRUE(key(QStringLiteral("Return")));
    }

    std::unique_ptr<QProcess> m_host;
};

QJsonObject credentialList(const QString& id, const QString& url)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("credentialList")},
            {QStringLiteral("services"),
             QJsonArray{QJsonObject{{QStringLiteral("identifier"), url},
                                    {QStringLiteral("type"), QStringLiteral("URL")}}}}};
}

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
    startHost();
    send(credentialList(QStringLiteral("save"),
                        QStringLiteral("https://signin.mywebsite.org/login?next=%2F")));
    WindowId window = hostWindow();
    ASSERT_NE(window, 0u);
    unlockInHost(window);
    // No site of the entry matches: the picker lists every entry; the first is chosen.
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("autofill-save-picker"));
    const QList<WindowId> before = hostWindows();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // "Save for Next Time?": Yes is the default button.
    ASSERT_NE(newHostWindow(before), 0u);
    screenshot(QStringLiteral("autofill-save-question"));
    ASSERT_TRUE(key(QStringLiteral("Return")));

    const QJsonObject answered = answer();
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
    startHost();
    send(credentialList(QStringLiteral("code"), QStringLiteral("https://www.example.com")));
    WindowId window = hostWindow();
    ASSERT_NE(window, 0u);
    unlockInHost(window);
    ASSERT_TRUE(waitUntilSettled(window));
    const QList<WindowId> before = hostWindows();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // The site is on the entry already: the 2-step question is the only one.
    ASSERT_NE(newHostWindow(before), 0u);
    screenshot(QStringLiteral("autofill-code-question"));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("space")));

    ASSERT_NE(hostWindow(QStringLiteral("2-Step Code Copied")), 0u);
    screenshot(QStringLiteral("autofill-code-countdown"));
    const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    EXPECT_TRUE(waitForClipboard([&](const QString& text) { return sixDigits.match(text).hasMatch(); }));
    const QJsonObject answered = answer();
    EXPECT_EQ(answered.value(QStringLiteral("answer")).toString(), QStringLiteral("credential"));
    EXPECT_EQ(answered.value(QStringLiteral("user")).toString(), kSampleEmail);
    // The host keeps the clipboard after the request, for the form's next field.
    EXPECT_TRUE(sixDigits.match(clipboardText()).hasMatch());
}

TEST_F(AutoFillScreensTest, TurningAutoFillOnFillsTheIdentityStoreFromTheConfigurationScreen)
{
    makeVault();
    startHost();
    send({{QStringLiteral("id"), QStringLiteral("on")},
          {QStringLiteral("type"), QStringLiteral("configuration")}});
    WindowId window = hostWindow();
    ASSERT_NE(window, 0u);
    unlockInHost(window);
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
    EXPECT_EQ(answer().value(QStringLiteral("answer")).toString(), QStringLiteral("configured"));
}

} // namespace
} // namespace rr::e2e
