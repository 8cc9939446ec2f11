// Two vaults, each the real program with its own home, syncing through the reference cloud
// server on loopback. Each signs in through the account window opened from the Sync tab; the
// first creates the account there. Entries made on one side arrive on the other by automatic
// sync; a wrong password is refused in the form; and the server keeps none of the entries'
// names or the passwords. Both vaults get the same sync key before the program starts. A sign-in
// outlives the program in the keyring, until the Sync menu signs out.
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/SecretStore.h"
#include "tests/e2e/SyncUserSession.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "tests/support/CloudServerProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace rr::e2e {
namespace {

const QString kPasswordA = QStringLiteral("First Device Master 7");
const QString kPasswordB = QStringLiteral("Second Device Master 8");
const QString kEmail = QStringLiteral("grace@example.org");
const QString kCloudPassword = QStringLiteral("Cloud Passphrase 4711");
const QString kAccountWindow = QStringLiteral("Rurureru Cloud");

class CloudSync : public SyncUserSession {
  protected:
    void SetUp() override
    {
        SyncUserSession::SetUp();
        ASSERT_TRUE(m_server.isRunning()) << m_server.errors().toStdString();
        // The keyring the program keeps its sign-in in: unlocked, and of this test alone.
        ASSERT_TRUE(test::PrivateSessionBus::shared().startKeyring());
        setProgramEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                              test::PrivateSessionBus::shared().address());
    }

    QStringList cloudSettings() { return SyncUserSession::cloudSettings(m_server); }

    // The Sync tab, showing the cloud service; its Sign In… button opens the account window.
    WindowId openAccountWindowFromSyncTab(const QString& shotName = {})
    {
        const WindowId preferences = openSyncTab();
        if (preferences == 0u)
            return 0;
        if (!shotName.isEmpty())
            screenshot(shotName);
        key(QStringLiteral("alt+s"));
        const WindowId account = waitForWindow(kAccountWindow);
        if (account != 0u) {
            m_display.focus(account);
            waitUntilSettled(account);
        }
        m_preferences = preferences;
        return account;
    }

    void closePreferences()
    {
        m_display.focus(m_preferences);
        key(QStringLiteral("Escape"));
        waitForNoWindow(QStringLiteral("Preferences"));
    }

    // The password tab of the sign-in form, by its labels' mnemonics.
    void typeSignIn(WindowId account, const QString& password)
    {
        m_display.focus(account);
        key(QStringLiteral("alt+e"));
        key(QStringLiteral("ctrl+a"));
        type(kEmail);
        key(QStringLiteral("alt+p"));
        key(QStringLiteral("ctrl+a"));
        type(password);
        key(QStringLiteral("Return"));
    }

    // Until the list shows the entry, syncs coming by themselves meanwhile.
    bool waitForEntry(const QString& name)
    {
        return waitUntil([&] { return listShowsEntry(name); }, 3 * kPatienceMs);
    }

    test::CloudServerProcess m_server{QStringLiteral(RR_CLOUD_SERVER)};
    WindowId m_preferences = 0;
};

TEST_F(CloudSync, TwoVaultsSignedInThroughTheFormsConvergeThroughTheServer)
{
    const QString markerA = QStringLiteral("Harbour Gate 2291 secret");
    const QString markerB = QStringLiteral("Lighthouse 7730 secret");

    // Device A creates the account in the account window and is signed in by it.
    newKeyedVault(kPasswordA, cloudSettings());
    const WindowId accountA = openAccountWindowFromSyncTab(QStringLiteral("sync-tab-cloud"));
    ASSERT_NE(accountA, 0u) << "no account window; windows: " << windowTitles().join(u", ").toStdString();
    screenshot(QStringLiteral("sign-in-form"));
    QImage before = look(accountA);
    key(QStringLiteral("alt+a")); // Create Account…
    ASSERT_TRUE(waitForChange(accountA, before, 0.01)) << "the creation form did not show";
    ASSERT_TRUE(waitUntilSettled(accountA));
    type(kEmail);
    key(QStringLiteral("alt+f"));
    type(QStringLiteral("Grace"));
    key(QStringLiteral("alt+l"));
    type(QStringLiteral("Hopper"));
    key(QStringLiteral("alt+p"));
    key(QStringLiteral("ctrl+a"));
    type(kCloudPassword);
    key(QStringLiteral("alt+t"));
    ASSERT_TRUE(waitUntilSettled(accountA));
    screenshot(QStringLiteral("create-account-form"));
    before = look(accountA);
    key(QStringLiteral("alt+p"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(accountA, before, 0.01));
    ASSERT_TRUE(waitUntil([&] { return m_server.storedBytes().contains(kEmail.toUtf8()); }, kPatienceMs));
    ASSERT_TRUE(waitUntilSettled(accountA, 3000));
    screenshot(QStringLiteral("account-window"));
    key(QStringLiteral("alt+d"));
    ASSERT_TRUE(waitForNoWindow(kAccountWindow)) << "the account window did not close";
    closePreferences();
    addEntry(markerA);

    // Device B signs in; a wrong password first is refused in the form.
    switchInstance();
    newKeyedVault(kPasswordB, cloudSettings());
    const WindowId accountB = openAccountWindowFromSyncTab();
    ASSERT_NE(accountB, 0u) << "no account window; windows: " << windowTitles().join(u", ").toStdString();
    before = look(accountB);
    typeSignIn(accountB, QStringLiteral("not the password"));
    ASSERT_TRUE(waitForChange(accountB, before, 0.005));
    ASSERT_TRUE(waitUntilSettled(accountB, 5000));
    screenshot(QStringLiteral("sign-in-wrong-password"));
    before = look(accountB);
    typeSignIn(accountB, kCloudPassword);
    ASSERT_TRUE(waitForChange(accountB, before, 0.01));
    ASSERT_TRUE(waitUntilSettled(accountB, 5000));
    key(QStringLiteral("alt+d"));
    ASSERT_TRUE(waitForNoWindow(kAccountWindow));
    closePreferences();
    EXPECT_TRUE(waitForEntry(markerA)) << "the entry made on the other device never arrived";
    addEntry(markerB);

    // A gets B's entry by its own automatic sync.
    switchInstance();
    EXPECT_TRUE(waitForEntry(markerB)) << "the entry made on the other device never arrived";

    ASSERT_TRUE(quit());
    const QStringList namesA = entryNames(kPasswordA);
    switchInstance();
    ASSERT_TRUE(quit());
    const QStringList namesB = entryNames(kPasswordB);
    EXPECT_TRUE(namesA.contains(markerA) && namesA.contains(markerB)) << namesA.join(u'|').toStdString();
    EXPECT_TRUE(namesB.contains(markerA) && namesB.contains(markerB)) << namesB.join(u'|').toStdString();

    const QByteArray stored = m_server.storedBytes();
    for (const QString& secret :
         {markerA, markerB, kCloudPassword, kPasswordA, kPasswordB, QString::fromLatin1(m_syncKey.toHex()),
          QString::fromLatin1(m_syncKey.toBase64())})
        EXPECT_FALSE(stored.contains(secret.toUtf8())) << "the server holds a secret";
}

TEST_F(CloudSync, ASignInOutlivesTheProgramInTheKeyringUntilTheSyncMenuSignsOut)
{
    ASSERT_TRUE(test::PrivateSessionBus::shared().startKeyring());
    setProgramEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                          test::PrivateSessionBus::shared().address());
    const auto keptSession = [] {
        const std::optional<SecureBytes> secret =
            SecretStore::lookup(QVCloudClient::KeyringService, QStringLiteral("session"));
        return secret ? QByteArray(reinterpret_cast<const char*>(secret->data()), qsizetype(secret->size()))
                      : QByteArray();
    };
    // The account exists already: made by a client of this test.
    UserDefaults::standardUserDefaults().setObject(m_server.caFile(), QVRurureruCloudCAFileKey);
    QVCloudClient maker;
    maker.setServerURL(QUrl(QStringLiteral("https://localhost:%1").arg(m_server.port())));
    Error error;
    ASSERT_TRUE(maker.createAccount(QVRurureruCloudUser::userWithEmail(
                                        kEmail, SecureString::fromUtf8(kCloudPassword.toUtf8().constData()),
                                        QStringLiteral("Grace"), QStringLiteral("Hopper"),
                                        QStringLiteral("localhost")),
                                    &error))
        << error.fullText().toStdString();

    newKeyedVault(kPasswordA, cloudSettings());
    const WindowId account = openAccountWindowFromSyncTab();
    ASSERT_NE(account, 0u) << "no account window; windows: " << windowTitles().join(u", ").toStdString();
    const QImage before = look(account);
    typeSignIn(account, kCloudPassword);
    ASSERT_TRUE(waitForChange(account, before, 0.01));
    ASSERT_TRUE(waitUntil([&] { return !keptSession().isEmpty(); })) << "the sign-in is not in the keyring";
    ASSERT_TRUE(waitUntilSettled(account, 5000));
    key(QStringLiteral("alt+d"));
    ASSERT_TRUE(waitForNoWindow(kAccountWindow));
    closePreferences();

    // The token is in no file of the program's.
    const QByteArray token =
        QJsonDocument::fromJson(keptSession()).object().value(QStringLiteral("token")).toString().toLatin1();
    ASSERT_FALSE(token.isEmpty());
    ASSERT_TRUE(quit());
    QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(token)) << file.fileName().toStdString();
        }
    }

    // The next start syncs with no sign-in: an entry made then reaches the server.
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kPasswordA));
    const QString marker = QStringLiteral("After Restart 5150 entry");
    const qsizetype storedBefore = m_server.storedBytes().size();
    addEntry(marker);
    EXPECT_TRUE(waitUntil([&] { return m_server.storedBytes().size() > storedBefore; }, 3 * kPatienceMs))
        << "nothing reached the server after the restart";
    EXPECT_EQ(windowTitles().count(kAccountWindow), 0) << "the restarted program asked for a sign-in";

    // Sync > Sign Out of Rurureru Cloud (the account), by its mnemonic. While an automatic sync
    // runs the menu waits: then the user tries again.
    bool signedOut = false;
    for (int attempt = 0; attempt < 10 && !signedOut; ++attempt) {
        m_display.focus(mainWindow());
        key(QStringLiteral("alt+s"));
        ASSERT_TRUE(waitUntilSettled(mainWindow()));
        screenshot(QStringLiteral("sync-menu-cloud-signed-in"));
        key(QStringLiteral("u"));
        signedOut = waitUntil([&] { return keptSession().isEmpty(); }, 3000);
        if (!signedOut)
            key(QStringLiteral("Escape"));
    }
    EXPECT_TRUE(signedOut) << "the keyring still holds the sign-in";
    ASSERT_TRUE(waitUntilSettled(mainWindow()));
    key(QStringLiteral("alt+s"));
    ASSERT_TRUE(waitUntilSettled(mainWindow()));
    screenshot(QStringLiteral("sync-menu-cloud-signed-out"));
    key(QStringLiteral("Escape"));

    // Signed out for good: the next start is not signed in either.
    ASSERT_TRUE(quit());
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kPasswordA));
    m_display.focus(mainWindow());
    key(QStringLiteral("alt+s"));
    ASSERT_TRUE(waitUntilSettled(mainWindow()));
    screenshot(QStringLiteral("sync-menu-cloud-after-restart"));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(keptSession().isEmpty());
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
