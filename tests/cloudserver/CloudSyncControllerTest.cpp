// The sync coordinator's cloud operations against the reference server: what the user is told at
// the end of each, and the state left for the next one.
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVCloudSyncManager.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionSyncManager.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "sync/QVSyncController.h"
#include "tests/cloudserver/CloudDevice.h"
#include "tests/support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>
#include <sodium.h>

namespace rr::test {
namespace {

// The shared client and the second device sign in to this same account, which is how they come to
// see the same cloud data.
const QString kEmail = QStringLiteral("lin@example.org");
const SecureString kPassword = SecureString::fromUtf8("seven lanterns over water");

// One alert as the controller handed it to the presenter, kept instead of being displayed.
struct Shown {
    QString message;
    QString informative;
};

// Takes the document's place as delegate and records the outcome of each operation, so a test can
// check both the result and that every run ended exactly once.
class EndingDocument : public QVSyncControllerDelegate {
  public:
    void syncControllerDidEndCloudOperation(QVSyncController&, bool success) override
    {
        ends.append(success);
    }
    QList<bool> ends;
};

// The controller, session, client and sync state are shared by the whole process. SetUp therefore
// brings them into a known state and ties them to this test's vault, and TearDown unties them
// before that vault is destroyed.
class CloudSyncControllerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Comes first, because the steps below store their settings in these defaults.
        UserDefaults::resetForTesting();
        key = SecureBytes(32);
        // A new random key for each test. Tests with a second device hand it the same key.
        randombytes_buf(key.data(), key.size());
        engine.prepare();
        engine.setSyncKey(key);
        UserDefaults::standardUserDefaults().setObject(QKSyncTypeQuorvat, QKSyncTypePreferenceKey);
        configuration().setSyncServiceType(QVSyncConfiguration::ServiceCloud);
        configuration().setEnabled(false); // only the operations asked for here reach the server
        // A halting error left by an earlier test would otherwise still be in force here.
        configuration().clearHaltingErrorAndRemoveFromUserDefaults();
        state().setRurureruCloudStatus(LCSyncStatus::statusReady());
        session().setLastError(Error());
        session().setEngine(std::make_shared<QVCloudSessionEngine>(vault.manager, client()));
        session().startSession();
        controller->setDelegate(&document);
        controller->setVeilDBManager(&vault.manager);
        // Alerts are collected in a list. run() takes a new item in it as the sign that an
        // operation has finished.
        controller->setCloudAlertPresenter([this](const QString& message, const QString& informative) {
            shown.append({message, informative});
        });
        // The notices object serves only as the owner of this observer, so TearDown can remove it
        // without keeping a token.
        NotificationCenter::defaultCenter().addObserver(
            &notices, QVSessionNotifyUserOfLongRunningSyncNotificationKey, nullptr,
            [this](const Notification& n) {
                longRunning.append(n.userInfo().value(QStringLiteral("text")).toString());
            });
    }
    void TearDown() override
    {
        // Removed first, so that work still running can no longer call into the fixture.
        NotificationCenter::defaultCenter().removeObserversOwnedBy(&notices);
        // An operation in progress uses the vault, so it gets up to thirty seconds to finish
        // before the session is detached.
        waitUntil([&] { return !controller->syncInProgress(); }, 30000);
        bool detached = false;
        // Detaching finishes later through the callback, so the engine is dropped only after the
        // flag is set or ten seconds have passed.
        session().deleteAndQueueSessionAndDetach(true, [&] { detached = true; });
        waitUntil([&] { return detached; }, 10000);
        session().setEngine(nullptr);
        session().setLastError(Error());
        controller->setDelegate(nullptr);
        controller->setVeilDBManager(nullptr);
        // The test's server object is already destroyed by now and a test may have signed out
        // itself, so a failed sign-out is expected and its error dropped.
        Error ignored;
        client().signOut(&ignored);
        client().setServerURL({});
        configuration().clearHaltingErrorAndRemoveFromUserDefaults();
        // Undoes the switch-off from SetUp, since the configuration outlives this test.
        configuration().setEnabled(true);
    }

    static QVCloudClient& client() { return QVCloudClient::sharedClient(); }
    static QVSession& session() { return QVSession::sharedSession(); }
    static RurureruSyncState& state() { return RurureruSyncState::sharedState(); }
    static QVSyncConfiguration& configuration() { return state().syncConfiguration(); }

    // The shared client on this server, with a new account signed in.
    void signUpAt(const CloudServerProcess& at)
    {
        // The path of the server's CA file has to be in the defaults before the client makes its
        // first https connection to it.
        UserDefaults::standardUserDefaults().setObject(at.caFile(), QVRurureruCloudCAFileKey);
        client().setServerURL(QUrl(QStringLiteral("https://localhost:%1").arg(at.port())));
        Error error;
        ASSERT_TRUE(client().createAccount(QVRurureruCloudUser::userWithEmail(kEmail, kPassword,
                                                                              QStringLiteral("Lin"),
                                                                              QStringLiteral("Yu"), {}),
                                           &error))
            << error.fullText().toStdString();
        ASSERT_TRUE(client().signIn({kEmail, kPassword, {}}, &error)) << error.fullText().toStdString();
    }
    void addEntry(const QString& name)
    {
        vault.manager.execute(
            QStringLiteral("INSERT INTO entries (id, name, created_at, updated_at) VALUES (?, ?, "
                           "'2026-01-01 00:00:00', '2026-01-01 00:00:00')"),
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name});
    }
    QStringList entryNames() { return entryNamesIn(vault.manager); }
    // Starts the operation as the document does, and waits for what the user is told.
    Shown run(int operation)
    {
        // Remembered so that an alert from an earlier run is not mistaken for the one this run
        // produces.
        const qsizetype before = shown.size();
        controller->setSyncOperation(operation);
        Error error;
        // Success here means only that the operation has begun; how it ended arrives with the
        // alert.
        EXPECT_TRUE(controller->startSync(&error)) << error.fullText().toStdString();
        EXPECT_TRUE(controller->syncInProgress());
        // After a minute without an alert a placeholder is returned, so the caller's comparison
        // fails visibly instead of matching an older message.
        if (!waitUntil([&] { return shown.size() > before; }, 60000))
            return {QStringLiteral("(nothing shown)"), {}};
        EXPECT_FALSE(controller->syncInProgress());
        // Whatever was run, and whether or not it succeeded, the selection goes back to a plain
        // sync in the controller and in the configuration. A restore is therefore not repeated by
        // the next start.
        EXPECT_EQ(controller->syncOperation(), QVSyncOperationSync);
        EXPECT_EQ(configuration().operation(), QVSyncOperationSync);
        return shown.last();
    }

    // Members are built from the top down: the home comes before the vault, and the vault before
    // the engine that is made from its manager.
    TemporaryHome home;
    TestVault vault;
    QVSyncEngine engine{vault.manager};
    SecureBytes key;
    EndingDocument document;
    QList<Shown> shown;
    QStringList longRunning;
    QObject notices;
    QVSyncController* controller = QVSyncController::sharedController();
};

TEST_F(CloudSyncControllerTest, EachOperationEndsWithItsAlertAndASecondDeviceSeesTheData)
{
    CloudServerProcess server(QStringLiteral(CLOUD_SERVER_PROGRAM));
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(signUpAt(server));
    addEntry(QStringLiteral("Kept By Hand"));

    const Shown synced = run(QVSyncOperationSync);
    EXPECT_EQ(synced.message, QStringLiteral("Sync with Rurureru Cloud completed successfully"));
    EXPECT_TRUE(synced.informative.isEmpty());
    EXPECT_EQ(longRunning.value(0), QStringLiteral("A Sync operation may take some time, please wait"));
    // Exactly one end is reported, and it is a success.
    EXPECT_EQ(document.ends, QList<bool>{true});

    // Another device with the same key restores what this one sent.
    Device other(server, key);
    Error error;
    ASSERT_TRUE(other.client.signIn({kEmail, kPassword, {}}, &error)) << error.fullText().toStdString();
    const Error restored = other.sync(QVSyncOperationRestore);
    ASSERT_TRUE(restored.isNull()) << restored.fullText().toStdString();
    EXPECT_EQ(other.vault.manager.rowsFor(QStringLiteral("SELECT name FROM entries")).size(), 1u);

    // Restoring here runs on the data the cloud holds.
    vault.manager.execute(QStringLiteral("DELETE FROM entries"));
    EXPECT_EQ(run(QVSyncOperationRestore).message,
              QStringLiteral("Restore from Rurureru Cloud completed successfully"));
    EXPECT_EQ(entryNames(), QStringList{QStringLiteral("Kept By Hand")});
}

TEST_F(CloudSyncControllerTest, ARefusedSignInAndAnExpiredSessionEndInAnErrorAlert)
{
    // Sessions last two seconds on this server, so one can expire within the test.
    CloudServerProcess server(QStringLiteral(CLOUD_SERVER_PROGRAM),
                              {QStringLiteral("--token-lifetime"), QStringLiteral("2")});
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(signUpAt(server));
    Error error;
    // Signing out and then failing to sign in leaves the client without a session for the first
    // sync.
    ASSERT_TRUE(client().signOut(&error));
    EXPECT_FALSE(client().signIn({kEmail, SecureString::fromUtf8("not it"), {}}, &error));
    addEntry(QStringLiteral("Waits"));

    // Not signed in: the sync says so and nothing is left running.
    Shown refused = run(QVSyncOperationSync);
    EXPECT_EQ(refused.message,
              QStringLiteral("An error occurred when attempting to sync with Rurureru Cloud"));
    EXPECT_FALSE(refused.informative.isEmpty());
    EXPECT_EQ(state().rurureruCloudStatus().state(), LCSyncStatus::Error);

    // An expired session asks for the password (the main window's banner follows the 401).
    ASSERT_TRUE(client().signIn({kEmail, kPassword, {}}, &error));
    ASSERT_EQ(run(QVSyncOperationSync).message,
              QStringLiteral("Sync with Rurureru Cloud completed successfully"));
    // Three seconds outlast the two-second session, so the next sync is answered with 401.
    QThread::sleep(3);
    addEntry(QStringLiteral("After Expiry"));
    const Shown expired = run(QVSyncOperationSync);
    EXPECT_EQ(expired.message,
              QStringLiteral("An error occurred when attempting to sync with Rurureru Cloud"));
    EXPECT_EQ(expired.informative, QStringLiteral("Password Required"));
    EXPECT_EQ(session().lastError().code(), 401);
    // An expired session does not count as halting, so signing in again is all the next sync
    // needs.
    EXPECT_FALSE(session().isLastErrorHaltingError());
    EXPECT_EQ(state().rurureruCloudStatus().state(), LCSyncStatus::Error);

    // Signing in again lets the next sync go through.
    ASSERT_TRUE(client().signIn({kEmail, kPassword, {}}, &error));
    EXPECT_EQ(run(QVSyncOperationSync).message,
              QStringLiteral("Sync with Rurureru Cloud completed successfully"));
    EXPECT_EQ(state().rurureruCloudStatus().state(), LCSyncStatus::Ready);
    // Four runs, four ends: the two that failed are reported to the delegate just like the two
    // that succeeded.
    EXPECT_EQ(document.ends.size(), 4);
}

TEST_F(CloudSyncControllerTest, AHaltingErrorIsClearedForTheNextTryAndPutBackByARestoreWithoutData)
{
    // A name of 300 characters against a quota of 64 makes the upload fail, which gives the test
    // its halting error.
    CloudServerProcess server(QStringLiteral(CLOUD_SERVER_PROGRAM),
                              {QStringLiteral("--quota"), QStringLiteral("64")});
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(signUpAt(server));
    addEntry(QString(300, u'x'));

    const Shown full = run(QVSyncOperationSync);
    EXPECT_EQ(full.message, QStringLiteral("An error occurred when attempting to sync with Rurureru Cloud"));
    ASSERT_TRUE(session().isLastErrorHaltingError());
    // Copied now, because the runs below replace the session's last error and the test has to
    // compare with this one.
    const Error halting = session().lastError();
    EXPECT_EQ(full.informative, halting.localizedDescription());
    // The main window records it in the configuration, as automatic sync then stops.
    configuration().setHaltingError(halting);
    // The status before the restore, which a restore without data has to leave as it was.
    const LCSyncStatus failed = state().rurureruCloudStatus();

    // A restore finds nothing in the cloud: this vault stays, and everything is as before.
    const Shown restore = run(QVSyncOperationRestore);
    EXPECT_EQ(restore.message, QStringLiteral("Restore Failed"));
    EXPECT_EQ(restore.informative, QStringLiteral("No data available in Rurureru Cloud."));
    EXPECT_EQ(entryNames().size(), 1);
    EXPECT_TRUE(session().isLastErrorHaltingError());
    EXPECT_EQ(session().lastError().localizedDescription(), halting.localizedDescription());
    EXPECT_EQ(state().rurureruCloudStatus().state(), failed.state());
    // Asked by hand, a sync tries again: the configuration's halting error is gone first.
    configuration().setHaltingError(halting);
    EXPECT_EQ(run(QVSyncOperationSync).message,
              QStringLiteral("An error occurred when attempting to sync with Rurureru Cloud"));
    // The sync fails once more because the quota is unchanged, yet nothing in this test records
    // the error in the configuration again. It has to be gone from memory and from the stored
    // defaults.
    EXPECT_TRUE(configuration().haltingError().isNull());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().objectForKey(QKSessionHaltingErrorKey).isNull());
}

TEST_F(CloudSyncControllerTest, AnOverwriteByAnotherDeviceRefusesASyncUntilAMerge)
{
    CloudServerProcess server(QStringLiteral(CLOUD_SERVER_PROGRAM));
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(signUpAt(server));
    addEntry(QStringLiteral("Here First"));
    // Gives this device a first successful sync, so that the overwrite that follows happens behind
    // its back.
    ASSERT_EQ(run(QVSyncOperationSync).message,
              QStringLiteral("Sync with Rurureru Cloud completed successfully"));

    Device other(server, key);
    Error error;
    ASSERT_TRUE(other.client.signIn({kEmail, kPassword, {}}, &error)) << error.fullText().toStdString();
    // Replaces what the cloud holds with the second device's vault, to which no entry was added.
    const Error overwritten = other.sync(QVSyncOperationOverwrite);
    ASSERT_TRUE(overwritten.isNull()) << overwritten.fullText().toStdString();

    addEntry(QStringLiteral("Made Meanwhile"));
    // The refusal keeps this device from mixing its entries into data it has not seen. The user
    // has to choose a merge first.
    const Shown refused = run(QVSyncOperationSync);
    EXPECT_EQ(refused.message,
              QStringLiteral("An error occurred when attempting to sync with Rurureru Cloud"));
    EXPECT_EQ(refused.informative, QStringLiteral("The sync data was overwritten by another device"));
    EXPECT_EQ(session().lastError().code(), QVSessionSyncManager::ErrorRemoteOverwritten);

    EXPECT_EQ(run(QVSyncOperationMerge).message,
              QStringLiteral("Merge with Rurureru Cloud completed successfully"));
    // The merge keeps both local entries although the overwriting device had neither of them.
    EXPECT_EQ(entryNames(), (QStringList{QStringLiteral("Here First"), QStringLiteral("Made Meanwhile")}));
    // What was made meanwhile reached the cloud with the merge.
    EXPECT_EQ(run(QVSyncOperationSync).message,
              QStringLiteral("Sync with Rurureru Cloud completed successfully"));
}

} // namespace
} // namespace rr::test
