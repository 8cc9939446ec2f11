// The vault document's sync commands and the ends of a sync, with the real coordinator and the
// folder transport on a temporary folder: what is asked, what runs, and what a user is told.
#include "app/AppDelegate.h"
#include "app/QKDocument.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "sync/QVSyncController.h"
#include "sync/QVSyncSheetController.h"
#include "tests/app/UnlockedVault.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Both sets up the vault and opens it again, as open() logs in with the password it created the
// vault with.
const QString kPassword = QStringLiteral("correct horse");

// Each test gets a new vault and an empty temporary folder, while the sync controller and the user
// defaults are shared by the process. So SetUp writes its preferences anew for each test, and
// TearDown waits until the controller is idle, or a run started by one test would go on into the
// next.
class SyncCommands : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure inside open() returns from open() alone. The wrapper makes SetUp return
        // as well, so the lines below do not use a vault that never opened.
        ASSERT_NO_FATAL_FAILURE(vault.open(kPassword));
        // The engine is a temporary, needed just to give the open vault a sync key. It works on
        // the vault's own manager, so this has to come after open().
        QVSyncEngine(vault.manager()).setSyncKey(SecureBytes::random(32));
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(QKSyncTypeLocalFolder, QKSyncTypePreferenceKey);
        defaults.setObject(folder.path(), QKSyncLocalFolderBookmarkDataKey);
    }
    void TearDown() override
    {
        // The result is dropped: a run still going after 30 seconds fails nothing here, it just
        // ends the wait. The wait comes before the members are destroyed, while the vault and the
        // folder still exist.
        waitUntil([] { return !QVSyncController::sharedController()->isRunningOperation(); }, 30000);
        settle(100);
    }
    // Usable once open() has succeeded, since it dereferences the launched application's document.
    QKDocument& document() { return *vault.document(); }
    // The directory a sync makes inside the chosen folder. Tests take its absence as proof that
    // nothing was written there.
    QString remoteFolder() const { return folder.path() + QStringLiteral("/Rurureru"); }
    QString remoteMetadata() const { return remoteFolder() + QStringLiteral("/shards/rurureru-metadata.db"); }
    // Runs the command and waits for the whole operation, its end handled.
    bool runToEnd(const std::function<void()>& command)
    {
        // Before the command starts anything the controller is idle too, so waiting for idleness
        // alone would succeed at once. The flag makes the wait demand a start first and an end
        // after it.
        bool started = false;
        // Owns the connection below. It is destroyed when this method returns, so no later signal
        // can write to the local flag.
        QObject context;
        // Connected before the command is called, so that a sync which starts inside the call is
        // noticed as well.
        QObject::connect(QVSyncController::sharedController(), &QVSyncController::syncInProgressChanged,
                         &context, [&] { started = true; });
        command();
        // The comma expression settles for 200 ms and then yields true, and is reached when the
        // wait succeeded. After a timeout the && stops early and the method answers false without
        // settling.
        return waitUntil(
                   [&] { return started && !QVSyncController::sharedController()->isRunningOperation(); },
                   30000) &&
               (settle(200), true);
    }

    // Members are destroyed in reverse order, so the temporary folder goes first and the vault
    // after it. A sync has to be over by then, which TearDown waits for.
    UnlockedVault vault;
    QTemporaryDir folder;
};

// Covers three unusable values of the stored path: none at all, a path where nothing exists, and a
// path that is a file. The first asks for permission; the other two share the message about a
// moved folder.
TEST_F(SyncCommands, AMissingFolderAsksForOneAndStartsNothing)
{
    struct Case {
        QString path;
        const char* message;
    };
    const QString plainFile = folder.path() + QStringLiteral("/a-file");
    // Opening for writing creates the file, so this path exists and differs from the "gone" case
    // just in not being a directory.
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const Case& c :
         {Case{QString(), "Rurureru needs your permission to access your sync folder."},
          Case{folder.path() + QStringLiteral("/gone"),
               "Your sync folder appears to have been moved since the last sync."},
          Case{plainFile, "Your sync folder appears to have been moved since the last sync."}}) {
        UserDefaults::standardUserDefaults().setObject(c.path, QKSyncLocalFolderBookmarkDataKey);
        // A new script for each case starts with an empty list, so shown().first() below is the
        // alert of this case and not of an earlier one.
        AlertScript script{ModalResponse::SecondButton}; // Cancel
        document().startSync();
        ASSERT_TRUE(waitUntil([&] { return !script.shown().isEmpty(); })) << c.message;
        const ShownAlert& alert = script.shown().first();
        EXPECT_EQ(alert.messageText, QString::fromUtf8(c.message));
        EXPECT_EQ(alert.informativeText, QStringLiteral("Would you like to choose a sync folder now?"));
        EXPECT_EQ(alert.buttonTitles, (QStringList{QStringLiteral("Choose"), QStringLiteral("Cancel")}));
        // A sync started in spite of Cancel might begin a little later, so the event loop gets 100
        // ms before the check that none is in progress.
        settle(100);
        EXPECT_FALSE(QVSyncController::sharedController()->syncInProgress());
    }
    EXPECT_FALSE(QDir(remoteFolder()).exists());
}

// Overwrite, restore and merge are each chosen by tag and then cancelled. After that the document
// has to be back at operation 1, or the next start would carry out the operation the user
// declined.
TEST_F(SyncCommands, OverwriteAndRestoreAskFirstAndCancelLeavesAPlainSyncPending)
{
    struct Case {
        int tag;
        const char* title;
        const char* confirm;
    };
    for (const Case& c : {Case{22, "Confirm Overwrite", "Overwrite"},
                          Case{21, "Confirm Restore", "Restore from Local Sync Folder"},
                          Case{23, "Confirm Merge", "Merge with Local Sync Folder"}}) {
        // Merge first asks who wins a conflict: this device.
        AlertScript script = c.tag == 23 ? AlertScript{ModalResponse::FirstButton, ModalResponse::FirstButton}
                                         : AlertScript{ModalResponse::FirstButton};
        // In these alerts Cancel is the first button, unlike the folder question, where it is the
        // second. For tag 23 the first answer picks this device as the winner and the second
        // answer cancels.
        document().selectSyncOperation(c.tag);
        // The confirmation is the last alert: number two for the merge (tag 23), number one for
        // tags 22 and 21. Waiting for the exact count ensures that last() below is the
        // confirmation and not the merge's earlier question.
        ASSERT_TRUE(waitUntil([&] { return script.shown().size() == (c.tag == 23 ? 2 : 1); })) << c.title;
        const ShownAlert& alert = script.shown().last();
        EXPECT_EQ(alert.messageText, QString::fromUtf8(c.title));
        EXPECT_EQ(alert.buttonTitles, (QStringList{QStringLiteral("Cancel"), QString::fromUtf8(c.confirm)}));
        settle(100);
        EXPECT_EQ(document().syncOperation(), 1) << c.title;
        EXPECT_FALSE(QVSyncController::sharedController()->syncInProgress());
    }
    EXPECT_FALSE(QDir(remoteFolder()).exists());
}

// Runs a plain sync first, so that the folder holds this vault's records, and then a restore from
// that folder. The restore depends on the first run: without it there would be nothing to restore
// from.
TEST_F(SyncCommands, ASyncRunsThroughTheSheetAndItsEndReloadsTheLists)
{
    // No answers are scripted because no alert is expected; one that appears anyway is recorded
    // and fails the check below.
    AlertScript script;
    ASSERT_TRUE(runToEnd([&] { document().startSync(); }));
    // The text after << is evaluated just when the check fails. The list then has an element, so
    // first() is not called on an empty list.
    EXPECT_TRUE(script.shown().isEmpty()) << script.shown().first().messageText.toStdString();
    EXPECT_TRUE(QFile::exists(remoteMetadata()));
    EXPECT_EQ(document().syncOperation(), 1);
    // The list holds pointers to the base class, so the sheet's controller is cast to that class
    // before the comparison.
    EXPECT_FALSE(document().windowControllers().contains(
        static_cast<WindowController*>(document().syncSheetController())))
        << "the sync sheet is still up";

    // Confirmed: the restore replaces what this vault holds with the folder's records.
    const QString added = vault.addEntry(QStringLiteral("Only Here"));
    // The entry is added after the sync, so the folder knows nothing of it. That makes it the
    // record a true restore has to remove.
    ASSERT_FALSE(added.isEmpty());
    // The second button confirms, as the first is Cancel. The script is in place before the
    // command, because the restore does not run until its question is answered.
    AlertScript confirm{ModalResponse::SecondButton};
    ASSERT_TRUE(runToEnd([&] { document().selectSyncOperation(21); }));
    ASSERT_EQ(confirm.shown().size(), 1);
    EXPECT_EQ(confirm.shown().first().messageText, QStringLiteral("Confirm Restore"));
    EXPECT_EQ(DMEntry::entryWithKey(added), nullptr) << "the restore kept a record the folder lacks";
    // The lookup above tests the stored records; this tests what the window lists. The list would
    // still hold the entry if the end of the sync did not reload it.
    const QList<DMEntryPtr> listed = document().editWindowController()->entries();
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(), [&](const DMEntryPtr& entry) {
        return entry->key() == added;
    })) << "the list still shows the record";
}

// Hands two made-up errors straight to the document's end-of-sync step, so no sync has to fail for
// real. The first has no text of its own, the second has code 37 and a text about the key.
TEST_F(SyncCommands, AnErrorAtTheEndIsShownOnceAndAKeyProblemOffersTheSyncKey)
{
    // One answer per alert, and both press Dismiss. The second alert's other button, Show Sync
    // Key, is therefore offered but not followed.
    AlertScript script{ModalResponse::FirstButton, ModalResponse::FirstButton};
    document()._respondToEndOfSync(1, Error(QStringLiteral("Test"), 5, QString(), QString()));
    document()._respondToEndOfSync(1, Error(QStringLiteral("Test"), 37, QStringLiteral("Wrong key"),
                                            QStringLiteral("The folder was made with another key")));
    // Exactly two alerts for two errors shows that neither is reported twice. It also has to hold
    // before the list is indexed, hence the ASSERT.
    ASSERT_EQ(script.shown().size(), 2);
    // With an empty description and reason the general sentence fills both the message and the
    // informative text, so the user never sees an empty alert.
    EXPECT_EQ(script.shown()[0].messageText, QStringLiteral("An error occurred during sync"));
    EXPECT_EQ(script.shown()[0].informativeText, QStringLiteral("An error occurred during sync"));
    EXPECT_EQ(script.shown()[0].buttonTitles, QStringList{QStringLiteral("Dismiss")});
    EXPECT_EQ(script.shown()[1].buttonTitles,
              (QStringList{QStringLiteral("Dismiss"), QStringLiteral("Show Sync Key")}));
    // Help: the sync set-up for a key problem; none for a folder's other errors.
    EXPECT_FALSE(script.shown()[0].showsHelp);
    EXPECT_TRUE(script.shown()[1].showsHelp);
    EXPECT_EQ(script.shown()[1].helpAnchor, QStringLiteral("QKSyncSetupHelpURLKey"));
}

// The same two codes as in the folder test, now with Desktop WiFi. Code 5, which had no help for a
// folder, gets the troubleshooting page, while code 37 keeps the sync set-up page.
TEST_F(SyncCommands, AnErrorOnDesktopWiFiOffersItsTroubleshootingHelp)
{
    UserDefaults::standardUserDefaults().setObject(QKSyncTypeWiFi, QKSyncTypePreferenceKey);
    // The document may take up the changed preference later than it is written. Without this wait
    // the first error could still be treated as one of the local folder, which has no help to
    // offer.
    ASSERT_TRUE(waitUntil([&] { return document().currentSyncType() == QKSyncTypeWiFi; }));
    AlertScript script{ModalResponse::FirstButton, ModalResponse::FirstButton};
    document()._respondToEndOfSync(1, Error(QStringLiteral("Test"), 5, QStringLiteral("No peer"), QString()));
    document()._respondToEndOfSync(1,
                                   Error(QStringLiteral("Test"), 37, QStringLiteral("Wrong key"), QString()));
    ASSERT_EQ(script.shown().size(), 2);
    EXPECT_EQ(script.shown()[0].helpAnchor, QStringLiteral("QKTroubleshootingWiFiURLKey"));
    EXPECT_EQ(script.shown()[1].helpAnchor, QStringLiteral("QKSyncSetupHelpURLKey"));
}

// Asks for the lock immediately after starting a sync, without running the event loop in between,
// so the request meets a run that has not ended.
TEST_F(SyncCommands, ALockDuringASyncWaitsForItsEnd)
{
    AlertScript script;
    AppDelegate& delegate = *vault.startup.delegate;
    document().startSync();
    delegate.lockApplication();
    // Both conditions are needed: the application can count as locked while the database is still
    // open for the rest of the run.
    ASSERT_TRUE(
        waitUntil([&] { return delegate.isLocked() && !vault.manager().isDatabaseUnlocked(); }, 30000));
    // The run finished before the vault closed: its change sets are in the folder.
    EXPECT_TRUE(QFile::exists(remoteMetadata()));
    EXPECT_TRUE(script.shown().isEmpty()) << script.shown().first().messageText.toStdString();
}

// Walks through the services and checks the title and state of the unlink item, then uses it on
// the cloud, and last on two services where it has nothing to undo.
TEST_F(SyncCommands, TheUnlinkItemNamesTheServiceAndItsAccountAndSignsOutOfTheCloud)
{
    struct Case {
        QString syncType;
        bool signedIn;
        const char* title;
        bool enabled;
    };
    // The client belongs to the shared session and outlives this test, so the sign-in made here is
    // discarded on the last line.
    QVSessionClient& client = QVSession::sharedSession().sessionClient();
    // An "&" of the account is no mnemonic.
    const QString account = QStringLiteral("ada&co@example.org");
    const auto unlinkItem = [&] {
        return document().validateItem(
            {QStringLiteral("unlinkCloudService"), ValidatedItem::Kind::MenuItem, {}}, {});
    };
    // Drive and Dropbox without a sign-in; their linked titles are seen in the program itself.
    for (const Case& c :
         {Case{QKSyncTypeDrive, false, "Google Drive Sync", false},
          Case{QKSyncTypeDropbox, false, "Dropbox Sync", false},
          Case{QKSyncTypeWiFi, false, "Desktop WiFi Sync", false},
          Case{QKSyncTypeLocalFolder, false, "Local Folder Sync", false},
          Case{QKSyncTypeNone, false, "No Sync Service", false},
          Case{QKSyncTypeQuorvat, false, "Rurureru Cloud Sync", false},
          Case{QKSyncTypeQuorvat, true, "Sign O&ut of Rurureru Cloud (ada&&co@example.org)", true}}) {
        // Written again in each turn, as the title depends on this preference. The signed-in case
        // comes last, so the earlier cases run before this test signs in.
        UserDefaults::standardUserDefaults().setObject(c.syncType, QKSyncTypePreferenceKey);
        if (c.signedIn) {
            client.setAuthorizedAccount(account);
            settle(100); // the document hears of the sign-in on the main queue
            // Set after the settle, so that the document has had its turn to handle the sign-in
            // before the name is put in place.
            document().setRurureruCloudAccountName(account);
        }
        const ValidationState state = unlinkItem();
        EXPECT_EQ(state.title, QString::fromUtf8(c.title)) << c.syncType.toStdString();
        EXPECT_EQ(state.enabled, c.enabled) << c.title;
        // A service with nothing to unlink disables the item but keeps it visible, since its title
        // still tells the user which service is in use.
        EXPECT_FALSE(state.hidden) << c.title;
    }

    // Through the item: signed out, the name forgotten, the status unauthorized.
    AlertScript script;
    // Acts on the state the last case left behind: the cloud is the chosen service and the account
    // is signed in.
    document().unlinkCloudService();
    // Waits for both effects, the client's authorization and the document's stored name, as the
    // two need not change at the same moment.
    ASSERT_TRUE(
        waitUntil([&] { return !client.isAuthorized() && document().rurureruCloudAccountName().isEmpty(); }));
    EXPECT_EQ(unlinkItem().title, QStringLiteral("Rurureru Cloud Sync"));
    EXPECT_EQ(RurureruSyncState::sharedState().rurureruCloudStatus().state(),
              LCSyncStatus::statusUnauthorized().state());
    EXPECT_TRUE(script.shown().isEmpty()) << script.shown().first().messageText.toStdString();

    // Unlinking Desktop WiFi or a folder leaves everything as it was.
    for (const QString& syncType : {QKSyncTypeWiFi, QKSyncTypeLocalFolder}) {
        UserDefaults::standardUserDefaults().setObject(syncType, QKSyncTypePreferenceKey);
        // Signed in again in each turn, so that there is an authorization that a wrong unlink
        // would take away.
        client.setAuthorizedAccount(account);
        document().unlinkCloudService();
        settle(200);
        EXPECT_TRUE(client.isAuthorized()) << syncType.toStdString();
    }
    client.discardAuthorization();
}

// Brings the cloud to its ready state, then takes away one condition at a time and expects the
// item to be disabled.
TEST_F(SyncCommands, TheCloudsStartSyncIsOfferedOnlyWhenTheCloudIsReady)
{
    QVSessionClient& client = QVSession::sharedSession().sessionClient();
    QVSyncConfiguration& configuration = RurureruSyncState::sharedState().syncConfiguration();
    UserDefaults::standardUserDefaults().setObject(QKSyncTypeQuorvat, QKSyncTypePreferenceKey);
    const auto startSyncItem = [&] {
        return document().validateItem({QStringLiteral("startSync"), ValidatedItem::Kind::MenuItem, {}}, {});
    };
    // The configuration is shared by the process. Its two values are kept here and written back at
    // the end, so later tests find them unchanged.
    const bool hadKey = configuration.hasSyncKey();
    const bool wasEnabled = configuration.isEnabled();
    configuration.setHasSyncKey(true);
    configuration.setEnabled(true);
    client.setAuthorizedAccount(QStringLiteral("ada@example.org"));
    settle(100);
    // Has to hold first: if the cloud were not ready from the start, the two disabled results
    // below would prove nothing.
    ASSERT_EQ(RurureruSyncState::sharedState().cloudServiceState(), RurureruSyncState::CloudReady);
    EXPECT_TRUE(startSyncItem().enabled) << startSyncItem().title.toStdString();

    configuration.setHasSyncKey(false);
    EXPECT_FALSE(startSyncItem().enabled) << "no sync key: " << startSyncItem().title.toStdString();
    // The key is put back before signing out, so that the missing authorization is the one reason
    // left for the item to be disabled.
    configuration.setHasSyncKey(true);
    client.discardAuthorization();
    settle(100);
    EXPECT_FALSE(startSyncItem().enabled) << "signed out: " << startSyncItem().title.toStdString();
    configuration.setHasSyncKey(hadKey);
    configuration.setEnabled(wasEnabled);
}

} // namespace
} // namespace rr::test
