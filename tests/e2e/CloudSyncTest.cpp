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

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace rr::e2e {
namespace {

const QString kPasswordA = QStringLiteral("First Device Master 7");
const QString kPasswordB = QStringLiteral("Second Device Master 8");
const QString kEmail = QStringLiteral("grace@example.org");
const QString kCloudPassword = QStringLiteral("Cloud Passphrase 4711");
const QString kAccountWindow = QStringLiteral("Rurureru Cloud");

class CloudSync : public CloudUserSession {
  protected:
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

    // The creation form of the account window, filled in and sent; the account page follows.
    void createAccount(WindowId account, const test::CloudServerProcess& server, const QString& shotName = {})
    {
        QImage before = look(account);
        key(QStringLiteral("alt+a")); // Create Account…
        ASSERT_TRUE(waitForChange(account, before, 0.01)) << "the creation form did not show";
        ASSERT_TRUE(waitUntilSettled(account));
        type(kEmail);
        key(QStringLiteral("alt+f"));
        type(QStringLiteral("Grace"));
        key(QStringLiteral("alt+l"));
        type(QStringLiteral("Hopper"));
        key(QStringLiteral("alt+p"));
        key(QStringLiteral("ctrl+a"));
        type(kCloudPassword);
        key(QStringLiteral("alt+t"));
        ASSERT_TRUE(waitUntilSettled(account));
        if (!shotName.isEmpty())
            screenshot(shotName);
        before = look(account);
        key(QStringLiteral("alt+p"));
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitForChange(account, before, 0.01));
        ASSERT_TRUE(waitUntil([&] { return server.storedBytes().contains(kEmail.toUtf8()); }, kPatienceMs));
        ASSERT_TRUE(waitUntilSettled(account, 3000));
    }

    // The alert that ends a cloud operation, answered with its default button. The notice over
    // the status button is a window of the program too, and is not counted.
    bool answerAlert(const QString& shotName)
    {
        const WindowId main = mainWindow();
        WindowId alert = 0;
        const bool shown = waitUntil(
            [&] {
                for (WindowId window : m_display.windowsOf(programId())) {
                    const std::optional<WindowGeometry> frame = m_display.geometry(window);
                    if (window != main && m_display.title(window) == kAppName && frame && frame->height > 60)
                        alert = window;
                }
                return alert != 0u;
            },
            3 * kPatienceMs);
        if (!shown)
            return false;
        m_display.focus(alert);
        waitUntilSettled(alert);
        screenshot(shotName);
        key(QStringLiteral("Return"));
        return waitUntil([&] { return !m_display.windowsOf(programId()).contains(alert); });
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

    // What the program keeps of its cloud sign-in in the keyring; empty when nothing.
    static QByteArray keptSession()
    {
        const std::optional<SecureBytes> secret =
            SecretStore::lookup(QVCloudClient::KeyringService, QStringLiteral("session"));
        return secret ? QByteArray(reinterpret_cast<const char*>(secret->data()), qsizetype(secret->size()))
                      : QByteArray();
    }
    // The account exists already: made by a client of this test.
    void makeAccountElsewhere()
    {
        UserDefaults::standardUserDefaults().setObject(m_server.caFile(), QVRurureruCloudCAFileKey);
        QVCloudClient maker;
        maker.setServerURL(QUrl(QStringLiteral("https://localhost:%1").arg(m_server.port())));
        Error error;
        ASSERT_TRUE(maker.createAccount(
            QVRurureruCloudUser::userWithEmail(
                kEmail, SecureString::fromUtf8(kCloudPassword.toUtf8().constData()), QStringLiteral("Grace"),
                QStringLiteral("Hopper"), QStringLiteral("localhost")),
            &error))
            << error.fullText().toStdString();
    }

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
    ASSERT_NO_FATAL_FAILURE(createAccount(accountA, m_server, QStringLiteral("create-account-form")));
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
    QImage before = look(accountB);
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
    ASSERT_NO_FATAL_FAILURE(makeAccountElsewhere());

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

// The desktop's notification server on the program's bus: it keeps what it was asked to show.
class RecordingNotificationServer : public QDBusVirtualObject {
  public:
    explicit RecordingNotificationServer(const QString& busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("notifications-%1").arg(busAddress)))
    {
        m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this);
        m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~RecordingNotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    bool isConnected() const { return m_bus.isConnected(); }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("Notify") && message.arguments().size() >= 6) {
            const QVariantList arguments = message.arguments();
            shown << arguments.at(3).toString() + u'|' + arguments.at(4).toString();
            actions << arguments.at(5).toStringList();
            connection.send(message.createReply(QVariant::fromValue(uint(shown.size()))));
            return true;
        }
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
    QList<QStringList> actions;

  private:
    QDBusConnection m_bus;
};

// Sign Out on the account page ends the sign-in as the Sync menu's does: the keyring forgets it
// and the Sync tab shows the change.
TEST_F(CloudSync, TheAccountWindowsSignOutForgetsTheSignInAndTellsTheSyncTab)
{
    ASSERT_NO_FATAL_FAILURE(makeAccountElsewhere());
    newKeyedVault(kPasswordA, cloudSettings());
    const WindowId account = openAccountWindowFromSyncTab();
    ASSERT_NE(account, 0u) << "no account window; windows: " << windowTitles().join(u", ").toStdString();
    QImage before = look(account);
    typeSignIn(account, kCloudPassword);
    ASSERT_TRUE(waitForChange(account, before, 0.01));
    ASSERT_TRUE(waitUntil([&] { return !keptSession().isEmpty(); })) << "the sign-in is not in the keyring";
    ASSERT_TRUE(waitUntilSettled(account, 5000));
    // Each window is looked at in front: the other may lie over it.
    m_display.focus(m_preferences);
    ASSERT_TRUE(waitUntilSettled(m_preferences, 5000));
    const QImage tabSignedIn = look(m_preferences);

    m_display.focus(account);
    before = look(account);
    key(QStringLiteral("alt+o")); // Sign Out
    EXPECT_TRUE(waitUntil([&] { return keptSession().isEmpty(); })) << "the sign-in stayed in the keyring";
    EXPECT_TRUE(waitForChange(account, before, 0.01)) << "the account window still shows the account";
    m_display.focus(m_preferences);
    EXPECT_TRUE(waitForChange(m_preferences, tabSignedIn, 0.002)) << "the Sync tab still shows the account";
    ASSERT_TRUE(waitUntilSettled(m_preferences, 5000));
    screenshot(QStringLiteral("sync-tab-after-account-window-sign-out"));
    ASSERT_TRUE(quit());
}

TEST_F(CloudSync, AnAccountMadeInTheAccountWindowIsKeptInTheVaultAndItsPageOpensInTheBrowser)
{
    const QString browserLog = recordBrowsedAddresses();

    newKeyedVault(kPasswordA, cloudSettings());
    const WindowId account = openAccountWindowFromSyncTab();
    ASSERT_NE(account, 0u) << "no account window; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(createAccount(account, m_server));
    key(QStringLiteral("alt+d"));
    ASSERT_TRUE(waitForNoWindow(kAccountWindow)) << "the account window did not close";

    // Signed in, the Sync tab offers the account's page.
    m_display.focus(m_preferences);
    ASSERT_TRUE(waitUntilSettled(m_preferences));
    screenshot(QStringLiteral("sync-tab-signed-in"));
    key(QStringLiteral("alt+m"));
    const QString dashboard = QStringLiteral("https://localhost:%1/dashboard").arg(m_server.port());
    EXPECT_TRUE(waitUntil([&] {
        QFile log(browserLog);
        return log.open(QIODevice::ReadOnly) &&
               QString::fromUtf8(log.readAll()).split(u'\n').contains(dashboard);
    })) << "the browser was not asked for "
        << dashboard.toStdString();
    closePreferences();

    EXPECT_TRUE(waitForEntry(QStringLiteral("Rurureru Cloud")))
        << "the main window does not list the account";
    ASSERT_TRUE(quit());
    VaultReader vault(kPasswordA);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_TRUE(vault.entryNames().contains(QStringLiteral("Rurureru Cloud")));
    EXPECT_EQ(vault.categoryNames(QStringLiteral("Rurureru Cloud")),
              QStringList{QStringLiteral("Passwords")});
    const QStringList values = vault.fieldValues(QStringLiteral("Rurureru Cloud"));
    EXPECT_TRUE(values.contains(kEmail)) << values.join(u'|').toStdString();
    EXPECT_TRUE(values.contains(kCloudPassword)) << "the account's password is not in its entry";
}

TEST_F(CloudSync, ASyncByHandEndsInAnAlertAndAnExpiredSessionAsksForThePassword)
{
    // Sessions of this server end after half a minute: time for the account and one sync.
    test::CloudServerProcess shortLived(QStringLiteral(RR_CLOUD_SERVER),
                                        {QStringLiteral("--token-lifetime"), QStringLiteral("30")});
    ASSERT_TRUE(shortLived.isRunning()) << shortLived.errors().toStdString();
    newKeyedVault(kPasswordA, cloudSettings(&shortLived, false));
    RecordingNotificationServer notifications(test::PrivateSessionBus::shared().address());
    ASSERT_TRUE(notifications.isConnected());

    const WindowId account = openAccountWindowFromSyncTab();
    ASSERT_NE(account, 0u) << "no account window; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(createAccount(account, shortLived));
    QElapsedTimer signedIn;
    signedIn.start();
    key(QStringLiteral("alt+d"));
    ASSERT_TRUE(waitForNoWindow(kAccountWindow));
    closePreferences();
    addEntry(QStringLiteral("Synced By Hand"));

    // Sync ▸ Sync Operation ▸ Sync.
    const auto syncByHand = [&] {
        m_display.focus(mainWindow());
        key(QStringLiteral("alt+s"));
        key(QStringLiteral("o"));
        key(QStringLiteral("s"));
    };
    syncByHand();
    ASSERT_TRUE(answerAlert(QStringLiteral("sync-completed-alert"))) << "no alert at the end of the sync";
    EXPECT_TRUE(waitUntil([&] { return shortLived.storedBytes().size() > 0; }));

    // Once the session has ended, the next sync asks for the password: alert, banner, notification.
    ASSERT_TRUE(waitUntil([&] { return signedIn.elapsed() > 32000; }, 60000));
    addEntry(QStringLiteral("Waits For The Password"));
    syncByHand();
    ASSERT_TRUE(answerAlert(QStringLiteral("sync-expired-alert"))) << "no alert when the session had expired";
    EXPECT_TRUE(waitUntil([&] { return !notifications.shown.isEmpty(); }))
        << "no Password Required notification";
    EXPECT_EQ(notifications.shown.value(0),
              QStringLiteral("Password Required|Sign in to Rurureru Cloud to resume automatic syncing."));
    EXPECT_TRUE(notifications.actions.value(0).contains(
        QStringLiteral("QKRurureruCloudPasswordRequiredNotificationShowRurureruActionIdentifier")));
    ASSERT_TRUE(waitUntilSettled(mainWindow()));
    screenshot(QStringLiteral("password-required-banner"));

    // Sync ▸ Turn On Automatic Sync, the menu's last item.
    m_display.focus(mainWindow());
    key(QStringLiteral("alt+s"));
    key(QStringLiteral("Up"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(quit());
    QSettings settings(home() + QStringLiteral("/config/Rurureru/Rurureru.conf"), QSettings::IniFormat);
    EXPECT_TRUE(settings.value(QStringLiteral("QVBackgroundSyncShouldPushKey")).toBool())
        << "automatic sync was not switched on";
}

} // namespace
} // namespace rr::e2e
