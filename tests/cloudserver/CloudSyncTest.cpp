/*
 * Runs the cloud client and the vault sync end to end against a real server process started for
 * each test. A Device pairs a client with a vault, and devices built with the same key act as
 * several machines of one user. SetUp writes the server's CA file into the process-wide user
 * defaults, where the client looks for it, so a test that starts another server has to put that
 * server's file there first. The usual order is createAccount once, signIn on each device, then
 * addEntry and sync, where a null Error means success.
 */
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVCloudSyncManager.h"
#include "frameworks/CoreRurureru/QVSessionSyncManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/SecretStore.h"
#include "tests/cloudserver/CloudDevice.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QDirIterator>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <sodium.h>

namespace rr::test {
namespace {

// The trimmed, lower-case form. Accounts are created and links requested with stray blanks and
// capitals, and accountEmail() is then compared with this form.
const QString kEmail = QStringLiteral("ada@example.org");
const SecureString kPassword = SecureString::fromUtf8("correct horse battery staple");

// GoogleTest builds a new fixture for each test, so no test sees another's server or key. Members
// are constructed in the order declared: the temporary home exists before the server starts and is
// destroyed after it.
class CloudSyncTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The defaults belong to the whole process, so they are reset before the CA file goes in;
        // the other order could lose it.
        UserDefaults::resetForTesting();
        // A fatal failure in SetUp keeps the test body from running, so no test has to check this
        // server again.
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
        UserDefaults::standardUserDefaults().setObject(server.caFile(), QVRurureruCloudCAFileKey);
        key = SecureBytes(32);
        randombytes_buf(key.data(), key.size());
    }
    void TearDown() override
    {
        UserDefaults::standardUserDefaults().removeObjectForKey(QVRurureruCloudAccountEmailKey);
    }

    // Returns void because ASSERT_TRUE returns from the function it stands in. A failure ends this
    // helper, and the calling test goes on with its next statement.
    void createAccount(Device& device)
    {
        Error error;
        ASSERT_TRUE(device.client.createAccount(
            QVRurureruCloudUser::userWithEmail(QStringLiteral("  Ada@Example.ORG "), kPassword,
                                               QStringLiteral("Ada"), QStringLiteral("Lovelace"),
                                               QStringLiteral("localhost")),
            &error))
            << error.fullText().toStdString();
    }
    // The three credentials are email, password and link token. A password sign-in leaves the
    // token empty; a link sign-in fills in the token alone.
    void signIn(Device& device, const SecureString& password = kPassword)
    {
        Error error;
        ASSERT_TRUE(device.client.signIn({kEmail, password, {}}, &error)) << error.fullText().toStdString();
    }

    TemporaryHome home;
    CloudServerProcess server{QStringLiteral(CLOUD_SERVER_PROGRAM)};
    SecureBytes key;
};

TEST_F(CloudSyncTest, TwoVaultsConvergeAndTheServerHoldsOnlySealedData)
{
    Device first(server, key), second(server, key);
    createAccount(first);
    signIn(first);
    signIn(second);
    EXPECT_EQ(first.client.accountEmail(), kEmail);

    // The marker names are unusual enough that finding one in the server's bytes below could not
    // be chance.
    first.addEntry(QStringLiteral("MarkerEntryAlpha"), QStringLiteral("MarkerSecretAlpha"));
    ASSERT_TRUE(first.sync().isNull());
    second.addEntry(QStringLiteral("MarkerEntryBeta"), QStringLiteral("MarkerSecretBeta"));
    ASSERT_TRUE(second.sync().isNull());
    // The first device's earlier sync ran before Beta existed, so it needs another. The second
    // device needs only one, which both fetched Alpha and sent Beta.
    ASSERT_TRUE(first.sync().isNull());
    EXPECT_EQ(first.entryNames(),
              (QStringList{QStringLiteral("MarkerEntryAlpha"), QStringLiteral("MarkerEntryBeta")}));
    EXPECT_EQ(second.entryNames(), first.entryNames());

    // A deletion travels too.
    first.vault.manager.execute(QStringLiteral("DELETE FROM entries WHERE name = 'MarkerEntryAlpha'"));
    // First sends the deletion, then second fetches it. In the other order second would still list
    // both entries.
    ASSERT_TRUE(first.sync().isNull());
    ASSERT_TRUE(second.sync().isNull());
    EXPECT_EQ(second.entryNames(), QStringList{QStringLiteral("MarkerEntryBeta")});

    const QByteArray stored = server.storedBytes();
    // An empty read would let every check in the loop pass without having looked at anything.
    ASSERT_FALSE(stored.isEmpty());
    for (const char* marker : {"MarkerEntryAlpha", "MarkerSecretAlpha", "MarkerEntryBeta", "MarkerSecretBeta",
                               "correct horse battery staple"}) {
        EXPECT_FALSE(stored.contains(marker)) << marker;
        EXPECT_FALSE(stored.contains(QString::fromLatin1(marker).toUtf8().toBase64())) << marker;
    }
}

TEST_F(CloudSyncTest, SignInRefusesAWrongPasswordAndAnExpiredSessionAsksForItAgain)
{
    // Tokens of this server live two seconds, short enough to wait out. The fixture's own server
    // keeps running beside it, unused.
    CloudServerProcess shortLived(QStringLiteral(CLOUD_SERVER_PROGRAM),
                                  {QStringLiteral("--token-lifetime"), QStringLiteral("2")});
    ASSERT_TRUE(shortLived.isRunning());
    UserDefaults::standardUserDefaults().setObject(shortLived.caFile(), QVRurureruCloudCAFileKey);
    Device device(shortLived, key);
    createAccount(device);

    Error error;
    EXPECT_FALSE(device.client.signIn({kEmail, SecureString::fromUtf8("wrong password"), {}}, &error));
    // The server's HTTP status, 401 for failed authentication, comes through as the error's code.
    EXPECT_EQ(error.code(), 401);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Incorrect email address or password"));
    EXPECT_FALSE(device.client.hasSession());
    // An unknown account is refused with the same words.
    EXPECT_FALSE(device.client.signIn({QStringLiteral("nobody@example.org"), kPassword, {}}, &error));
    // With equal texts, the answer does not tell whether an address has an account.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Incorrect email address or password"));

    signIn(device);
    device.addEntry(QStringLiteral("Before"), QStringLiteral("x"));
    ASSERT_TRUE(device.sync().isNull());
    // Three seconds against a lifetime of two: the token from the sign-in above has run out by the
    // next sync.
    QThread::sleep(3);
    const Error expired = device.sync();
    EXPECT_EQ(expired.code(), QVCloudClient::ErrorSessionExpired);
    EXPECT_EQ(expired.localizedDescription(), QStringLiteral("Password Required"));
    EXPECT_TRUE(device.client.sessionExpired());
    // Signing in again goes on where the sync stopped.
    signIn(device);
    // The new token lives two seconds as well, so this sync has to follow the sign-in without a
    // pause.
    EXPECT_TRUE(device.sync().isNull());
}

TEST_F(CloudSyncTest, ASignInLinkWorksOnceAndOnlyOnTheDeviceThatAskedForIt)
{
    Device asking(server, key), other(server, key);
    createAccount(asking);
    // Takes the token out of the link's query and undoes the percent-encoding: a query of
    // token=a%2Bb gives a+b, the form signIn expects.
    const auto tokenOf = [](const QString& link) {
        return QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    };
    Error error;
    ASSERT_TRUE(asking.client.sendSignInLink(QStringLiteral(" ADA@example.org"), &error))
        << error.fullText().toStdString();
    EXPECT_TRUE(asking.client.isAwaitingEmailSignIn());
    // Exactly one mail, so first() is the link this device asked for.
    ASSERT_EQ(server.mailedLinks().size(), 1);
    const QUrl link(server.mailedLinks().first());
    EXPECT_EQ(link.path(), QStringLiteral("/magic-link/email"));

    // A device that never asked refuses the link before the server sees it; one that asked for
    // a link of its own cannot redeem another device's, and that try spends it.
    EXPECT_FALSE(other.client.signIn({{}, {}, tokenOf(link.toString())}, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Invalid token"));
    ASSERT_TRUE(other.client.sendSignInLink(kEmail, &error));
    EXPECT_FALSE(other.client.signIn({{}, {}, tokenOf(link.toString())}, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Invalid token"));
    EXPECT_FALSE(other.client.hasSession());
    // Even the device that asked is refused now, because the other device's second try reached the
    // server and spent the token.
    EXPECT_FALSE(asking.client.signIn({{}, {}, tokenOf(link.toString())}, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Invalid token"));

    // A fresh link signs the asking device in, once.
    ASSERT_TRUE(asking.client.sendSignInLink(kEmail, &error));
    // The list keeps earlier mails. This is the third, after the asking device's first link and
    // the other device's own, hence last().
    const QString fresh = tokenOf(server.mailedLinks().last());
    ASSERT_TRUE(asking.client.signIn({{}, {}, fresh}, &error)) << error.fullText().toStdString();
    EXPECT_EQ(asking.client.accountEmail(), kEmail);
    EXPECT_FALSE(asking.client.isAwaitingEmailSignIn());
    // Asking again makes the device await a link once more. Without that the client would refuse
    // the used token by itself, and the server's single-use rule would go untested.
    ASSERT_TRUE(asking.client.sendSignInLink(kEmail, &error));
    EXPECT_FALSE(asking.client.signIn({{}, {}, fresh}, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Invalid token"));
}

TEST_F(CloudSyncTest, AnOverwriteByAnotherDeviceStopsAPlainSyncUntilRestoreOrMerge)
{
    Device first(server, key), second(server, key);
    createAccount(first);
    signIn(first);
    signIn(second);
    first.addEntry(QStringLiteral("Shared"), QStringLiteral("x"));
    ASSERT_TRUE(first.sync().isNull());
    ASSERT_TRUE(second.sync().isNull());

    second.addEntry(QStringLiteral("OnlyOnSecond"), QStringLiteral("y"));
    ASSERT_TRUE(second.sync().isNull());
    // Added after first's last sync, so the entry exists only on this device when the overwrite
    // happens.
    first.addEntry(QStringLiteral("QueuedOnFirst"), QStringLiteral("z"));
    ASSERT_TRUE(second.sync(QVSyncOperationOverwrite).isNull());
    // A plain sync stops here instead of choosing between the server's new data and the entry
    // still waiting on this device.
    const Error refused = first.sync();
    EXPECT_EQ(refused.code(), QVSessionSyncManager::ErrorRemoteOverwritten);
    EXPECT_EQ(refused.localizedDescription(),
              QStringLiteral("The sync data was overwritten by another device"));
    ASSERT_TRUE(first.sync(QVSyncOperationMerge).isNull());
    ASSERT_TRUE(second.sync().isNull());
    EXPECT_EQ(second.entryNames(), first.entryNames());
    // Equal lists alone would also pass if both devices had lost the queued entry.
    EXPECT_TRUE(second.entryNames().contains(QStringLiteral("QueuedOnFirst")));
}

TEST_F(CloudSyncTest, DeletingTheDataOrTheAccountRemovesItFromTheServer)
{
    Device device(server, key);
    createAccount(device);
    signIn(device);
    device.addEntry(QStringLiteral("Doomed"), QStringLiteral("x"));
    ASSERT_TRUE(device.sync().isNull());

    // Asks the server's database file through the sqlite3 program. A missing tool, a failed query
    // or output that is no number gives -1, which none of the expected counts can match.
    const auto count = [this](const char* sql) {
        QProcess query;
        query.start(QStringLiteral("sqlite3"), {server.databasePath(), QString::fromLatin1(sql)});
        query.waitForFinished(10000);
        bool ok = false;
        const int result = query.readAllStandardOutput().trimmed().toInt(&ok);
        return ok ? result : -1;
    };
    EXPECT_GT(count("SELECT count(*) FROM files"), 0);
    Error error;
    ASSERT_TRUE(device.client.deleteUserData(&error)) << error.fullText().toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM files"), 0);
    // Deleting the data leaves the account, and the session too: the sync below works without a
    // new sign-in.
    EXPECT_EQ(count("SELECT count(*) FROM accounts"), 1);

    ASSERT_TRUE(device.sync().isNull());
    ASSERT_TRUE(device.client.deleteAccount(&error)) << error.fullText().toStdString();
    EXPECT_FALSE(device.client.hasSession());
    EXPECT_EQ(count("SELECT count(*) FROM files"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM accounts"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 0);
    EXPECT_FALSE(device.client.signIn({kEmail, kPassword, {}}, &error));
}

TEST_F(CloudSyncTest, TheClientRefusesAServerItsCertificatesDoNotVouchFor)
{
    UserDefaults::standardUserDefaults().removeObjectForKey(QVRurureruCloudCAFileKey);
    Device device(server, key);
    Error error;
    EXPECT_FALSE(device.client.signIn({kEmail, kPassword, {}}, &error));
    // No account was created, so a request that got through would be refused as a wrong login. The
    // network error shows that the connection failed before any password was judged.
    EXPECT_EQ(error.code(), QVCloudClient::ErrorNetwork);
}

TEST_F(CloudSyncTest, AFullAccountStopsAutomaticSyncWithAHaltingError)
{
    CloudServerProcess small(QStringLiteral(CLOUD_SERVER_PROGRAM),
                             {QStringLiteral("--quota"), QStringLiteral("64")});
    ASSERT_TRUE(small.isRunning());
    UserDefaults::standardUserDefaults().setObject(small.caFile(), QVRurureruCloudCAFileKey);
    Device device(small, key);
    createAccount(device);
    signIn(device);
    // The value alone has 200 characters against a quota of 64.
    device.addEntry(QStringLiteral("TooMuch"), QString(200, u'x'));
    const Error error = device.sync();
    EXPECT_FALSE(error.isNull());
    // The flag travels in the error's userInfo. Only the flag is checked here; no automatic sync
    // runs in this test.
    EXPECT_TRUE(error.userInfo().value(QVSessionHaltingErrorKey).toBool()) << error.fullText().toStdString();
}

TEST_F(CloudSyncTest, TheSessionIsKeptInTheKeyringUntilSignOutOrAccountDeletion)
{
    ASSERT_TRUE(PrivateSessionBus::shared().startKeyring());
    // A service name of its own keeps the test's session apart from one stored under the program's
    // plain name.
    const QString service = QVCloudClient::KeyringService + QStringLiteral(" (test)");
    const auto keyringHolds = [&] {
        return SecretStore::lookup(service, QStringLiteral("session")).has_value();
    };
    // The program's next start: a new client on the same keyring.
    const auto nextStart = [&](std::unique_ptr<Device>& device, const CloudServerProcess* at = nullptr) {
        // The new Device is built before the assignment destroys the old one, so both exist for a
        // moment.
        device = std::make_unique<Device>(at ? *at : server, key);
        // Has to come before restoreSession, which would otherwise look under a different service
        // name.
        device->client.setKeyringService(service);
        Error error;
        // An empty keyring is no error: restoreSession succeeds and hasSession() stays false, as
        // the first start below shows.
        EXPECT_TRUE(device->client.restoreSession(&error)) << error.fullText().toStdString();
    };
    std::unique_ptr<Device> device;
    nextStart(device);
    EXPECT_FALSE(device->client.hasSession()) << "a session out of nothing";
    createAccount(*device);
    signIn(*device);
    const QByteArray token = device->client.bearer().mid(7);
    // contains() finds an empty array in any file, so the search below needs a real token.
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(keyringHolds());
    // Nothing of the token in the settings or any other file of the home.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened fails the test instead of passing as one without the token.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(token)) << file.fileName().toStdString();
    }

    nextStart(device);
    ASSERT_TRUE(device->client.hasSession()) << "the next start must sign in again";
    EXPECT_EQ(device->client.accountEmail(), kEmail);
    device->addEntry(QStringLiteral("AfterRestart"), QStringLiteral("x"));
    // Shows that the server still accepts the restored session, which hasSession() alone does not
    // prove.
    EXPECT_TRUE(device->sync().isNull());

    Error error;
    ASSERT_TRUE(device->client.signOut(&error)) << error.fullText().toStdString();
    EXPECT_FALSE(keyringHolds());
    nextStart(device);
    EXPECT_FALSE(device->client.hasSession());

    // Deleting the account forgets its session too.
    signIn(*device);
    ASSERT_TRUE(keyringHolds());
    ASSERT_TRUE(device->client.deleteAccount(&error)) << error.fullText().toStdString();
    EXPECT_FALSE(keyringHolds());
    nextStart(device);
    EXPECT_FALSE(device->client.hasSession());

    // A kept session the server has ended meanwhile asks for the password, as any other does.
    CloudServerProcess shortLived(QStringLiteral(CLOUD_SERVER_PROGRAM),
                                  {QStringLiteral("--token-lifetime"), QStringLiteral("2")});
    ASSERT_TRUE(shortLived.isRunning());
    UserDefaults::standardUserDefaults().setObject(shortLived.caFile(), QVRurureruCloudCAFileKey);
    // The deletion above emptied the keyring, so this start has no session, and the new server
    // needs an account of its own.
    nextStart(device, &shortLived);
    createAccount(*device);
    signIn(*device);
    QThread::sleep(3);
    nextStart(device, &shortLived);
    // A restored session counts as present even though its token has run out; the expiry shows
    // when the sync asks the server.
    ASSERT_TRUE(device->client.hasSession());
    const Error expired = device->sync();
    EXPECT_EQ(expired.code(), QVCloudClient::ErrorSessionExpired);
    EXPECT_EQ(expired.localizedDescription(), QStringLiteral("Password Required"));
    // Signing out has to work with an expired session too, or the dead token would stay in the
    // keyring.
    ASSERT_TRUE(device->client.signOut(&error)) << error.fullText().toStdString();
    EXPECT_FALSE(keyringHolds());
}

} // namespace
} // namespace rr::test
