// Google Drive and Dropbox, as a user sets them up: the service chosen in the Sync tab, Start
// Sync opens the sign-in in the browser (played here by the test, which follows the address the
// program opened, as a user who agrees would), and the vault syncs with a second device through
// the service (a fake of it on loopback, with a certificate the test made). For Drive, a sign-in
// the service no longer takes leads to a new sign-in instead of an error. The Sync menu then
// unlinks the service, and the next Start Sync signs in anew.
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/transports/QVDriveSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVHttpClient.h"
#include "platform/linux/SecretStore.h"
#include "tests/e2e/SyncUserSession.h"
#include "tests/e2e/VaultReader.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"
#include "tests/support/FakeCloudDrive.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QUuid>

namespace rr::e2e {
namespace {

using Kind = test::FakeCloudDrive::Kind;

const QString kPassword = QStringLiteral("Cloud Drive Master 5");
// The fake takes it as its client, as Dropbox takes the application key.
const QString kDropboxKey = QStringLiteral("testclient");

class CloudDriveSync : public SyncUserSession {
  protected:
    void SetUp() override
    {
        SyncUserSession::SetUp();
        ASSERT_TRUE(m_certificate.isValid());
        ASSERT_TRUE(test::PrivateSessionBus::shared().startKeyring());
        // The browser the desktop opens links with: it notes the address for the test.
        m_browserLog = recordBrowsedAddresses();
        setProgramEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                              test::PrivateSessionBus::shared().address());
        QVHttpClient::shared().setCertificateAuthorityFile(m_certificate.certificateFile());
    }
    void TearDown() override
    {
        m_otherDevice.reset();
        SyncUserSession::TearDown();
        QVDriveSyncManager().oauthClient().unlink();
        QVDropboxSyncManager::unlinkAndResetClients();
        QVHttpClient::shared().setCertificateAuthorityFile({});
    }

    QStringList serviceSettings() const
    {
        const auto url = [this](const char* path) {
            return m_fake->url(QString::fromLatin1(path)).toString();
        };
        return {QStringLiteral("QVHttpCAFileKey=") + m_certificate.certificateFile(),
                QStringLiteral("QVDriveClientIDKey=") + m_fake->clientId(),
                QStringLiteral("QVDriveAuthorizationURLKey=") + url("/o/oauth2/v2/auth"),
                QStringLiteral("QVDriveTokenURLKey=") + url("/token"),
                QStringLiteral("QVDriveServiceURLKey=") + url("/"),
                QStringLiteral("QKDropboxAppKeyKey=") + kDropboxKey,
                QStringLiteral("QVDropboxAuthorizationURLKey=") + url("/oauth2/authorize"),
                QStringLiteral("QVDropboxAPIURLKey=") + url("/"),
                QStringLiteral("QVDropboxContentURLKey=") + url("/")};
    }

    void closePreferences(WindowId preferences)
    {
        m_display.focus(preferences);
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(waitForNoWindow(QStringLiteral("Preferences")));
    }

    QStringList openedAddresses() const
    {
        QFile log(m_browserLog);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The user agrees in the browser: the service redirects back to the program.
    void followSignIn(int count)
    {
        ASSERT_TRUE(waitUntil([&] { return openedAddresses().size() >= count; }))
            << "no sign-in was opened; windows: " << windowTitles().join(u", ").toStdString();
        const std::optional<QUrl> redirect = m_fake->authorize(QUrl(openedAddresses().at(count - 1)));
        ASSERT_TRUE(redirect) << "the service refused the sign-in request";
        if (redirect->scheme() == QLatin1String("http")) {
            // Google's: the program's listener on this computer.
            QTcpSocket browser;
            browser.connectToHost(QHostAddress::LocalHost, quint16(redirect->port()));
            ASSERT_TRUE(browser.waitForConnected(10000));
            browser.write("GET /?" + redirect->query(QUrl::FullyEncoded).toLatin1() +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            ASSERT_TRUE(browser.waitForReadyRead(10000));
            EXPECT_TRUE(browser.readAll().startsWith("HTTP/1.1 200"));
        } else {
            // Dropbox's: the desktop hands the address to a new start of the program, which
            // passes it to the running one.
            QProcess handler;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("RURURERU_HOME"), home());
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               test::PrivateSessionBus::shared().address());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            handler.setProcessEnvironment(environment);
            handler.start(QStringLiteral(RR_RURURERU), {redirect->toString(QUrl::FullyEncoded)});
            ASSERT_TRUE(handler.waitForFinished(kPatienceMs));
            EXPECT_EQ(handler.exitCode(), 0);
        }
    }

    QByteArray remoteMetadata() const
    {
        for (const test::FakeCloudDrive::File& file : m_fake->files())
            if (file.name == QLatin1String("rurureru-metadata.db"))
                return file.contents;
        return {};
    }
    void startSyncFromToolbar()
    {
        m_display.focus(mainWindow());
        key(QStringLiteral("ctrl+alt+s"));
    }
    bool waitForSyncToEnd(const QByteArray& before)
    {
        return waitUntil([&] { return remoteMetadata() != before; }, 3 * kPatienceMs) &&
               waitForNoWindow(QStringLiteral("Sync"), 3 * kPatienceMs);
    }

    // The second device: a vault of this process with the same sync key, syncing through the
    // same account with the sign-in the program left in the keyring.
    void otherDeviceSyncs(Kind kind)
    {
        if (!m_otherDevice) {
            m_otherDevice = std::make_unique<test::TestVault>();
            QVSyncEngine engine(m_otherDevice->manager);
            engine.prepare();
            engine.setSyncKey(SecureBytes(m_syncKey.constData(), size_t(m_syncKey.size())));
        }
        std::unique_ptr<QVSignedInSyncManager> transport;
        if (kind == Kind::Drive) {
            auto drive = std::make_unique<QVDriveSyncManager>();
            QVOAuthConfiguration configuration = drive->oauthClient().configuration();
            configuration.tokenURL = m_fake->url(QStringLiteral("/token"));
            configuration.clientId = m_fake->clientId();
            configuration.keyringService = QVDriveSyncManager::KeyringService;
            drive->oauthClient().setConfiguration(configuration);
            drive->driveStore().setServiceURL(m_fake->url(QStringLiteral("/")));
            transport = std::move(drive);
        } else {
            QVDropboxSyncManager::setupAppWithKey(kDropboxKey);
            QVOAuthConfiguration configuration = QVDropboxSyncManager::sharedClient().configuration();
            configuration.tokenURL = m_fake->url(QStringLiteral("/oauth2/token"));
            configuration.clientId = m_fake->clientId();
            QVDropboxSyncManager::sharedClient().setConfiguration(configuration);
            auto dropbox = std::make_unique<QVDropboxSyncManager>();
            dropbox->dropboxStore().setServiceURLs(m_fake->url(QStringLiteral("/")),
                                                   m_fake->url(QStringLiteral("/")));
            transport = std::move(dropbox);
        }
        transport->setDbManager(&m_otherDevice->manager);
        transport->startOperation();
        ASSERT_TRUE(transport->lastRunError().isNull())
            << transport->lastRunError().localizedFailureReason().toStdString();
    }
    QString otherDeviceHolds(const QString& name)
    {
        return m_otherDevice->manager
            .getScalar(QStringLiteral("SELECT name FROM entries WHERE name = ?"), {name})
            .toString();
    }
    void otherDeviceAdds(const QString& name)
    {
        m_otherDevice->manager.execute(
            QStringLiteral("INSERT INTO entries (id, category_id, name, created_at, updated_at) VALUES "
                           "(?, (SELECT id FROM categories ORDER BY name LIMIT 1), ?, '2026-01-01 00:00:00', "
                           "'2026-01-01 00:00:00')"),
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name});
        QVSyncEngine(m_otherDevice->manager).recordLocalChanges();
    }

    // Both ways through the service chosen in the Sync tab by its pop-up letter.
    void syncBothWays(Kind kind, const QString& letter, const QString& shotPrefix)
    {
        m_fake = std::make_unique<test::FakeCloudDrive>(kind, m_certificate);
        newKeyedVault(kPassword, serviceSettings());
        const QString markerA = QStringLiteral("Lighthouse 2291 entry");
        const QString markerB = QStringLiteral("Ferry 6013 entry");

        WindowId preferences = openSyncTab();
        ASSERT_NE(preferences, 0u);
        chooseSyncService(preferences, letter);
        screenshot(shotPrefix + QStringLiteral("-not-linked"));
        closePreferences(preferences);

        addEntry(markerA);
        startSyncFromToolbar();
        followSignIn(1);
        ASSERT_TRUE(waitForSyncToEnd({}))
            << "the sync did not complete; windows: " << windowTitles().join(u", ").toStdString();
        ASSERT_TRUE(waitUntilSettled(mainWindow()));

        preferences = openSyncTab();
        ASSERT_NE(preferences, 0u);
        ASSERT_TRUE(waitUntilSettled(preferences));
        screenshot(shotPrefix);
        closePreferences(preferences);

        otherDeviceSyncs(kind);
        EXPECT_EQ(otherDeviceHolds(markerA), markerA) << "the other device did not receive the entry";
        otherDeviceAdds(markerB);
        otherDeviceSyncs(kind);

        const QByteArray before = remoteMetadata();
        startSyncFromToolbar();
        ASSERT_TRUE(waitForSyncToEnd(before)) << "the second sync did not complete";
        EXPECT_EQ(openedAddresses().size(), 1) << "a second sign-in was asked for";
        EXPECT_TRUE(listShowsEntry(markerB)) << "the other device's entry is not listed";

        for (const test::FakeCloudDrive::File& file : m_fake->files())
            EXPECT_FALSE(file.contents.contains(markerA.toUtf8()) || file.contents.contains(markerB.toUtf8()))
                << file.name.toStdString();
    }

    // The Sync menu's unlink item names the service and its account; "u" unlinks through it,
    // and then the keyring holds none of the service's sign-in.
    void unlinkFromSyncMenu(const QString& keyringService, const QString& shotPrefix)
    {
        const auto keyringHolds = [&] {
            return SecretStore::lookup(keyringService, QStringLiteral("tokens")).has_value();
        };
        ASSERT_TRUE(keyringHolds()) << "the sign-in is not in the keyring";
        m_display.focus(mainWindow());
        key(QStringLiteral("alt+s"));
        ASSERT_TRUE(waitUntilSettled(mainWindow()));
        screenshot(shotPrefix + QStringLiteral("-linked"));
        key(QStringLiteral("u"));
        ASSERT_TRUE(waitUntil([&] { return !keyringHolds(); })) << "the menu did not unlink";
        ASSERT_TRUE(waitUntilSettled(mainWindow()));
        key(QStringLiteral("alt+s"));
        ASSERT_TRUE(waitUntilSettled(mainWindow()));
        screenshot(shotPrefix + QStringLiteral("-unlinked"));
        key(QStringLiteral("Escape"));
        // Start Sync asks for a new sign-in.
        const int opened = int(openedAddresses().size());
        startSyncFromToolbar();
        EXPECT_TRUE(waitUntil([&] { return int(openedAddresses().size()) > opened; }))
            << "no new sign-in after unlinking";
    }

    test::TestCertificate m_certificate;
    std::unique_ptr<test::FakeCloudDrive> m_fake;
    std::unique_ptr<test::TestVault> m_otherDevice;
    QString m_browserLog;
};

TEST_F(CloudDriveSync, GoogleDriveSignsInFromStartSyncAndAgainWhenTheServiceRefusesTheSignIn)
{
    syncBothWays(Kind::Drive, QStringLiteral("Goo"), QStringLiteral("sync-tab-google-drive"));
    if (HasFatalFailure())
        return;
    // Drive no longer takes the sign-in: the next sync opens a new one, and then completes.
    m_fake->expireTokens(true);
    const QByteArray before = remoteMetadata();
    startSyncFromToolbar();
    followSignIn(2);
    ASSERT_TRUE(waitForSyncToEnd(before)) << "the sync after signing in again did not complete";
    EXPECT_EQ(windowTitles().count(QStringLiteral("Rurureru")), 1) << "an alert is showing";
    screenshot(QStringLiteral("google-drive-signed-in-again"));
    unlinkFromSyncMenu(QVDriveSyncManager::KeyringService, QStringLiteral("sync-menu-google-drive"));
}

TEST_F(CloudDriveSync, DropboxSignsInThroughTheProgramsUrlHandler)
{
    syncBothWays(Kind::Dropbox, QStringLiteral("Dro"), QStringLiteral("sync-tab-dropbox"));
    if (HasFatalFailure())
        return;
    unlinkFromSyncMenu(QVDropboxSyncManager::KeyringService, QStringLiteral("sync-menu-dropbox"));
}

} // namespace
} // namespace rr::e2e
