// Google Drive and Dropbox as the vault's remote: the sign-in in the browser (PKCE, state),
// tokens in the keyring, and two vaults converging through each service's fake on loopback.
#include "frameworks/CoreRurureru/transports/QVCloudDriveKeys.h"
#include "frameworks/CoreRurureru/transports/QVDriveSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVHttpClient.h"
#include "frameworks/CoreRurureru/transports/QVOAuthLoopbackReceiver.h"
#include "platform/linux/SecretStore.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "tests/support/FakeCloudDrive.h"
#include "tests/support/TestSupport.h"
#include "tests/sync/SyncFixture.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QUrlQuery>

namespace rr::test {
namespace {

using Kind = FakeCloudDrive::Kind;

// Runs each TEST_P once per service against a fake built in SetUp(). After SetUp() one of m_drive
// and m_dropbox is set and the other stays null; oauth() and transport() choose by testing
// m_drive. A sign-in goes through browse(), which gets the redirect, and completeAuthorization(),
// which trades its code for tokens; after that sync() runs either manager through their common
// base. The HTTP client, the keyring and the Dropbox OAuth client outlive a test, so SetUp() and
// TearDown() have to reset what they change there.
class CloudDriveSync : public ::testing::TestWithParam<Kind> {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_certificate.isValid()) << "openssl made no certificate";
        ASSERT_TRUE(PrivateSessionBus::shared().startKeyring());
        m_fake = std::make_unique<FakeCloudDrive>(GetParam(), m_certificate);
        // QVHttpClient::shared() serves the whole process, so this setting reaches later tests
        // until TearDown() empties it.
        QVHttpClient::shared().setCertificateAuthorityFile(m_certificate.certificateFile());
        if (GetParam() == Kind::Drive) {
            m_drive = std::make_unique<QVDriveSyncManager>();
            configureDrive(*m_drive);
        } else {
            QVDropboxSyncManager::setupAppWithKey(QStringLiteral("testkey"));
            m_dropbox = std::make_unique<QVDropboxSyncManager>();
            configureDropbox();
        }
        // Tokens stored by an earlier test would make the client count as signed in; unlink()
        // drops them, so each test begins signed out.
        oauth().unlink();
    }
    void TearDown() override
    {
        oauth().unlink();
        QVHttpClient::shared().setCertificateAuthorityFile({});
    }

    void configureDrive(QVDriveSyncManager& drive)
    {
        // The values are matched to the configuration's fields by position, so inserting or
        // swapping one shifts the rest. The last is the keyring service name under which the token
        // tests look the sign-in up.
        drive.oauthClient().setConfiguration({m_fake->url(QStringLiteral("/o/oauth2/v2/auth")),
                                              m_fake->url(QStringLiteral("/token")),
                                              m_fake->clientId(),
                                              {},
                                              QStringLiteral("drive.file"),
                                              {},
                                              QVDriveSyncManager::KeyringService});
        drive.driveStore().setServiceURL(m_fake->url(QStringLiteral("/")));
    }
    void configureDropbox()
    {
        // Works on a copy of the present configuration and replaces three fields, so whatever
        // setupAppWithKey() put in the others is kept.
        QVOAuthConfiguration configuration = oauth().configuration();
        configuration.authorizationURL = m_fake->url(QStringLiteral("/oauth2/authorize"));
        configuration.tokenURL = m_fake->url(QStringLiteral("/oauth2/token"));
        configuration.clientId = m_fake->clientId();
        oauth().setConfiguration(configuration);
        m_dropbox->dropboxStore().setServiceURLs(m_fake->url(QStringLiteral("/")),
                                                 m_fake->url(QStringLiteral("/")));
    }
    // Drive's client is reached through its manager, while Dropbox's is shared by the class and
    // can carry tokens, clock and configuration into the next test.
    QVOAuthClient& oauth() { return m_drive ? m_drive->oauthClient() : QVDropboxSyncManager::sharedClient(); }
    QString redirectURI() const
    {
        // m_fake->authorize() hands the redirect back as a value, so nothing has to listen on port
        // 9 or handle the db-testkey scheme.
        return GetParam() == Kind::Drive ? QStringLiteral("http://127.0.0.1:9/")
                                         : QStringLiteral("db-testkey://2/token");
    }
    // The browser's part: the service's answer to the authorization address.
    QUrl browse()
    {
        // Stops short of the trade, so a test can alter the redirect before it gives it to
        // completeAuthorization(). Each call begins a new request with a state of its own. A
        // failure is recorded with EXPECT, as ASSERT cannot be used in a function that returns a
        // value, and the result is then an empty QUrl.
        Error error;
        const std::optional<QUrl> address = oauth().beginAuthorization(redirectURI(), &error);
        EXPECT_TRUE(address) << error.localizedFailureReason().toStdString();
        const std::optional<QUrl> redirect = address ? m_fake->authorize(*address) : std::nullopt;
        EXPECT_TRUE(redirect) << "the service refused the authorization request";
        return redirect.value_or(QUrl());
    }
    void signIn()
    {
        Error error;
        ASSERT_TRUE(oauth().completeAuthorization(browse(), {}, &error))
            << error.localizedFailureReason().toStdString();
    }
    QVSignedInSyncManager& transport()
    {
        return m_drive ? static_cast<QVSignedInSyncManager&>(*m_drive) : *m_dropbox;
    }
    Error sync(SyncVault& vault, int operation = QVSyncOperationSync)
    {
        // One manager serves whichever vault is passed, as if the devices took turns, so the
        // database is set anew on each call. The error is read straight after startOperation(),
        // which means the run has to be over when that call returns; a null Error stands for
        // success.
        QVSignedInSyncManager& manager = transport();
        manager.setDbManager(&vault.db());
        manager.setSelectedOperation(operation);
        manager.startOperation();
        return manager.lastRunError();
    }
    static std::string text(const Error& error)
    {
        return (error.domain() + QStringLiteral(" %1: ").arg(error.code()) + error.localizedDescription() +
                QStringLiteral(" / ") + error.localizedFailureReason())
            .toStdString();
    }

    // Members are destroyed in reverse order: the managers go before the fake they talk to, and
    // the fake before the certificate it was built from.
    TestCertificate m_certificate;
    std::unique_ptr<FakeCloudDrive> m_fake;
    std::unique_ptr<QVDriveSyncManager> m_drive;
    std::unique_ptr<QVDropboxSyncManager> m_dropbox;
    // Both vaults of a test get this one key, without which neither could open what the other
    // sealed.
    SecureBytes m_key = SecureBytes::random(32);
};

INSTANTIATE_TEST_SUITE_P(Services, CloudDriveSync, ::testing::Values(Kind::Drive, Kind::Dropbox),
                         [](const auto& service) {
                             return service.param == Kind::Drive ? "Drive" : "Dropbox";
                         });

TEST_P(CloudDriveSync, TwoVaultsConvergeThroughTheServiceAndItHoldsOnlySealedFiles)
{
    signIn();
    const QString marker = QStringLiteral("Harbour 4471 marker");
    SyncVault first(m_key);
    SyncVault second(m_key);
    const QString entry = first.addEntry(marker);
    first.addField(entry, QStringLiteral("field value 9931"));
    first.engine.recordLocalChanges();
    ASSERT_TRUE(sync(first).isNull()) << text(transport().lastRunError());
    EXPECT_EQ(transport().remoteIdentifier(), GetParam() == Kind::Drive
                                                  ? QStringLiteral("drive:perm-1")
                                                  : QStringLiteral("dropbox:dbid:account-1"));

    ASSERT_TRUE(sync(second).isNull()) << text(transport().lastRunError());
    EXPECT_EQ(second.scalar(QStringLiteral("SELECT name FROM entries WHERE id = ?"), {entry}), marker);
    second.db().execute(QStringLiteral("UPDATE entries SET name = 'Renamed 77' WHERE id = ?"), {entry});
    second.addEntry(QStringLiteral("Second device entry"));
    second.engine.recordLocalChanges();
    // The second vault has to go first: its rename and its new entry reach the first vault through
    // the files this run uploads.
    ASSERT_TRUE(sync(second).isNull()) << text(transport().lastRunError());
    ASSERT_TRUE(sync(first).isNull()) << text(transport().lastRunError());
    EXPECT_EQ(first.dump(), second.dump());
    EXPECT_EQ(first.scalar(QStringLiteral("SELECT name FROM entries WHERE id = ?"), {entry}),
              QStringLiteral("Renamed 77"));

    // What the service holds: the change sets and the metadata, sealed; no lock left behind.
    QStringList names;
    for (const FakeCloudDrive::File& file : m_fake->files()) {
        names.append(file.name);
        EXPECT_FALSE(file.contents.contains(marker.toUtf8())) << file.name.toStdString();
        EXPECT_FALSE(file.contents.contains("field value 9931")) << file.name.toStdString();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("rurureru-metadata.db"))) << names.join(u' ').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("rurureru.lock"))) << names.join(u' ').toStdString();
}

TEST_P(CloudDriveSync, TheLockOfAnotherDeviceIsRespectedAndPuttingWhereAFileIsIsRefused)
{
    signIn();
    Error error;
    QVRemoteFileStore& store =
        m_drive ? static_cast<QVRemoteFileStore&>(m_drive->driveStore()) : m_dropbox->dropboxStore();
    ASSERT_TRUE(store.ensureFolder({}, &error)) << text(error);
    const std::optional<QVRemoteFile> lock =
        store.putIfAbsent(QStringLiteral("rurureru.lock"), "Blarg123", {}, &error);
    ASSERT_TRUE(lock) << text(error);
    // Locking rests on this refusal: if the second put replaced the first, two devices could both
    // believe they hold the lock. The reason has to be recognisable as "already exists", apart
    // from other failures.
    EXPECT_FALSE(store.putIfAbsent(QStringLiteral("rurureru.lock"), "other", {}, &error));
    EXPECT_TRUE(QVRemoteFileStore::isAlreadyExists(error)) << text(error);
    // Removing by a revision the file no longer has leaves it.
    EXPECT_FALSE(store.remove(QStringLiteral("rurureru.lock"), {}, &error, "not-its-revision"));

    SyncVault vault(m_key);
    vault.addEntry(QStringLiteral("Waits"));
    vault.engine.recordLocalChanges();
    const Error refused = sync(vault);
    EXPECT_EQ(refused.code(), QVSessionSyncManager::ErrorLock) << text(refused);
    // Succeeds only if the file still has its first revision, which also shows that the refused
    // run neither removed nor rewrote the lock.
    ASSERT_TRUE(store.remove(QStringLiteral("rurureru.lock"), {}, &error, lock->revision)) << text(error);
    EXPECT_TRUE(sync(vault).isNull()) << text(transport().lastRunError());
}

// Builds three wrong redirects from genuine ones: one with a foreign state, one with a foreign
// code, one with a denial. Each must end in its own error code, and none may leave the client
// signed in.
TEST_P(CloudDriveSync, ARedirectIsTakenOnlyWithItsStateAndVerifierAndOnlyOnce)
{
    // Another request's state: refused before anything is sent, and nothing is kept.
    const QUrl good = browse();
    QUrl forged = good;
    QUrlQuery query(forged);
    query.removeAllQueryItems(QStringLiteral("state"));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged-state"));
    forged.setQuery(query);
    Error error;
    EXPECT_FALSE(oauth().completeAuthorization(forged, {}, &error));
    EXPECT_EQ(error.code(), QVOAuthClient::ErrorStateMismatch);
    // The request is used up: its genuine answer, arriving later, is refused too.
    EXPECT_FALSE(oauth().completeAuthorization(good, {}, &error));
    EXPECT_EQ(error.code(), QVOAuthClient::ErrorNoPendingRequest);
    EXPECT_FALSE(oauth().isAuthorized());

    // A code issued for another request's challenge: this request's verifier does not match it,
    // so the service refuses the trade.
    const QUrl first = browse();
    // Begins a second request while the first is unanswered. The mixed redirect carries the
    // second's state and the first's code, so it passes the state check and the refusal has to
    // come from the token request.
    const QUrl second = browse();
    QUrl mixed = second;
    QUrlQuery mixedQuery(mixed);
    mixedQuery.removeAllQueryItems(QStringLiteral("code"));
    mixedQuery.addQueryItem(QStringLiteral("code"), QUrlQuery(first).queryItemValue(QStringLiteral("code")));
    mixed.setQuery(mixedQuery);
    EXPECT_FALSE(oauth().completeAuthorization(mixed, {}, &error));
    EXPECT_EQ(error.code(), QVOAuthClient::ErrorTokenRefused) << text(error);
    EXPECT_FALSE(oauth().isAuthorized());
    EXPECT_FALSE(SecretStore::lookup(GetParam() == Kind::Drive ? QVDriveSyncManager::KeyringService
                                                               : QVDropboxSyncManager::KeyringService,
                                     QStringLiteral("tokens")));

    // A denial names the service's reason and keeps nothing.
    const QUrl denied = browse();
    // Carries the genuine state, so the error that comes back is the denial and not a state
    // mismatch.
    QUrl refusal(redirectURI());
    refusal.setQuery(QStringLiteral("error=access_denied&state=") +
                     QUrlQuery(denied).queryItemValue(QStringLiteral("state")));
    EXPECT_FALSE(oauth().completeAuthorization(refusal, {}, &error));
    EXPECT_EQ(error.code(), QVOAuthClient::ErrorDenied);
    EXPECT_FALSE(oauth().isAuthorized());
}

TEST_P(CloudDriveSync, TokensLiveInTheKeyringOnlyAndAnUnlinkRemovesThem)
{
    signIn();
    const QString service =
        GetParam() == Kind::Drive ? QVDriveSyncManager::KeyringService : QVDropboxSyncManager::KeyringService;
    const std::optional<SecureBytes> stored = SecretStore::lookup(service, QStringLiteral("tokens"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(stored->data()), qsizetype(stored->size()))
                    .contains("refresh-"));
    // A second client (the program's next start) finds the sign-in there.
    QVOAuthClient later(oauth().configuration());
    EXPECT_TRUE(later.isAuthorized());
    oauth().unlink();
    EXPECT_FALSE(SecretStore::lookup(service, QStringLiteral("tokens")));
    // A new client is asked because the unlinked one might merely have forgotten its tokens in
    // memory.
    EXPECT_FALSE(QVOAuthClient(oauth().configuration()).isAuthorized());
}

TEST_P(CloudDriveSync, AnExpiredTokenIsRenewedAndARevokedSignInEndsTheRunAsTheServiceSays)
{
    signIn();
    SyncVault vault(m_key);
    vault.addEntry(QStringLiteral("Before expiry"));
    vault.engine.recordLocalChanges();
    ASSERT_TRUE(sync(vault).isNull()) << text(transport().lastRunError());

    // The access token ran out by the clock: renewed before use.
    const int tokenRequests = m_fake->tokenRequests();
    // Moves the client's clock two hours ahead without waiting. The count of token requests must
    // rise, because a sync that succeeds would not by itself tell a renewal from an old token
    // still accepted.
    oauth().setClock([] { return QDateTime::currentSecsSinceEpoch() + 7200; });
    EXPECT_TRUE(sync(vault).isNull()) << text(transport().lastRunError());
    EXPECT_GT(m_fake->tokenRequests(), tokenRequests);
    // An empty function ends the shift; on the shared Dropbox client it would otherwise last into
    // later tests.
    oauth().setClock({});

    // The service refuses the token and its renewal: Drive's 401, which signs in anew; Dropbox
    // ends with its own refusal.
    m_fake->expireTokens(true);
    const Error refused = sync(vault);
    if (GetParam() == Kind::Drive) {
        EXPECT_EQ(refused.domain(), QVDriveSyncManager::HTTPStatusErrorDomain) << text(refused);
        EXPECT_EQ(refused.code(), 401);
    } else {
        EXPECT_EQ(refused.domain(), QVCloudFileStore::HTTPStatusErrorDomain) << text(refused);
        EXPECT_EQ(refused.code(), 401);
    }
}

TEST_P(CloudDriveSync, DropboxRenewsARefusedTokenOnceWhileDriveAsksForASignIn)
{
    signIn();
    SyncVault vault(m_key);
    vault.addEntry(QStringLiteral("Token refused"));
    vault.engine.recordLocalChanges();
    // With false the fake refuses the issued access tokens but still grants a renewal, which is
    // what lets Dropbox finish; Drive ends with the error although a renewal would be possible.
    m_fake->expireTokens(false);
    const Error result = sync(vault);
    if (GetParam() == Kind::Dropbox)
        EXPECT_TRUE(result.isNull()) << text(result);
    else
        EXPECT_EQ(result.domain(), QVDriveSyncManager::HTTPStatusErrorDomain) << text(result);
}

// One request of the shared client to the Dropbox fake, which answers 401 without a token.
class CloudDriveHttps : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(certificate.isValid());
        request.method = "POST";
        request.url = fake.url(QStringLiteral("/2/users/get_current_account"));
    }

    // Must stay above fake, whose constructor uses it; members are built in the order they are
    // declared.
    TestCertificate certificate;
    FakeCloudDrive fake{Kind::Dropbox, certificate};
    QVHttpClient::Request request;
};

TEST_F(CloudDriveHttps, AServerWhoseCertificateIsNotTrustedIsNotTalkedTo)
{
    Error error;
    // Without the fake's authority the handshake must fail. The same request then gets its answer
    // once the authority is set, so the certificate is the one difference between the two
    // outcomes.
    QVHttpClient::shared().setCertificateAuthorityFile({});
    EXPECT_FALSE(QVHttpClient::shared().send(request, {}, &error));
    EXPECT_EQ(error.code(), QVHttpClient::ErrorNetwork);
    QVHttpClient::shared().setCertificateAuthorityFile(certificate.certificateFile());
    const std::optional<QVHttpClient::Response> answer = QVHttpClient::shared().send(request, {}, &error);
    ASSERT_TRUE(answer) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(answer->status, 401); // reached, and without a token refused
    // Plain http is never used for the services.
    request.url.setScheme(QStringLiteral("http"));
    // The authority is still set at this point, so the scheme alone decides, and ErrorRefusedURL
    // instead of ErrorNetwork shows the address was turned down before connecting.
    EXPECT_FALSE(QVHttpClient::shared().send(request, {}, &error));
    EXPECT_EQ(error.code(), QVHttpClient::ErrorRefusedURL);
    QVHttpClient::shared().setCertificateAuthorityFile({});
}

// The cloud client's requests bring their own authorities and may reach a development server on
// this computer over plain http; neither leaks into the other services' requests.
TEST_F(CloudDriveHttps, ARequestsOwnAuthoritiesAndLoopbackHttpApplyToItAlone)
{
    Error error;
    QVHttpClient::shared().setCertificateAuthorityFile(certificate.certificateFile());
    // The client trusts the fake here, but the request brings its own setting, which has to
    // replace the client's and not add to it.
    request.certificateAuthorityFile = QString();
    EXPECT_FALSE(QVHttpClient::shared().send(request, {}, &error)) << "the client's authorities were used";
    EXPECT_EQ(error.code(), QVHttpClient::ErrorNetwork);
    QVHttpClient::shared().setCertificateAuthorityFile({});
    request.certificateAuthorityFile = certificate.certificateFile();
    const std::optional<QVHttpClient::Response> answer = QVHttpClient::shared().send(request, {}, &error);
    ASSERT_TRUE(answer) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(answer->status, 401);

    request.allowsLoopbackHttp = true;
    for (const char* url : {"http://example.org/", "http://10.1.2.3:8080/"}) {
        request.url = QUrl(QString::fromLatin1(url));
        EXPECT_FALSE(QVHttpClient::shared().send(request, {}, &error)) << url;
        EXPECT_EQ(error.code(), QVHttpClient::ErrorRefusedURL) << url;
    }
    // Allowed to this computer: nothing listens on the discard port, so the connection fails.
    request.url = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_FALSE(QVHttpClient::shared().send(request, {}, &error));
    // ErrorNetwork in place of ErrorRefusedURL proves that the address passed the check and a
    // connection was tried.
    EXPECT_EQ(error.code(), QVHttpClient::ErrorNetwork);
}

TEST(CloudDriveLoopback, TheBrowsersRedirectIsReceivedOnceAndOtherRequestsGetNothing)
{
    QVOAuthLoopbackReceiver receiver;
    ASSERT_TRUE(receiver.listen());
    const QUrl base(receiver.redirectURI());
    QList<QUrl> received;
    QObject::connect(&receiver, &QVOAuthLoopbackReceiver::redirectReceived,
                     [&](const QUrl& url) { received.append(url); });
    // Sends one raw GET and returns what came back until the headers are complete, the connection
    // ends or the time runs out. An empty result means no connection or no answer.
    const auto ask = [&](const QByteArray& target) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
        if (!socket.waitForConnected(5000))
            return QByteArray();
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        // The receiver lives in this thread and can answer only while the event loop runs; each
        // wait on the socket is therefore a short 10 ms, repeated inside waitUntil().
        waitUntil([&] {
            socket.waitForReadyRead(10);
            answer += socket.readAll();
            return answer.contains("\r\n\r\n") || socket.state() != QAbstractSocket::ConnectedState;
        });
        return answer;
    };
    // Browsers ask for an icon unbidden; such a request must not use up the single redirect.
    EXPECT_TRUE(ask("/favicon.ico").startsWith("HTTP/1.1 404"));
    EXPECT_TRUE(ask("/?code=abc&state=xyz").startsWith("HTTP/1.1 200"));
    waitUntil([&] { return !received.isEmpty(); });
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(QUrlQuery(received.first()).queryItemValue(QStringLiteral("code")), QStringLiteral("abc"));
    EXPECT_TRUE(ask("/?code=again&state=xyz").isEmpty()); // closed after the one redirect
    EXPECT_EQ(received.size(), 1);
}

} // namespace
} // namespace rr::test
