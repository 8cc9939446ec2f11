// Two vaults, each the real program with its own home, syncing through the reference cloud
// server on loopback. Each signs in through the account window opened from the Sync tab; the
// first creates the account there. Entries made on one side arrive on the other by automatic
// sync; a wrong password is refused in the form; and the server keeps none of the entries'
// names or the passwords. Both vaults get the same sync key before the program starts.
#include "tests/e2e/SyncUserSession.h"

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

} // namespace
} // namespace rr::e2e
