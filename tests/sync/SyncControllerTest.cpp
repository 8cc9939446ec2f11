/*
 * Drives the shared sync controller through refused, finished, failed and cancelled runs and
 * checks what it reports to its delegate. The fixture wires the controller to a vault, a temporary
 * folder and a recording delegate; runToEnd() starts a run and waits until the delegate has heard
 * its completion. One test calls the controller's transport callbacks by hand instead, to pin down
 * the progress arithmetic.
 */
#include "sync/QVSyncController.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/sync/SyncFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rr;
using namespace rr::test;

namespace {

class RecordingDocument : public QVSyncControllerDelegate {
  public:
    void syncControllerDidStartOperation(QVSyncController&, int operation,
                                         std::function<void()> completion) override
    {
        started.append(operation);
        completion();
    }
    void syncControllerDidCompleteOperation(QVSyncController&, int operation, const Error& error) override
    {
        completed.append(operation);
        errors.append(error);
    }
    void syncControllerDidAdvanceOperation(QVSyncController&, int, double delta) override
    {
        deltas.append(delta);
    }
    QUrl directoryURLForTemporaryDocuments() override { return QUrl::fromLocalFile(scratch.path()); }

    QTemporaryDir scratch;
    QList<int> started;
    QList<int> completed;
    QList<Error> errors;
    QList<double> deltas;
};

class SyncControllerTest : public ::testing::Test {
  protected:
    // The controller and the user defaults outlive a single test, so the operation and the sync
    // type are set again here rather than taken as the last test left them.
    void SetUp() override
    {
        controller->setDelegate(&document);
        controller->setVeilDBManager(&vault.db());
        controller->setLocalSyncFolderURL(QUrl::fromLocalFile(folder.path()));
        controller->setSyncOperation(QVSyncOperationSync);
        setType(QKSyncTypeLocalFolder);
    }
    void TearDown() override
    {
        // A run still going uses the vault and reports to the document, which both die with the
        // fixture, so it has to end before the pointers are cleared.
        waitUntil([&] {
            return !controller->syncInProgress() && document.completed.size() == document.started.size();
        });
        controller->setDelegate(nullptr);
        controller->setVeilDBManager(nullptr);
    }
    static void setType(const QString& type)
    {
        UserDefaults::standardUserDefaults().setObject(type, QKSyncTypePreferenceKey);
    }
    bool runToEnd()
    {
        // Counting from the present number keeps a second run in the same test from being
        // satisfied by the first one's completion. A true result means only that the run ended;
        // whether it failed is in document.errors.
        const qsizetype before = document.completed.size();
        Error error;
        if (!controller->startSync(&error))
            return false;
        return waitUntil([&] { return document.completed.size() > before; }, 30000);
    }

    SyncVault vault{SecureBytes::random(32)};
    QTemporaryDir folder;
    RecordingDocument document;
    QVSyncController* controller = QVSyncController::sharedController();
};

TEST_F(SyncControllerTest, RefusalsComeInTheirOrderAndLeaveTheStateAlone)
{
    SyncVault keyless{SecureBytes()};
    keyless.engine.setSyncKey(SecureBytes::random(31));
    controller->setVeilDBManager(&keyless.db());
    // Both reasons for a refusal hold now, a key of 31 bytes and the busy flag, so the code that
    // comes back shows which one is checked first.
    controller->setSyncInProgress(true);
    Error error;
    EXPECT_FALSE(controller->startSync(&error));
    EXPECT_EQ(error.code(), QVSyncController::ErrorNoSyncKey) << "the key is checked before the busy flag";
    EXPECT_EQ(error.domain(), QStringLiteral("org.rurureru.Skein.syncController"));
    controller->setVeilDBManager(&vault.db());
    EXPECT_FALSE(controller->startSync(&error));
    EXPECT_EQ(error.code(), QVSyncController::ErrorSyncUnderway);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Another sync is already underway"));
    // Left set, the flag would have the starts below refused as busy before their type was looked
    // at.
    controller->setSyncInProgress(false);

    for (const QString& type : {QKSyncTypeWiFi, QKSyncTypeNone, QString(), QStringLiteral("Something")}) {
        setType(type);
        EXPECT_FALSE(controller->startSync(&error));
        EXPECT_EQ(error.code(), QVSyncController::ErrorUnrecognizedSyncType) << type.toStdString();
        EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("Nothing to do for sync type: ") + type);
        EXPECT_FALSE(controller->syncInProgress());
    }
    setType(QKSyncTypeDrive);
    EXPECT_FALSE(controller->startSync(&error));
    EXPECT_EQ(error.code(), QVSyncController::ErrorNoAccountName);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("No Google Drive Account Name Loaded"));
    EXPECT_FALSE(controller->syncInProgress());
    EXPECT_EQ(controller->syncProgress(), 0);
    EXPECT_FALSE(controller->startSync(nullptr));
}

TEST_F(SyncControllerTest, AFolderSyncRunsToTheEndAndTellsTheDocument)
{
    vault.addEntry(QStringLiteral("first"));
    controller->setSyncOperation(QVSyncOperationOverwrite);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(document.started, QList<int>{QVSyncOperationOverwrite});
    EXPECT_EQ(document.completed, QList<int>{QVSyncOperationOverwrite});
    EXPECT_TRUE(document.errors.first().isNull())
        << document.errors.first().localizedDescription().toStdString();
    EXPECT_EQ(controller->syncProgress(), 100);
    // Overwrite counts for one run only: the controller is back at a plain sync, so the next start
    // does not overwrite again.
    EXPECT_EQ(controller->syncOperation(), QVSyncOperationSync);
    EXPECT_FALSE(controller->syncInProgress());
    EXPECT_TRUE(QDir(folder.path() + QStringLiteral("/Rurureru/shards")).exists());
    double total = 0;
    for (const double delta : document.deltas)
        total += delta;
    EXPECT_LE(total, 100);

    // Another device's changes come in and the transport says so.
    SyncVault other(vault.engine.syncKey());
    other.addEntry(QStringLiteral("from the other device"));
    ASSERT_TRUE(syncThroughFolder(other, folder.path()).isNull());
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(controller->syncManagerInUse()->pulledChanges());
    EXPECT_EQ(vault.dump(), other.dump());

    // A failed run ends with its error, the progress where it was.
    SyncVault stranger(SecureBytes::random(32));
    // This vault's key differs from the one the folder was sealed with. runToEnd() still returns
    // true, as a failed run completes too.
    controller->setVeilDBManager(&stranger.db());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(document.errors.last().code(), 13);
    EXPECT_LT(controller->syncProgress(), 100);
}

TEST_F(SyncControllerTest, ProgressPastOneHundredIsDroppedWhole)
{
    QVLocalFolderSyncManager transport;
    controller->syncManagerDidStartOperation(transport, QVSyncOperationSync, [] {});
    for (int i = 0; i < 19; ++i)
        controller->syncManagerDidAdvanceOperation(transport, 1, 5, QStringLiteral("step"));
    // 19 steps of 5 make 95, and 10 more would be 105. The step is dropped rather than cut down to
    // 5: progress stays at 95 and the document hears no twentieth delta, yet the message is still
    // taken over.
    controller->syncManagerDidAdvanceOperation(transport, 1, 10, QStringLiteral("too far"));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->syncProgress(), 95);
    EXPECT_EQ(document.deltas.size(), 19);
    EXPECT_EQ(controller->syncProgressMessage(), QStringLiteral("too far"));
    // 95 + 5 is exactly 100, so the limit itself is still accepted.
    controller->syncManagerDidAdvanceOperation(transport, 1, 5, QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->syncProgress(), 100);
    // Pairs the start made by hand above, as TearDown() waits until starts and completions are
    // equal in number.
    controller->syncManagerDidCompleteOperation(transport, QVSyncOperationSync, Error());
    QCoreApplication::processEvents();

    // A transport that is failing changes neither the text nor the progress.
    SyncVault keyless{SecureBytes()};
    QVLocalFolderSyncManager failing;
    failing.setDbManager(&keyless.db());
    failing.setLocalFolderURL(QUrl::fromLocalFile(folder.path()));
    // Without a key the run gives up by itself, which puts the transport into the failing state
    // the calls below need.
    failing.startOperation();
    ASSERT_TRUE(failing.bailingWithError());
    controller->syncManagerDidAdvanceOperation(failing, 1, -50, QStringLiteral("ignored"));
    controller->syncManagerUpdateSyncProgressStatus(failing, QStringLiteral("ignored"));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->syncProgress(), 100);
    EXPECT_NE(controller->syncProgressMessage(), QStringLiteral("ignored"));
}

TEST_F(SyncControllerTest, ACancelledRunRefusesANewStartUntilItHasStopped)
{
    for (int i = 0; i < 50; ++i)
        vault.addAttachment(vault.addEntry(QStringLiteral("e%1").arg(i)), QByteArray(64 * 1024, 'z'));
    Error error;
    ASSERT_TRUE(controller->startSync(&error));
    controller->cancelSyncOperation();
    EXPECT_TRUE(controller->syncInProgress()) << "auto-lock must not close the vault under the transport";
    EXPECT_FALSE(controller->startSync(&error));
    EXPECT_EQ(error.code(), QVSyncController::ErrorSyncUnderway);
    // Cancelling is not yet the end: the run still reports one completion, and the start refused
    // in between adds none.
    ASSERT_TRUE(waitUntil([&] { return document.completed.size() == 1; }, 30000));
    EXPECT_FALSE(controller->syncInProgress());
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/Rurureru/shards/rurureru.lock")));
    ASSERT_TRUE(runToEnd()) << "accepted again once the transport has ended";
    EXPECT_TRUE(document.errors.last().isNull());
}

} // namespace
