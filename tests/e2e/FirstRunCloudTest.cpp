// A new user's first start with the cloud configured: first-run setup opens on the cloud's
// welcome page. Creating the account there, then choosing the master password, gives a vault
// that keeps the account as an entry and syncs with the reference server on loopback, which
// holds none of the vault's plain text. An address that has an account already gets the sheet
// that offers the sync-key scan or setting the cloud up later.
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/e2e/SyncUserSession.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"

#include <QJsonObject>
#include <future>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("First Run Master 42");
const QString kEmail = QStringLiteral("hedy@example.org");
const QString kCloudPassword = QStringLiteral("Frequency Hopping 1942");

class FirstRunCloud : public CloudUserSession {
  protected:
    // A client of the test's own, signed in to the account, for what the server keeps.
    template <class Call> auto withAccount(Call call)
    {
        return std::async(std::launch::async,
                          [this, call] {
                              UserDefaults::standardUserDefaults().setObject(m_server.caFile(),
                                                                             QVRurureruCloudCAFileKey);
                              QVCloudClient client;
                              client.setServerURL(
                                  QUrl(QStringLiteral("https://localhost:%1").arg(m_server.port())));
                              return call(client);
                          })
            .get();
    }
    qint64 bytesOnServer()
    {
        return withAccount([](QVCloudClient& client) {
            Error error;
            if (!client.signIn({kEmail, SecureString::fromQString(kCloudPassword), {}}, &error))
                return qint64(-1);
            const std::optional<QJsonObject> profile = client.requestProfile(&error);
            return profile ? qint64(profile->value(QStringLiteral("bytesUsed")).toDouble()) : qint64(-1);
        });
    }

    // The welcome page's address field has the focus: the address, then Continue by Return.
    void submitWelcomeEmail(WindowId window)
    {
        ASSERT_TRUE(waitUntilSettled(window));
        type(kEmail);
        const QImage before = look(window);
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitForChange(window, before, 0.01)) << "Continue did nothing";
        ASSERT_TRUE(waitUntilSettled(window, 3000));
    }
};

TEST_F(FirstRunCloud, AccountCreatedInSetupIsKeptInTheVaultWhichSyncsSealed)
{
    const QString marker = QStringLiteral("Torpedo Guidance 1942 secret");
    ASSERT_TRUE(start(cloudSettings(m_server)));
    const WindowId window = mainWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("cloud-welcome"));
    submitWelcomeEmail(window);

    // The creation page, the address carried over; the labels' mnemonics reach its fields.
    key(QStringLiteral("alt+f"));
    type(QStringLiteral("Hedy"));
    key(QStringLiteral("alt+l"));
    type(QStringLiteral("Lamarr"));
    key(QStringLiteral("alt+p"));
    key(QStringLiteral("ctrl+a"));
    type(kCloudPassword);
    key(QStringLiteral("alt+t"));
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("create-account"));
    QImage before = look(window);
    key(QStringLiteral("alt+p"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return m_server.storedBytes().contains(kEmail.toUtf8()); }, kPatienceMs))
        << "the account was not created";
    ASSERT_TRUE(waitForChange(window, before, 0.01));
    ASSERT_TRUE(waitUntilSettled(window, 3000));
    screenshot(QStringLiteral("success"));

    // Continue has the focus: on to the master password, then the rest of setup.
    before = look(window);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(window, before, 0.01));
    ASSERT_TRUE(waitUntilSettled(window));
    ASSERT_TRUE(finishSetupFromPasswordStep(kMasterPassword)) << "setup did not reach the vault";

    // The new vault syncs by itself, its new records first, then an entry made now.
    ASSERT_TRUE(waitUntil([&] { return bytesOnServer() > 0; }, 3 * kPatienceMs))
        << "nothing reached the server";
    const qint64 synced = bytesOnServer();
    addEntry(marker);
    EXPECT_TRUE(waitUntil([&] { return bytesOnServer() > synced; }, 3 * kPatienceMs))
        << "the new entry was not synced";

    ASSERT_TRUE(quit());
    const QStringList names = entryNames(kMasterPassword);
    EXPECT_TRUE(names.contains(QStringLiteral("Rurureru Cloud"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(marker));
    const QByteArray stored = m_server.storedBytes();
    for (const QString& secret : {marker, kCloudPassword, kMasterPassword})
        EXPECT_FALSE(stored.contains(secret.toUtf8())) << "the server holds " << secret.toStdString();
}

TEST_F(FirstRunCloud, AddressWithAnAccountGetsTheAccountExistsSheet)
{
    ASSERT_TRUE(withAccount([](QVCloudClient& client) {
        Error error;
        return client.createAccount(
            QVRurureruCloudUser::userWithEmail(kEmail, SecureString::fromQString(kCloudPassword),
                                               QStringLiteral("Hedy"), QStringLiteral("Lamarr"),
                                               QStringLiteral("localhost")),
            &error);
    }));
    ASSERT_TRUE(start(cloudSettings(m_server)));
    const WindowId window = mainWindow();
    ASSERT_NE(window, 0u);
    submitWelcomeEmail(window);
    const QString sheetTitle = QStringLiteral("Rurureru Cloud Account");
    WindowId sheet = waitForWindow(sheetTitle);
    ASSERT_NE(sheet, 0u) << "no sheet; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(sheet));
    screenshot(QStringLiteral("account-exists"));

    // Escape cancels: the welcome page again, its address kept for another try.
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow(sheetTitle));
    m_display.focus(window);
    key(QStringLiteral("Return"));
    sheet = waitForWindow(sheetTitle);
    ASSERT_NE(sheet, 0u) << "Continue did not ask again";
    ASSERT_TRUE(waitUntilSettled(sheet));

    // Set Up Later: the master password, and a vault without the cloud.
    const QImage before = look(window);
    key(QStringLiteral("alt+l"));
    ASSERT_TRUE(waitForNoWindow(sheetTitle));
    ASSERT_TRUE(waitForChange(window, before, 0.01));
    ASSERT_TRUE(waitUntilSettled(window));
    ASSERT_TRUE(finishSetupFromPasswordStep(kMasterPassword)) << "setup did not reach the vault";
    ASSERT_TRUE(quit());
    EXPECT_FALSE(entryNames(kMasterPassword).contains(QStringLiteral("Rurureru Cloud")));
}

} // namespace
} // namespace rr::e2e
