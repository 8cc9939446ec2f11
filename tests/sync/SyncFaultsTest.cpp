// What a folder shared with other devices, file-sync services and backups can do to a sync, and
// what a vault keeps of old values.
#include "tests/sync/SyncFixture.h"

#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "platform/foundation/AtomicFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rr;
using namespace rr::test;

namespace {

QString shards(const QString& folder)
{
    return folder + QStringLiteral("/Rurureru/shards");
}

QString metaPath(const QString& folder)
{
    return shards(folder) + QStringLiteral("/rurureru-metadata.db");
}

// A file that cannot be opened reads as empty, so callers that need the content check for that
// themselves.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The generation is read from the sealed bytes first because unsealing needs it. A missing file, a
// wrong key or a failed decode all give default metadata instead of an error, so a test sees such
// a failure as unexpected content.
QVSyncMetadata readMetadata(const SecureBytes& key, const QString& folder)
{
    const QByteArray sealed = readAll(metaPath(folder));
    const QByteArray generation = QVSyncSeal::sealedGeneration(sealed).value_or(QByteArray());
    const std::optional<QByteArray> plain = QVSyncSeal::unseal(
        key, QVSyncSeal::FileKind::Metadata, generation, QStringLiteral("rurureru-metadata.db"), sealed);
    return plain ? QVSyncMetadata::decode(*plain).value_or(QVSyncMetadata()) : QVSyncMetadata();
}

// Adds plain change set bytes to the folder under the next number, sealed and listed as a
// device of the vault would.
QString addChangeset(const SecureBytes& key, const QString& folder, const QByteArray& plain)
{
    // The next number follows from the highest one listed: with only change set 1 in the folder,
    // the new one gets 2.
    QVSyncMetadata metadata = readMetadata(key, folder);
    const qint64 csn = metadata.maxCSN() + 1;
    const QString name = changesetFileName(csn);
    // Generation and file name go into the seal, so a reader has to pass the same two to open it.
    // A change set sealed under one name does not pass for another.
    const QByteArray sealed =
        QVSyncSeal::seal(key, QVSyncSeal::FileKind::Changeset, metadata.generation, name, plain);
    // The change set is written before the metadata that lists it, so the metadata does not name a
    // file that is not there yet.
    EXPECT_TRUE(AtomicFile::write(shards(folder) + QLatin1Char('/') + name, sealed));
    // The listed size is that of the sealed bytes, as readers hold it against the size of the file
    // on disk.
    metadata.changesets.append({csn, name, QStringLiteral("OTHER DEVICE"), sealed.size(), {}});
    EXPECT_TRUE(AtomicFile::write(
        metaPath(folder), QVSyncSeal::seal(key, QVSyncSeal::FileKind::Metadata, metadata.generation,
                                           QStringLiteral("rurureru-metadata.db"), metadata.encode())));
    return name;
}

class SyncFaultsTest : public ::testing::Test {
  protected:
    SecureBytes key = SecureBytes::random(32);
    // Declared before folder, whose initialiser asks it for the path; members are initialised in
    // the order of their declaration.
    QTemporaryDir folderDir;
    QString folder = folderDir.path();
};

// A column value is one of the kinds a row holds: a deeply nested value is refused, not followed
// down until the stack ends, and every later sync refuses it the same way.
TEST_F(SyncFaultsTest, AChangeSetWithANestedColumnValueIsRefusedWithoutCrashing)
{
    SyncVault a(key);
    SyncVault b(key);
    a.addEntry(QStringLiteral("first"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());

    // The bytes are written by hand since a record built in memory would need the same nesting. Up
    // to the column name they are well formed, so it is the value that gets them refused.
    QByteArray plain;
    {
        QDataStream out(&plain, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(1) << quint32(1) << QStringLiteral("entries") << QStringLiteral("X") << qint64(1)
            << QStringLiteral("D") << false << quint32(1) << QStringLiteral("name");
        // Each round writes the head of a QVariant as QDataStream lays it out: the type, a flag
        // saying it is not null, and a list length of 1. The next round thus becomes the only
        // element of this list. At 9 bytes a round, 200000 levels take just 1.8 MB, so a limit on
        // size alone would not stop them.
        for (int depth = 0; depth < 200000; ++depth)
            out << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
        // The innermost element is an invalid, null value, which closes the nesting with a
        // complete stream.
        out << quint32(QMetaType::UnknownType) << qint8(1);
    }
    EXPECT_FALSE(decodeSyncChanges(plain).has_value());
    addChangeset(key, folder, plain);
    // The second run shows that the first did not mark the bad change set as done. A's entry is in
    // the good change set before it, and the count of 0 shows that this one is not applied either
    // when the download fails.
    for (int run = 0; run < 2; ++run) {
        const Error error = syncThroughFolder(b, folder);
        EXPECT_EQ(error.code(), QVSessionSyncManager::ErrorDownload);
        EXPECT_EQ(b.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE name = 'first'")),
                  QStringLiteral("0"));
    }

    // The kinds a row holds all come through, nulls and blobs included.
    QVSyncRecord record;
    record.table = QStringLiteral("attachments");
    record.key = QStringLiteral("K");
    record.clock = 42;
    record.device = QStringLiteral("D");
    // The values are picked for what a careless encoding would lose: 1 << 40 does not fit in 32
    // bits, the blob starts with a zero byte and so needs its explicit length of 3, and the null
    // has to come back as a null.
    record.columns = {{QStringLiteral("id"), QStringLiteral("K")},
                      {QStringLiteral("size"), qint64(1) << 40},
                      {QStringLiteral("ratio"), 0.25},
                      {QStringLiteral("data"), QByteArray("\0\1\2", 3)},
                      {QStringLiteral("note"), QVariant()}};
    const std::optional<QVSyncChanges> decoded = decodeSyncChanges(encodeSyncChanges({record}));
    ASSERT_TRUE(decoded && decoded->size() == 1);
    EXPECT_EQ(decoded->first().columns, record.columns);
    EXPECT_EQ(decoded->first().clock, 42);
}

// Files are read no further than the size the sealed metadata lists, and a metadata file no
// further than a cap: a file grown to gigabytes is refused before it is read.
TEST_F(SyncFaultsTest, FilesLargerThanListedOrThanTheCapAreRefusedUnread)
{
    SyncVault a(key);
    SyncVault b(key);
    a.addEntry(QStringLiteral("first"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    const QString changeset = shards(folder) + QStringLiteral("/rurureru-changesets-1.db");
    const QByteArray good = readAll(changeset);
    const QByteArray meta = readAll(metaPath(folder));

    // Grows the file to 3 GiB without filling the disk. The old bytes stay at its start, so only
    // the size check can tell it from the good file before reading.
    ASSERT_EQ(::truncate(QFile::encodeName(changeset).constData(), 3LL << 30), 0); // sparse
    Error error = syncThroughFolder(b, folder);
    EXPECT_EQ(error.code(), QVSessionSyncManager::ErrorDownload);
    EXPECT_EQ(error.localizedFailureReason(),
              QStringLiteral("rurureru-changesets-1.db is larger than the metadata file lists"));
    // The good change set goes back first, so that the next refusal can only be due to the
    // metadata file.
    ASSERT_TRUE(AtomicFile::write(changeset, good));

    QFile grown(metaPath(folder));
    // ReadWrite keeps the content, so the file still begins with valid sealed metadata when it is
    // grown.
    ASSERT_TRUE(grown.open(QIODevice::ReadWrite));
    ASSERT_TRUE(grown.resize(3LL << 30));
    grown.close();
    error = syncThroughFolder(b, folder);
    EXPECT_EQ(error.code(), QVSessionSyncManager::ErrorDownload);
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("rurureru-metadata.db is larger than expected"));

    ASSERT_TRUE(AtomicFile::write(metaPath(folder), meta));
    // B gets through with the original files back in place, so the two refusals left nothing in
    // its vault that stands in the way.
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    EXPECT_EQ(a.dump(), b.dump());
}

// The lock is noted before it can appear: a run killed the moment it took the lock leaves one
// that its own device removes at once, instead of every device waiting out the stale age.
TEST_F(SyncFaultsTest, ARunKilledAsItTakesTheLockLeavesALockItsDeviceKnows)
{
    SyncVault a(key);
    a.addEntry(QStringLiteral("before"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    a.addEntry(QStringLiteral("after"));
    a.vault.manager.reallyCloseDatabase();
    QProcess helper;
    helper.start(QStringLiteral(SYNC_KILL_HELPER), {a.vault.path(), folder, QStringLiteral("lock")});
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << helper.readAllStandardError().toStdString();
    // The lock must really have been left behind, or the sync below would prove nothing.
    ASSERT_TRUE(QFile::exists(shards(folder) + QStringLiteral("/rurureru.lock")));

    ASSERT_TRUE(a.vault.reopen());
    // The lock is fresh here, its age is not touched, so this sync can only succeed because A
    // recognises the lock as its own.
    const Error error = syncThroughFolder(a, folder);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_FALSE(QFile::exists(shards(folder) + QStringLiteral("/rurureru.lock")));
}

// The cases share one folder and depend on their order: the lock that the first one leaves in
// place is the one the second makes old, and the second removes it before the later cases sync.
TEST_F(SyncFaultsTest, FolderTransportLocksPathsAndReplacement)
{
    SyncVault a(key);
    SyncVault b(key);
    a.addEntry(QStringLiteral("first"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    const QString lock = shards(folder) + QStringLiteral("/rurureru.lock");

    {
        SCOPED_TRACE("cancelling never removes another device's lock");
        ASSERT_TRUE(AtomicFile::write(lock, "Blarg123"));
        QVLocalFolderSyncManager idle;
        idle.setDbManager(&a.db());
        idle.setLocalFolderURL(QUrl::fromLocalFile(folder));
        // This manager was never started and so holds no lock. Cancelling it must not take the one
        // in the folder for its own.
        idle.cancelSync();
        EXPECT_TRUE(QFile::exists(lock));
    }
    {
        SCOPED_TRACE("a stale lock made again after it was judged stale stays");
        setAge(lock, 600);
        // The revision stands for the file that was judged. The lock made next has the same bytes,
        // so a revision has to tell files apart by more than their content; otherwise the removal
        // would hit a lock that another device has just taken.
        const QByteArray judged = QVLocalFolderStore::revisionOf(lock);
        ASSERT_TRUE(QFile::remove(lock));
        ASSERT_TRUE(AtomicFile::write(lock, "Blarg123"));
        QVLocalFolderStore store;
        store.setFolder(folder, shards(folder));
        Error error;
        EXPECT_FALSE(store.remove(QStringLiteral("rurureru.lock"), {}, &error, judged));
        EXPECT_TRUE(QFile::exists(lock));
        // With the revision of the file as it is now, the same call removes it, so the refusal
        // above was due to the old revision alone.
        EXPECT_TRUE(
            store.remove(QStringLiteral("rurureru.lock"), {}, &error, QVLocalFolderStore::revisionOf(lock)));
        EXPECT_FALSE(QFile::exists(lock));
        // The two files are the metadata and the one change set of the first sync. Hidden files
        // are counted too, so a lock moved aside under a dotted name would show up.
        EXPECT_EQ(QDir(shards(folder)).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "nothing left aside";
    }
    {
        SCOPED_TRACE("an empty folder path is refused, nothing lands in the working directory");
        QTemporaryDir working;
        const QString before = QDir::currentPath();
        // The working directory belongs to the whole process, so it is put back before the checks:
        // a failed one must not leave later tests in a directory that is about to be deleted.
        ASSERT_TRUE(QDir::setCurrent(working.path()));
        const Error error = syncThroughFolder(a, QString());
        QDir::setCurrent(before);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("No sync folder chosen"));
        EXPECT_TRUE(QDir(working.path()).isEmpty());
    }
    {
        SCOPED_TRACE("a folder that refuses hard links syncs again and again");
        // The first run replaces metadata written with the normal link call; the later ones
        // replace what a run without hard links wrote itself.
        for (int run = 0; run < 3; ++run) {
            a.addEntry(QStringLiteral("run %1").arg(run));
            QVLocalFolderSyncManager manager;
            manager.setDbManager(&a.db());
            manager.setLocalFolderURL(QUrl::fromLocalFile(folder));
            // Stands in for the system's link call and fails with EPERM, as on a file system
            // without hard links, so the run has to take another way to put its files in place.
            manager.folderStore().setLinkCall([](const char*, const char*) {
                errno = EPERM;
                return -1;
            });
            manager.startOperation();
            const Error error = manager.lastRunError();
            ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString() << ": "
                                        << error.localizedFailureReason().toStdString();
            EXPECT_TRUE(QFile::exists(metaPath(folder)));
            EXPECT_FALSE(QFile::exists(lock));
        }
        ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
        EXPECT_EQ(a.dump(), b.dump());
        EXPECT_TRUE(
            QDir(shards(folder)).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty())
            << "no scratch file stays behind";
    }
}

// A metadata file of an earlier state put back (a file-sync service keeping the older of two
// versions, a folder restored from a backup): no device overwrites a change set another one
// committed, and the device whose change set the metadata lost notices and can merge.
TEST_F(SyncFaultsTest, AReplayedMetadataFileNeverCostsACommittedChangeSet)
{
    SyncVault a(key);
    SyncVault b(key);
    a.addEntry(QStringLiteral("shared"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    // Taken before A's second change set, so this metadata knows nothing of it.
    const QByteArray earlier = readAll(metaPath(folder));

    const QString fromA = a.addEntry(QStringLiteral("from A"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    const QString committed = shards(folder) + QStringLiteral("/rurureru-changesets-2.db");
    const QByteArray committedBytes = readAll(committed);
    ASSERT_FALSE(committedBytes.isEmpty());
    // Only the metadata goes back in time; A's change set 2 stays in the folder, no longer listed
    // by anything.
    ASSERT_TRUE(AtomicFile::write(metaPath(folder), earlier));

    const QString fromB = b.addEntry(QStringLiteral("from B"));
    // By the restored metadata the next free number is 2, the very number of A's unlisted file. B
    // must notice that file and leave it as it is.
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    EXPECT_EQ(readAll(committed), committedBytes) << "A's change set is never overwritten";

    // A has already sent its change and would not send it again by itself. It therefore has to
    // report the loss instead of ending as if nothing were missing.
    const Error noticed = syncThroughFolder(a, folder);
    EXPECT_EQ(noticed.code(), QVSessionSyncManager::ErrorMetadata);
    EXPECT_EQ(noticed.localizedDescription(),
              QStringLiteral("The sync data no longer holds this device's changes"));
    // The order matters: A's merge brings its changes back into the folder, B then fetches them,
    // and the last sync gives A whatever B sent meanwhile.
    ASSERT_TRUE(syncThroughFolder(a, folder, QVSyncOperationMerge).isNull());
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    EXPECT_EQ(a.dump(), b.dump());
    // Looking in B is enough, since the dumps were just found equal.
    for (const QString& id : {fromA, fromB})
        EXPECT_EQ(b.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE id = ?"), {id}),
                  QStringLiteral("1"));
}

// A device joining a folder that already holds the data sends only what the folder lacks.
TEST_F(SyncFaultsTest, AJoiningDeviceUploadsOnlyWhatTheFolderLacks)
{
    SyncVault a(key);
    for (int i = 0; i < 20; ++i)
        a.addField(a.addEntry(QStringLiteral("entry %1").arg(i)), QStringLiteral("value %1").arg(i));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());

    SyncVault empty(key);
    ASSERT_TRUE(syncThroughFolder(empty, folder).isNull());
    EXPECT_EQ(readMetadata(key, folder).changesets.size(), 1) << "an empty device adds nothing";

    SyncVault b(key);
    const QString own = b.addEntry(QStringLiteral("only on B"));
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    const QVSyncMetadata metadata = readMetadata(key, folder);
    ASSERT_EQ(metadata.changesets.size(), 2);
    const QString name = metadata.changesets.last().fileName;
    const std::optional<QByteArray> plain =
        QVSyncSeal::unseal(key, QVSyncSeal::FileKind::Changeset, metadata.generation, name,
                           readAll(shards(folder) + QLatin1Char('/') + name));
    ASSERT_TRUE(plain);
    const std::optional<QVSyncChanges> sent = decodeSyncChanges(*plain);
    ASSERT_TRUE(sent);
    // B had fetched A's 20 entries and their fields before it sent anything. A single record with
    // B's own key shows that none of them went back up.
    ASSERT_EQ(sent->size(), 1);
    EXPECT_EQ(sent->first().key, own);

    // Both other vaults have to sync once more to fetch B's entry before the three can be
    // compared.
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(empty, folder).isNull());
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(empty.dump(), b.dump());
}

// Whether any cell of any table of the vault holds one of the needles, as UTF-8 or as the
// UTF-16 that encoded change sets carry.
bool vaultHolds(SyncVault& vault, const QList<QByteArray>& needles)
{
    // Each needle is searched for in two forms. The second puts a zero byte before each character,
    // so p becomes 00 70, which is big-endian UTF-16 and right for ASCII text only.
    QList<QByteArray> forms;
    for (const QByteArray& needle : needles) {
        forms.append(needle);
        QByteArray utf16;
        for (const char c : needle)
            utf16.append('\0').append(c);
        forms.append(utf16);
    }
    // The table names come from the database itself, so the sync engine's own tables are searched
    // along with the user's data.
    for (const SQLRow& table :
         vault.db().rowsFor(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        for (const SQLRow& row :
             vault.db().rowsFor(QStringLiteral("SELECT * FROM \"%1\"").arg(table.value(0).toString())))
            for (const QVariant& cell : row) {
                // Blobs are compared byte by byte; other values, numbers included, are first
                // turned into text.
                const QByteArray bytes =
                    cell.typeId() == QMetaType::QByteArray ? cell.toByteArray() : cell.toString().toUtf8();
                for (const QByteArray& form : forms)
                    if (bytes.contains(form))
                        return true;
            }
    return false;
}

// VACUUM rebuilds the database without its free pages, and the freelist check confirms it. The
// file size then reflects the data that is kept and not the space that deleted rows once took.
qint64 compactedSize(SyncVault& vault)
{
    vault.db().execute(QStringLiteral("VACUUM"));
    EXPECT_EQ(vault.scalar(QStringLiteral("PRAGMA freelist_count")), QStringLiteral("0"));
    return QFileInfo(vault.vault.path()).size();
}

// Changed and deleted values leave the vault: a password changed 300 times and a removed
// attachment are gone after a compaction, whether the vault syncs or not, and the vault is about
// the size of a fresh one holding the same current data.
TEST_F(SyncFaultsTest, OldValuesLeaveTheVaultAndItStaysTheSizeOfItsData)
{
    QByteArray attachment(512 * 1024, '\0');
    // The pattern keeps the sample from matching by chance, as a run of zeros might. Byte 4096,
    // the first of the sample, is (4096 * 7919 + 16) & 0xff = 16, and the next one is 255.
    for (qsizetype i = 0; i < attachment.size(); ++i)
        attachment[i] = char((i * 7919 + i / 251) & 0xff);
    const QByteArray sample = attachment.mid(4096, 64);
    // No value is a part of another.
    const auto password = [](int version) { return QStringLiteral("pw-%1-end").arg(version); };
    // The ending keeps old values apart from the current one: without it, pw-30 would be found
    // inside pw-300 and the search would report an old value that is gone.
    const QString current = password(300);

    SyncVault fresh(key);
    fresh.addField(fresh.addEntry(QStringLiteral("Mail")), current);
    QTemporaryDir freshFolder;
    // The vault to compare with is synced once as well, so its size includes what a sync stores in
    // the vault.
    ASSERT_TRUE(syncThroughFolder(fresh, freshFolder.path()).isNull());
    const qint64 freshSize = compactedSize(fresh);

    enum Sync { Never, BeforeTheChanges, AfterTheChanges };
    for (const Sync sync : {Never, BeforeTheChanges, AfterTheChanges}) {
        SCOPED_TRACE(int(sync));
        QTemporaryDir dir;
        SyncVault vault(key);
        const QString entry = vault.addEntry(QStringLiteral("Mail"));
        const QString field = vault.addField(entry, password(0));
        const QString file = vault.addAttachment(entry, attachment);
        // Recorded before the first sync, so password 0 and the attachment have been through the
        // change records and must be removed from there too.
        vault.engine.recordLocalChanges();
        if (sync != Never) {
            ASSERT_TRUE(syncThroughFolder(vault, dir.path()).isNull());
        }
        for (int i = 1; i <= 300; ++i) {
            vault.db().execute(QStringLiteral("UPDATE fields SET value = ? WHERE id = ?"),
                               {password(i), field});
            vault.engine.recordLocalChanges(); // each session end
        }
        vault.db().execute(QStringLiteral("DELETE FROM attachments WHERE id = ?"), {file});
        vault.engine.recordLocalChanges();
        if (sync == AfterTheChanges) {
            ASSERT_TRUE(syncThroughFolder(vault, dir.path()).isNull());
        }

        const qint64 size = compactedSize(vault);
        // The old values are the attachment sample and passwords 0 to 299. Number 300 is the
        // current one and has to stay, so it is not in the list.
        QList<QByteArray> old{sample};
        for (int i = 0; i < 300; ++i)
            old.append(password(i).toUtf8());
        EXPECT_FALSE(vaultHolds(vault, old));
        EXPECT_EQ(vault.scalar(QStringLiteral("SELECT value FROM fields WHERE id = ?"), {field}), current);
        EXPECT_LE(size, freshSize + freshSize / 10) << "fresh vault: " << freshSize;
        // Without a remote nothing needs the queue, and after a last sync the remote has it all.
        // In the case left out, the remote still lacks the later changes, so the queue may hold
        // something.
        if (sync != BeforeTheChanges) {
            EXPECT_EQ(vault.scalar(QStringLiteral("SELECT count(*) FROM sync_changesets")),
                      QStringLiteral("0"));
        }
    }
}

// A vault of before kept every change; opening it drops what no known remote needs and every
// version a later one replaced.
TEST_F(SyncFaultsTest, AnUpgradedVaultDropsTheQueueItKeptBefore)
{
    for (const bool remoteKnown : {false, true}) {
        SCOPED_TRACE(remoteKnown);
        SyncVault vault(key);
        if (remoteKnown) {
            // A saved remote is what makes the queue worth keeping: it may still need changes it
            // has not been sent.
            QVSyncRemote remote;
            remote.identifier = QStringLiteral("folder:/elsewhere");
            remote.generation = QByteArrayLiteral("generation");
            vault.engine.saveRemote(remote);
        }
        QVSyncChanges versions;
        // Three versions of the same row, with clocks 1 to 3, are put straight into the queue
        // table, each as a change set of its own. Going through the engine could already merge
        // them.
        for (int i = 0; i < 3; ++i) {
            QVSyncRecord record;
            record.table = QStringLiteral("entries");
            record.key = QStringLiteral("E");
            record.clock = i + 1;
            record.device = QStringLiteral("D");
            record.columns = {{QStringLiteral("id"), QStringLiteral("E")},
                              {QStringLiteral("name"), QStringLiteral("version %1").arg(i)}};
            vault.db().execute(
                QStringLiteral("INSERT INTO sync_changesets (csn, created_at, data) VALUES (?, 'x', ?)"),
                {i + 1, encodeSyncChanges({record})});
        }
        // Without the format marker and the key index the vault looks like one whose queue has not
        // been converted, which makes prepare() below do the work.
        vault.db().execute(QStringLiteral("DELETE FROM sync_local WHERE name = 'queue_format'"));
        vault.db().execute(QStringLiteral("DELETE FROM sync_queue_keys"));

        QVSyncEngine reopened(vault.db());
        reopened.prepare();
        // Of the three change sets one is left if a remote is known, the newest version, and none
        // if there is no remote to send it to.
        EXPECT_EQ(vault.scalar(QStringLiteral("SELECT count(*) FROM sync_changesets")),
                  remoteKnown ? QStringLiteral("1") : QStringLiteral("0"));
        // Encoded change sets hold text as UTF-16, so the second form that vaultHolds() searches
        // for is the one that would find a leftover version here.
        EXPECT_FALSE(vaultHolds(vault, {"version 0", "version 1"}));
        if (remoteKnown) {
            // Asking from 0 on returns the whole queue, so this also shows that the remaining
            // change set can still be decoded and sent.
            const QVSyncChanges queued = reopened.localChangesAfter(0);
            ASSERT_EQ(queued.size(), 1);
            EXPECT_EQ(queued.first().columns.value(QStringLiteral("name")), QStringLiteral("version 2"));
        }
    }
}

} // namespace
