// Two vaults, each the real program with its own home, syncing through one shared folder as
// two users' computers would. The folder is chosen in the Sync tab; an entry made on one side
// shows in the other's list after its toolbar Sync, without a restart; edits on both sides
// converge; Overwrite and Restore ask first and then do what they say; a screen lock during a
// sync locks once the sync is done; and the sync debug log holds none of the secrets involved.
// Both vaults get the same sync key before the program starts, as the sync-key set-up would
// store it.
#include "tests/e2e/SyncUserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace rr::e2e {
namespace {

const QString kPasswordA = QStringLiteral("First Device Master 7");
const QString kPasswordB = QStringLiteral("Second Device Master 8");
const QString kSampleEntry = QStringLiteral("My Website");

class FolderSync : public SyncUserSession {
  protected:
    void SetUp() override
    {
        SyncUserSession::SetUp();
        ASSERT_TRUE(m_folder.isValid());
    }

    QStringList folderSettings() const
    {
        return {QStringLiteral("QKSyncTypePreferenceKey=QKSyncTypeLocalFolder"),
                QStringLiteral("QKSyncLocalFolderBookmarkDataKey=") + m_folder.path()};
    }

    // The folder's metadata, sealed anew by every sync that completes.
    QByteArray folderMetadata() const
    {
        QFile file(m_folder.path() + QStringLiteral("/Rurureru/shards/rurureru-metadata.db"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Until a sync has written the folder and its sheet has gone (a small vault's sync may come
    // and go between two looks, so the sheet is photographed only when seen).
    bool waitForSyncToEnd(const QByteArray& metadataBefore, const QString& shotName = {})
    {
        if (!shotName.isEmpty() && waitForWindow(QStringLiteral("Sync"), 3000) != 0u)
            screenshot(shotName);
        return waitUntil([&] { return folderMetadata() != metadataBefore; }, 3 * kPatienceMs) &&
               waitForNoWindow(QStringLiteral("Sync"), 3 * kPatienceMs);
    }
    // The toolbar's Sync item (its shortcut), then the whole sync.
    void syncFromToolbar(const QString& shotName = {})
    {
        const QByteArray before = folderMetadata();
        m_display.focus(mainWindow());
        key(QStringLiteral("ctrl+alt+s"));
        ASSERT_TRUE(waitForSyncToEnd(before, shotName))
            << "the sync did not complete; windows: " << windowTitles().join(u", ").toStdString();
        ASSERT_TRUE(waitUntilSettled(mainWindow()));
    }

    // The Sync menu with the keyboard: Alt+S, then the item's mnemonic.
    void syncMenu(const QStringList& keys)
    {
        m_display.focus(mainWindow());
        key(QStringLiteral("alt+s"));
        for (const QString& name : keys)
            key(name);
    }

    QTemporaryDir m_folder;
};

TEST_F(FolderSync, AFolderChosenInTheSyncTabCarriesEntriesBothWays)
{
    // The entries' names are the markers: record content must stay out of the log.
    const QString markerA = QStringLiteral("Bike Lock 5317 secret");
    const QString markerB = QStringLiteral("Tandem 8642 secret");

    // Device A: the folder chosen in the Sync tab.
    newKeyedVault(kPasswordA);
    const WindowId mainA = mainWindow();
    const WindowId preferences = openSyncTab();
    ASSERT_NE(preferences, 0u) << "the Sync tab did not open";
    // Its first service is the local folder.
    chooseSyncService(preferences, QStringLiteral("Loc"));
    // Its Choose… button sits at the right end of the folder row.
    const QImage withFolderRow = look(preferences);
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Choose a folder for sync"), m_folder.path()))
        << "no folder dialog; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitForChange(preferences, withFolderRow, 0.001)) << "the folder did not show";
    ASSERT_TRUE(waitUntilSettled(preferences));
    screenshot(QStringLiteral("sync-tab"));
    m_display.focus(preferences);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow(QStringLiteral("Preferences")));

    addEntry(markerA);
    syncFromToolbar(QStringLiteral("sync-sheet"));
    ASSERT_TRUE(waitUntilSettled(mainA));
    screenshot(QStringLiteral("status-button"));
    EXPECT_TRUE(QDir(m_folder.path() + QStringLiteral("/Rurureru")).exists()) << "nothing in the folder";

    // Device B, set up for the same folder: A's entry shows after its own toolbar Sync.
    switchInstance();
    newKeyedVault(kPasswordB, folderSettings());
    EXPECT_FALSE(listShowsEntry(markerA)) << "listed before any sync";
    syncFromToolbar();
    EXPECT_TRUE(listShowsEntry(markerA)) << "the entry made on the other device is not listed";
    addEntry(markerB);
    syncFromToolbar();

    // Back on A: B's entry arrives the same way.
    switchInstance();
    syncFromToolbar();
    EXPECT_TRUE(listShowsEntry(markerB)) << "the entry made on the other device is not listed";

    // The sync information window and the debug log of that full sync.
    syncMenu({QStringLiteral("i")});
    const WindowId info = waitForWindow(QStringLiteral("Sync Information"));
    ASSERT_NE(info, 0u) << "windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(info));
    screenshot(QStringLiteral("sync-information"));
    key(QStringLiteral("ctrl+w"));
    syncMenu({QStringLiteral("d")});
    const WindowId log = waitForWindow(QStringLiteral("Sync Debug Log"));
    ASSERT_NE(log, 0u) << "windows: " << windowTitles().join(u", ").toStdString();
    m_display.focus(log);
    ASSERT_TRUE(waitUntilSettled(log));
    screenshot(QStringLiteral("sync-debug-log"));
    const std::optional<WindowGeometry> logFrame = m_display.geometry(log);
    ASSERT_TRUE(logFrame.has_value());
    click(log, logFrame->width / 2, logFrame->height / 2);
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("ctrl+c"));
    ASSERT_TRUE(waitForClipboard([](const QString& text) {
        return text.contains(QStringLiteral("Started"));
    })) << "the log was not copied";
    const QString logText = clipboardText();
    for (const QString& secret :
         {markerA, markerB, kPasswordA, kPasswordB, QString::fromLatin1(m_syncKey.toHex()),
          QString::fromLatin1(m_syncKey.toBase64())})
        EXPECT_FALSE(logText.contains(secret)) << "the sync log holds a secret";

    // Ctrl+F finds in the log: its matches marked; Escape closes the bar, then the window.
    constexpr QRgb kFoundColour = 0xffffe066;
    key(QStringLiteral("ctrl+f"));
    type(QStringLiteral("started"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return !areaOfColour(log, kFoundColour).isEmpty(); }))
        << "no match marked in the log";
    screenshot(QStringLiteral("sync-debug-log-find"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return areaOfColour(log, kFoundColour).isEmpty(); }))
        << "the marks stayed after the find bar closed";
    EXPECT_TRUE(windowTitles().contains(QStringLiteral("Sync Debug Log"))) << "Escape closed the log window";
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitForNoWindow(QStringLiteral("Sync Debug Log")));

    // Both vaults hold the same records.
    ASSERT_TRUE(quit());
    const QStringList namesA = entryNames(kPasswordA);
    switchInstance();
    ASSERT_TRUE(quit());
    const QStringList namesB = entryNames(kPasswordB);
    EXPECT_EQ(namesA, namesB);
    EXPECT_TRUE(namesA.contains(markerA) && namesA.contains(markerB)) << namesA.join(u'|').toStdString();
}

TEST_F(FolderSync, OverwriteAndRestoreAskFirstAndALockWaitsForTheSync)
{
    // A seeds the folder, B joins it.
    newKeyedVault(kPasswordA, folderSettings());
    syncFromToolbar();
    switchInstance();
    newKeyedVault(kPasswordB, folderSettings());
    syncFromToolbar();
    addEntry(QStringLiteral("Only On B"));

    // A overwrites the folder with its own data, after saying what that does.
    switchInstance();
    {
        // A large attachment makes the later restore take a while.
        ASSERT_TRUE(quit());
        VaultReader vault(kPasswordA);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        QByteArray large(24 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < large.size(); i += 4)
            *reinterpret_cast<quint32*>(large.data() + i) = QRandomGenerator::global()->generate();
        ASSERT_TRUE(vault.attachFile(kSampleEntry, QStringLiteral("scan.bin"), large,
                                     QStringLiteral("application/octet-stream")));
    }
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kPasswordA));
    const QByteArray beforeOverwrite = folderMetadata();
    syncMenu({QStringLiteral("o"), QStringLiteral("o")});
    ASSERT_TRUE(waitForAlert()) << "Overwrite did not ask";
    screenshot(QStringLiteral("confirm-overwrite"));
    // The question's buttons: Cancel, then Overwrite.
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    ASSERT_TRUE(waitForSyncToEnd(beforeOverwrite, QStringLiteral("overwrite-sheet")))
        << "the overwrite did not complete; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitForNoAlert());

    // B's plain sync is refused: the folder was overwritten.
    switchInstance();
    m_display.focus(mainWindow());
    key(QStringLiteral("ctrl+alt+s"));
    ASSERT_TRUE(waitForAlert(3 * kPatienceMs)) << "the sync after an overwrite was not refused";
    screenshot(QStringLiteral("sync-refused"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoAlert());
    ASSERT_TRUE(waitForNoWindow(QStringLiteral("Sync")));

    // B restores from the folder, after saying what that does; the screen locks meanwhile.
    const WindowId mainB = mainWindow();
    syncMenu({QStringLiteral("o"), QStringLiteral("r")});
    ASSERT_TRUE(waitForAlert()) << "Restore did not ask";
    screenshot(QStringLiteral("confirm-restore"));
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    ASSERT_NE(waitForWindow(QStringLiteral("Sync")), 0u) << "the restore did not start";
    screenshot(QStringLiteral("restore-sheet"));
    ASSERT_TRUE(sendScreenLocked());
    ASSERT_TRUE(waitUntil([&] { return !showsVault(mainB); }, 3 * kPatienceMs)) << "the vault did not lock";
    screenshot(QStringLiteral("locked-after-sync"));
    EXPECT_FALSE(waitForAlert(3000)) << "the lock left an alert: "
                                     << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(quit());

    // The restore was complete: B holds what A overwrote the folder with, and no more.
    const QStringList namesB = entryNames(kPasswordB);
    switchInstance();
    ASSERT_TRUE(quit());
    const QStringList namesA = entryNames(kPasswordA);
    EXPECT_EQ(namesB, namesA);
    EXPECT_FALSE(namesB.contains(QStringLiteral("Only On B"))) << namesB.join(u'|').toStdString();
    {
        VaultReader vault(kPasswordA);
        switchInstance();
        VaultReader restored(kPasswordB);
        EXPECT_EQ(restored.attachmentNames(kSampleEntry), vault.attachmentNames(kSampleEntry));
    }
}

} // namespace
} // namespace rr::e2e
