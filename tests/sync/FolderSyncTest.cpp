/*
 * Runs vaults against each other through a shared folder and checks change capture, conflict
 * rules, sealing, locking and the refusal of bad files. The vaults are SyncVault databases, as a
 * rule with one common key; syncThroughFolder() runs one sync of one vault, so the order of these
 * calls is the order in which devices take turns. A change uploaded by one vault reaches another
 * at that vault's next sync, which is why many tests end with one more run of the first. Results
 * are compared through dump() and through the error code of the run.
 */
#include "tests/sync/SyncFixture.h"

#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionApplyDelegate.h"
#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "platform/foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <sys/stat.h>

using namespace rr;
using namespace rr::test;

namespace {

QString shards(const QString& folder)
{
    // Where the sync manager keeps its files below the chosen folder; the tests write locks and
    // altered files there by hand, so the path has to match the manager's.
    return folder + QStringLiteral("/Rurureru/shards");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a random key and an empty folder, removed with folderDir. folder is built from
// folderDir and must stay below it.
class FolderSyncTest : public ::testing::Test {
  protected:
    SecureBytes key = SecureBytes::random(32);
    QTemporaryDir folderDir;
    QString folder = folderDir.path();
};

TEST_F(FolderSyncTest, CaptureRecordsEveryWriterButNotTheApplyAndCascadesDeletions)
{
    SyncVault vault(key);
    // Change sets are kept for a remote that has synced with this vault.
    QVSyncRemote remote;
    remote.identifier = QStringLiteral("folder:/elsewhere");
    remote.generation = QByteArrayLiteral("generation");
    vault.engine.saveRemote(remote);
    const qint64 before = vault.engine.lastLocalCSN();
    const QString category = vault.addCategory(QStringLiteral("Work"));
    const QString entry = vault.addEntry(QStringLiteral("Mail"), category);
    const QString field = vault.addField(entry, QStringLiteral("secret"));
    // A record written again by a statement with a conflict clause of its own is recorded once.
    vault.db().execute(QStringLiteral("UPDATE OR ROLLBACK entries SET name = 'Mail 2' WHERE id = ?"),
                       {entry});
    // Local-only tables are not synced.
    vault.db().execute(
        QStringLiteral("INSERT INTO touch_history (entry_id, touched_at) VALUES (?, '2026-01-01')"), {entry});
    const qint64 csn = vault.engine.recordLocalChanges();
    // However many statements ran, one call of recordLocalChanges() makes one change set.
    EXPECT_EQ(csn, before + 1);
    QVSyncChanges changes = vault.engine.localChangesAfter(before);
    // Category, entry and field: the entry was inserted and then renamed but counts once, and the
    // touch_history row is missing.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(vault.engine.recordLocalChanges(), 0) << "nothing new, no change set";

    // Deleting the category takes its entry and field along; all three become tombstones.
    vault.db().execute(QStringLiteral("DELETE FROM categories WHERE id = ?"), {category});
    ASSERT_GT(vault.engine.recordLocalChanges(), 0);
    changes = vault.engine.localChangesAfter(csn);
    QStringList deleted;
    for (const QVSyncRecord& record : changes)
        if (record.deleted)
            deleted.append(record.key);
    deleted.sort();
    QStringList expected{category, entry, field};
    expected.sort();
    EXPECT_EQ(deleted, expected);

    // Applied changes are not recorded again.
    QVSyncRecord incoming;
    incoming.table = QStringLiteral("categories");
    incoming.key = SyncVault::newId();
    // Far above any clock the vault has given out, yet with room left, so that counting on from it
    // does not overflow.
    incoming.clock = std::numeric_limits<qint64>::max() / 2;
    incoming.device = QStringLiteral("OTHER");
    incoming.columns = {{QStringLiteral("id"), incoming.key},
                        {QStringLiteral("name"), QStringLiteral("Remote")},
                        {QStringLiteral("created_at"), QStringLiteral("2026-01-01 00:00:00")},
                        {QStringLiteral("updated_at"), QStringLiteral("2026-01-01 00:00:00")}};
    Error error;
    ASSERT_TRUE(vault.engine.apply({incoming}, QVSyncEngine::Authority::LastWriter, {}, {}, &error));
    EXPECT_EQ(vault.scalar(QStringLiteral("SELECT name FROM categories WHERE id = ?"), {incoming.key}),
              QStringLiteral("Remote"));
    // Recording it would send the change back out as if it had been made here, and devices could
    // pass it round without end.
    EXPECT_EQ(vault.engine.recordLocalChanges(), 0);
}

// The clock is compared first and the device id, as text, when clocks are equal; whether the
// record is an edit or a deletion plays no part in it.
TEST_F(FolderSyncTest, NewestVersionWinsTombstonesIncludedWithTheDeviceBreakingTies)
{
    SyncVault vault(key);
    const QString id = vault.addCategory(QStringLiteral("Local"));
    vault.engine.recordLocalChanges();
    const qint64 localClock =
        vault.db()
            .getScalar(QStringLiteral("SELECT clock FROM sync_record_state WHERE id = ?"), {id})
            .toLongLong();
    const QString localDevice = vault.engine.deviceId();

    struct Case {
        const char* what;
        qint64 clock;
        QString device;
        bool deleted;
        bool wins;
    };
    // With a local clock of 100, an incoming 99 loses even from "ZZZ" and 110 wins even from
    // "000". At 100 against 100 the device decides: appending "Z" to the local id gives a longer
    // text with the same beginning, which sorts after it.
    const Case cases[] = {
        {"older edit loses", localClock - 1, QStringLiteral("ZZZ"), false, false},
        {"older deletion loses", localClock - 1, QStringLiteral("ZZZ"), true, false},
        {"same clock, smaller device loses", localClock, QStringLiteral("000"), false, false},
        {"same clock, greater device wins", localClock, localDevice + QStringLiteral("Z"), false, true},
        {"newer deletion wins", localClock + 10, QStringLiteral("000"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the local version.
        vault.db().execute(QStringLiteral("DELETE FROM sync_record_state WHERE id = ?"), {id});
        // The case before may have renamed or deleted the row, so it is written afresh under the
        // same id.
        vault.db().execute(
            QStringLiteral("INSERT OR REPLACE INTO categories (id, name, created_at, updated_at) "
                           "VALUES (?, 'Local', 'x', 'x')"),
            {id});
        vault.db().execute(
            QStringLiteral("INSERT OR REPLACE INTO sync_record_state VALUES ('categories', ?, ?, ?, 0)"),
            {id, localClock, localDevice});
        // These writes are local changes too. Recording them clears them from the pending list,
        // and the clock and device are then set back to the values the cases were computed from.
        vault.engine.recordLocalChanges();
        vault.db().execute(QStringLiteral("UPDATE sync_record_state SET clock = ?, device = ? WHERE id = ?"),
                           {localClock, localDevice, id});
        QVSyncRecord record;
        record.table = QStringLiteral("categories");
        record.key = id;
        record.clock = c.clock;
        record.device = c.device;
        record.deleted = c.deleted;
        // A deletion travels without columns; its table, key, clock and device are enough.
        if (!c.deleted)
            record.columns = {{QStringLiteral("id"), id},
                              {QStringLiteral("name"), QStringLiteral("Remote")},
                              {QStringLiteral("created_at"), QStringLiteral("x")},
                              {QStringLiteral("updated_at"), QStringLiteral("x")}};
        Error error;
        ASSERT_TRUE(vault.engine.apply({record}, QVSyncEngine::Authority::LastWriter, {}, {}, &error));
        const QString name = vault.scalar(QStringLiteral("SELECT name FROM categories WHERE id = ?"), {id});
        const QString expected = !c.wins     ? QStringLiteral("Local")
                                 : c.deleted ? QString()
                                             : QStringLiteral("Remote");
        EXPECT_EQ(name, expected);
    }
}

TEST_F(FolderSyncTest, SealedFilesOpenOnlyWithTheirKeyKindGenerationAndName)
{
    const QByteArray generation = QVSyncSeal::newGeneration(7);
    const QByteArray plain(200 * 1024, 'x'); // several chunks
    const QByteArray sealed =
        QVSyncSeal::seal(key, QVSyncSeal::FileKind::Changeset, generation, QStringLiteral("a.db"), plain);
    // The control: with every input right the call returns the plain bytes, and the cases below
    // each differ from it in one input.
    EXPECT_EQ(
        QVSyncSeal::unseal(key, QVSyncSeal::FileKind::Changeset, generation, QStringLiteral("a.db"), sealed),
        plain);
    EXPECT_EQ(sealed.indexOf(QByteArray(64, 'x')), -1) << "nothing readable without the key";

    // Flips a single bit in the middle of the sealed bytes, the smallest change there can be.
    QByteArray altered = sealed;
    altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 1);
    const SecureBytes otherKey = SecureBytes::random(32);
    struct Case {
        const char* what;
        const SecureBytes* key;
        QVSyncSeal::FileKind kind;
        QByteArray generation;
        QString name;
        QByteArray bytes;
    };
    // Truncation and appending matter beside the altered byte: data sealed in chunks could
    // otherwise lose or gain an end while each remaining chunk is still whole.
    const Case cases[] = {
        {"altered byte", &key, QVSyncSeal::FileKind::Changeset, generation, QStringLiteral("a.db"), altered},
        {"truncated", &key, QVSyncSeal::FileKind::Changeset, generation, QStringLiteral("a.db"),
         sealed.left(sealed.size() - 100)},
        {"appended", &key, QVSyncSeal::FileKind::Changeset, generation, QStringLiteral("a.db"), sealed + "x"},
        {"renamed", &key, QVSyncSeal::FileKind::Changeset, generation, QStringLiteral("b.db"), sealed},
        {"other kind", &key, QVSyncSeal::FileKind::Metadata, generation, QStringLiteral("a.db"), sealed},
        {"other generation", &key, QVSyncSeal::FileKind::Changeset, QVSyncSeal::newGeneration(8),
         QStringLiteral("a.db"), sealed},
        {"other key", &otherKey, QVSyncSeal::FileKind::Changeset, generation, QStringLiteral("a.db"), sealed},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(QVSyncSeal::unseal(*c.key, c.kind, c.generation, c.name, c.bytes)) << c.what;
}

TEST_F(FolderSyncTest, TwoVaultsExchangeAddsEditsMovesAttachmentsAndDeletions)
{
    SyncVault a(key);
    SyncVault b(key);
    const QString work = a.addCategory(QStringLiteral("Work"));
    const QString home = a.addCategory(QStringLiteral("Home"));
    const QString entry = a.addEntry(QStringLiteral("Bank"), work);
    a.addField(entry, QStringLiteral("pin 1234"));
    a.addAttachment(entry, QByteArray(300 * 1024, 'a'));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    // The first device's lock is gone, the files are in place, nothing is readable.
    EXPECT_FALSE(QFile::exists(shards(folder) + QStringLiteral("/rurureru.lock")));
    EXPECT_TRUE(QFile::exists(shards(folder) + QStringLiteral("/rurureru-metadata.db")));
    EXPECT_EQ(readAll(shards(folder) + QStringLiteral("/rurureru-changesets-1.db")).indexOf("pin 1234"), -1);

    b.addEntry(QStringLiteral("Only on B"));
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    EXPECT_EQ(a.dump(), b.dump());

    a.db().execute(QStringLiteral("UPDATE entries SET category_id = ?, name = 'Bank 2' WHERE id = ?"),
                   {home, entry});
    b.db().execute(QStringLiteral("DELETE FROM entries WHERE name = 'Only on B'"));
    // A syncs twice because its first run comes before B's deletion is in the folder.
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(b.scalar(QStringLiteral("SELECT category_id FROM entries WHERE id = ?"), {entry}), home);
    EXPECT_EQ(b.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE name = 'Only on B'")),
              QStringLiteral("0"));
    // The attachment came across whole, and the later move and renaming of the entry that holds it
    // left it alone.
    EXPECT_EQ(b.scalar(QStringLiteral("SELECT length(data) FROM attachments")), QString::number(300 * 1024));
}

// Adds, edits, moves, attachments and deletions in random order and random syncs, from a fixed seed.
void convergeRandomly(const SecureBytes& key, const QString& folder, int vaultCount, unsigned seed)
{
    // The standard fixes the sequence of std::mt19937, and the remainders below do without the
    // library's distributions, whose results differ between implementations, so a seed gives the
    // same numbers on each platform.
    std::mt19937 random(seed);
    std::vector<std::unique_ptr<SyncVault>> vaults;
    for (int i = 0; i < vaultCount; ++i)
        vaults.push_back(std::make_unique<SyncVault>(key));
    // After one pass the last vault knows everything, but the first has not seen what later ones
    // uploaded; the second pass closes that gap.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& vault : vaults)
            ASSERT_TRUE(syncThroughFolder(*vault, folder).isNull());
    ASSERT_EQ(vaults[0]->dump(), vaults.back()->dump());

    // Returns the first column of a random row, or an invalid QVariant when there is none, which
    // the edits below test before they change or delete that row.
    const auto pick = [&](SyncVault& vault, const QString& sql) -> QVariant {
        const SQLRows rows = vault.db().rowsFor(sql);
        if (rows.isEmpty())
            return {};
        return rows.at(int(random() % rows.size())).value(0);
    };

    for (int round = 0; round < 300; ++round) {
        SyncVault& vault = *vaults[random() % vaults.size()];
        const int edits = int(random() % 4);
        for (int i = 0; i < edits; ++i) {
            const QVariant entry = pick(vault, QStringLiteral("SELECT id FROM entries ORDER BY id"));
            const QVariant category = pick(vault, QStringLiteral("SELECT id FROM categories ORDER BY id"));
            // For example "r12.0": unique in the run, so the comparison at the end can tell one
            // write from another.
            const QString tag = QStringLiteral("r%1.%2").arg(round).arg(i);
            // The numbers are weights: two of ten make an entry with a field, while a category is
            // deleted in one of three draws of the last case, about one edit in thirty. Category
            // deletions take their entries along, so frequent ones would empty the vaults.
            switch (random() % 10) {
            case 0:
                vault.addCategory(tag);
                break;
            case 1:
            case 2:
                vault.addField(vault.addEntry(tag, category), tag);
                break;
            case 3:
                if (entry.isValid())
                    vault.db().execute(QStringLiteral("UPDATE entries SET name = ? WHERE id = ?"),
                                       {tag, entry});
                break;
            case 4:
                if (entry.isValid() && category.isValid())
                    vault.db().execute(QStringLiteral("UPDATE entries SET category_id = ? WHERE id = ?"),
                                       {category, entry});
                break;
            case 5:
                if (entry.isValid())
                    vault.db().execute(QStringLiteral("DELETE FROM entries WHERE id = ?"), {entry});
                break;
            case 6:
                if (entry.isValid())
                    vault.addField(entry.toString(), tag);
                break;
            case 7:
                if (entry.isValid())
                    vault.addAttachment(entry.toString(), tag.toUtf8().repeated(50));
                break;
            case 8: {
                const QVariant field = pick(vault, QStringLiteral("SELECT id FROM fields ORDER BY id"));
                if (field.isValid())
                    vault.db().execute(QStringLiteral("UPDATE fields SET value = ? WHERE id = ?"),
                                       {tag, field});
                break;
            }
            default:
                if (category.isValid() && random() % 3 == 0)
                    vault.db().execute(QStringLiteral("DELETE FROM categories WHERE id = ?"), {category});
                break;
            }
        }
        // About half of the rounds end without a sync, so changes pile up on several devices at
        // once and conflicts arise.
        if (random() % 2 == 0) {
            const Error error = syncThroughFolder(vault, folder);
            ASSERT_TRUE(error.isNull()) << round << ": " << error.localizedDescription().toStdString();
        }
    }
    // Syncing on until nothing moves: deletions an apply took along go out in the next round.
    for (int pass = 0; pass < 8; ++pass) {
        for (auto& vault : vaults)
            ASSERT_TRUE(syncThroughFolder(*vault, folder).isNull());
        // Pass 0 cannot count as quiet: the vaults that synced early have not seen what the later
        // ones uploaded in it.
        bool quiet = pass >= 1;
        // Equal dumps are not enough. Rows in sync_dirty are changes still waiting to be sent, and
        // a deletion that cascaded during an apply can leave such rows although the dumps agree.
        for (auto& vault : vaults)
            quiet = quiet && vault->dump() == vaults[0]->dump() &&
                    vault->scalar(QStringLiteral("SELECT count(*) FROM sync_dirty")) == QStringLiteral("0");
        if (quiet)
            break;
    }
    const QStringList end = vaults[0]->dump();
    for (auto& vault : vaults)
        EXPECT_EQ(vault->dump(), end);

    // Every version any device sent is in the folder: per record the newest must be there,
    // unless its parent's deletion won, and every newest deletion must be gone.
    QMap<QPair<QString, QString>, QVSyncRecord> newest;
    // From here on the folder's files are the witness: the expected state is worked out from the
    // uploaded versions, independent of how the vaults applied them. Equal dumps alone would also
    // come from vaults that had all lost the same change.
    const QString dir = folder + QStringLiteral("/Rurureru/shards/");
    const QByteArray sealedMeta = readAll(dir + QStringLiteral("rurureru-metadata.db"));
    // The generation can be read without the key and is needed to unseal the file it stands in.
    const QByteArray generation = *QVSyncSeal::sealedGeneration(sealedMeta);
    const std::optional<QVSyncMetadata> metadata = QVSyncMetadata::decode(*QVSyncSeal::unseal(
        key, QVSyncSeal::FileKind::Metadata, generation, QStringLiteral("rurureru-metadata.db"), sealedMeta));
    ASSERT_TRUE(metadata);
    for (const QVSyncMetadata::Changeset& changeset : metadata->changesets) {
        const std::optional<QByteArray> plain =
            QVSyncSeal::unseal(key, QVSyncSeal::FileKind::Changeset, generation, changeset.fileName,
                               readAll(dir + changeset.fileName));
        ASSERT_TRUE(plain);
        const QVSyncChanges changes = decodeSyncChanges(*plain).value_or(QVSyncChanges());
        for (const QVSyncRecord& record : changes) {
            const auto recordKey = qMakePair(record.table, record.key);
            if (!newest.contains(recordKey) ||
                record.isNewerThan(newest[recordKey].clock, newest[recordKey].device))
                newest[recordKey] = record;
        }
    }
    int checked = 0;
    SyncVault& first = *vaults[0];
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        const QVSyncRecord& record = it.value();
        const bool present =
            first.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id = ?").arg(record.table),
                         {record.key}) == "1";
        if (record.deleted) {
            EXPECT_FALSE(present) << record.table.toStdString();
            continue;
        }
        // Entries hang on categories, fields and attachments on entries. Categories have no
        // parent; they also get "entries" here, but parentGone leaves them out by table name.
        const QString parent = record.table == QLatin1String("entries") ? QStringLiteral("categories")
                                                                        : QStringLiteral("entries");
        const QString parentKey =
            record.columns
                .value(record.table == QLatin1String("entries") ? QStringLiteral("category_id")
                                                                : QStringLiteral("entry_id"))
                .toString();
        // An entry without a category has an empty parentKey and cannot have lost its parent.
        const bool parentGone =
            record.table != QLatin1String("categories") && !parentKey.isEmpty() &&
            first.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id = ?").arg(parent), {parentKey}) ==
                "0";
        // Even the newest edit of a child does not bring it back while its parent is deleted.
        if (parentGone) {
            EXPECT_FALSE(present);
            continue;
        }
        ASSERT_TRUE(present) << record.table.toStdString() << " " << record.key.toStdString();
        const QString column =
            record.table == QLatin1String("fields") ? QStringLiteral("value") : QStringLiteral("name");
        EXPECT_EQ(first.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(column, record.table),
                               {record.key}),
                  record.columns.value(column).toString());
        ++checked;
    }
    // Guards against a run in which most records took one of the early exits and hardly a value
    // was compared.
    EXPECT_GT(checked, 100);
}

// Adds up the sizes announced and counts the finished change sets. It calls completion() at once,
// which gives the apply leave to go on.
class CountingApplyDelegate : public QVSessionApplyDelegate {
  public:
    void willApplyChangesetsOfSize(quint64 bytes, std::function<void()> completion) override
    {
        announced += bytes;
        completion();
    }
    void finishedApplyingChangeset() override { ++finished; }
    quint64 announced = 0;
    int finished = 0;
};

TEST_F(FolderSyncTest, LargeChangeSetsAreAnnouncedAndACancelledApplyChangesNothing)
{
    SyncVault a(key);
    SyncVault b(key);
    a.addAttachment(a.addEntry(QStringLiteral("big")), QByteArray(2 * 1024 * 1024, 'b'));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    // Stands above manager, which is given its address, so it is destroyed after it.
    CountingApplyDelegate announced;
    QVLocalFolderSyncManager manager;
    manager.setDbManager(&b.db());
    manager.setLocalFolderURL(QUrl::fromLocalFile(folder));
    manager.setApplyDelegate(&announced);
    manager.startOperation();
    ASSERT_TRUE(manager.lastRunError().isNull());
    // Strictly more than the attachment's 2097152 bytes, since the change set also carries the
    // entry and the record's other columns.
    EXPECT_GT(announced.announced, 2u * 1024 * 1024);
    EXPECT_EQ(announced.finished, 1);
    EXPECT_TRUE(manager.pulledChanges());

    const QStringList before = b.dump();
    std::stop_source cancel;
    cancel.request_stop();
    Error error;
    EXPECT_FALSE(b.engine.apply(a.engine.snapshot(true), QVSyncEngine::Authority::Remote, cancel.get_token(),
                                {}, &error, true));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Sync cancelled"));
    EXPECT_EQ(b.dump(), before);

    // While changes are applied, bulk database work is told to wait.
    bool blocked = false;
    // The callback runs in the middle of the apply and notes what the session says at that moment;
    // once the call has returned, the block must be lifted again.
    ASSERT_TRUE(b.engine.apply(
        a.engine.snapshot(false), QVSyncEngine::Authority::LastWriter, {},
        [&] { blocked = QVSession::sharedSession().shouldBlockDatabaseOperations(); }, &error));
    EXPECT_TRUE(blocked);
    EXPECT_FALSE(QVSession::sharedSession().shouldBlockDatabaseOperations());
}

TEST_F(FolderSyncTest, RandomSyncsOfTwoAndThreeVaultsConvergeWithoutLosingAChange)
{
    {
        // A block of its own ends the trace message and gives the two vaults a separate folder, so
        // the second run starts from an empty one.
        SCOPED_TRACE("two vaults");
        QTemporaryDir other;
        convergeRandomly(key, other.path(), 2, 4711);
    }
    SCOPED_TRACE("three vaults");
    convergeRandomly(key, folder, 3, 20261227);
}

// A child dropped because its parent was deleted must be dropped everywhere, also when another
// device then brings the parent back with a later edit.
TEST_F(FolderSyncTest, ChildrenDroppedWithTheirParentStayDroppedWhenTheParentComesBack)
{
    SyncVault a(key);
    SyncVault b(key);
    SyncVault c(key);
    const QString entry = a.addEntry(QStringLiteral("shared"));
    for (SyncVault* vault : {&a, &b, &c})
        ASSERT_TRUE(syncThroughFolder(*vault, folder).isNull());
    // B's field reaches C but not A, since A does not sync again until it has deleted the entry.
    b.addField(entry, QStringLiteral("added on B"));
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(c, folder).isNull());

    a.db().execute(QStringLiteral("DELETE FROM entries WHERE id = ?"), {entry});
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull()); // takes B's field in and drops it at once
    // C has not heard of the deletion, and its edit is later by clock, so the entry must win over
    // the tombstone and come back.
    c.db().execute(QStringLiteral("UPDATE entries SET name = 'edited on C' WHERE id = ?"), {entry});
    for (int pass = 0; pass < 2; ++pass)
        for (SyncVault* vault : {&c, &a, &b})
            ASSERT_TRUE(syncThroughFolder(*vault, folder).isNull());
    // C still held the field when A had already dropped it, so equal dumps mean the devices agree
    // about the field too and not just about the entry.
    EXPECT_EQ(a.dump(), c.dump());
    EXPECT_EQ(b.dump(), c.dump());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT name FROM entries WHERE id = ?"), {entry}),
              QStringLiteral("edited on C"));
}

TEST_F(FolderSyncTest, LockRulesAndTheLockIsGoneAfterEveryEnd)
{
    SyncVault a(key);
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    const QString lock = shards(folder) + QStringLiteral("/rurureru.lock");

    ASSERT_TRUE(AtomicFile::write(lock, "Blarg123"));
    // The limit itself still counts as young: at 120 seconds the lock is respected, at 121 it is
    // stale. Both give code 24, and the text tells them apart.
    setAge(lock, 120);
    Error error = syncThroughFolder(a, folder);
    EXPECT_EQ(error.code(), 24);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Sync lock in use"));
    EXPECT_TRUE(QFile::exists(lock)) << "another device's young lock stays";

    setAge(lock, 121);
    error = syncThroughFolder(a, folder);
    EXPECT_EQ(error.code(), 24);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Sync lock found that's older than two minutes"));
    // The run that finds a stale lock removes it but still ends with the error; the work is left
    // to the next run.
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_TRUE(syncThroughFolder(a, folder).isNull()) << "the next run proceeds";

    // A run that fails after taking the lock lets it go.
    SyncVault stranger(SecureBytes::random(32));
    error = syncThroughFolder(stranger, folder);
    // The stranger's key does not fit the folder's metadata, which is read with the lock already
    // held; code 13 is what such a failure gives.
    EXPECT_EQ(error.code(), 13);
    EXPECT_FALSE(QFile::exists(lock));
}

// A uploads change sets 1 to 3 while B stops after the first, so in each case B has reason to read
// the metadata and both later sets. Each refusal must leave B's dump as it was and no lock in the
// folder.
TEST_F(FolderSyncTest, AlteredRenamedReplayedOrForeignFilesAreRefusedAndChangeNothing)
{
    SyncVault a(key);
    SyncVault b(key);
    a.addEntry(QStringLiteral("one"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    const QString dir = shards(folder);
    const QString meta = dir + QStringLiteral("/rurureru-metadata.db");
    const QByteArray oldMeta = readAll(meta);
    a.addEntry(QStringLiteral("two"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    a.addEntry(QStringLiteral("three"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    const QByteArray goodMeta = readAll(meta);
    const QByteArray second = readAll(dir + QStringLiteral("/rurureru-changesets-2.db"));
    const QByteArray third = readAll(dir + QStringLiteral("/rurureru-changesets-3.db"));
    const QStringList before = b.dump();

    // A metadata file listing a path outside the folder, sealed with the right key.
    QVSyncMetadata escaping;
    // Takes the real generation and a fitting key check, so the file is genuine in every respect
    // but the path it names.
    escaping.generation = *QVSyncSeal::sealedGeneration(goodMeta);
    escaping.keyCheck = QVSyncSeal::keyCheck(key, escaping.generation);
    escaping.changesets.append({9, QStringLiteral("../../x.db"), QStringLiteral("X"), 1, {}});
    const QByteArray escapingMeta =
        QVSyncSeal::seal(key, QVSyncSeal::FileKind::Metadata, escaping.generation,
                         QStringLiteral("rurureru-metadata.db"), escaping.encode());
    // Another vault's folder: its metadata is sealed with another key.
    QTemporaryDir foreignDir;
    SyncVault foreign(SecureBytes::random(32));
    ASSERT_TRUE(syncThroughFolder(foreign, foreignDir.path()).isNull());
    const QByteArray foreignMeta =
        readAll(shards(foreignDir.path()) + QStringLiteral("/rurureru-metadata.db"));
    QByteArray flipped = goodMeta;
    flipped[flipped.size() - 5] = char(flipped[flipped.size() - 5] ^ 0x40);

    // Code 13 stands for metadata that is refused, 18 for a change set.
    struct Case {
        const char* what;
        QByteArray metadata;
        QByteArray second;
        QByteArray third;
        int code;
    };
    // The swapped files are intact and sealed with the right key; what gives them away is the file
    // name, which the seal covers.
    const Case cases[] = {
        {"altered metadata", flipped, second, third, 13},
        {"foreign metadata", foreignMeta, second, third, 13},
        {"metadata naming a path outside", escapingMeta, second, third, 13},
        {"change set files swapped", goodMeta, third, second, 18},
        {"change set altered", goodMeta, second, second.left(second.size() - 1) + "!", 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(AtomicFile::write(meta, c.metadata));
        ASSERT_TRUE(AtomicFile::write(dir + QStringLiteral("/rurureru-changesets-2.db"), c.second));
        ASSERT_TRUE(AtomicFile::write(dir + QStringLiteral("/rurureru-changesets-3.db"), c.third));
        const Error error = syncThroughFolder(b, folder);
        EXPECT_EQ(error.code(), c.code);
        // In the last case change set 2 is intact and set 3 is not, so B must not have kept the
        // first half of the pull.
        EXPECT_EQ(b.dump(), before);
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/rurureru.lock")));
    }
    const Error foreignError = [&] {
        AtomicFile::write(meta, foreignMeta);
        return syncThroughFolder(b, folder);
    }();
    EXPECT_EQ(foreignError.localizedDescription(), QStringLiteral("Failed to open remote metadata file"));
    EXPECT_EQ(
        foreignError.localizedFailureReason(),
        QStringLiteral("Your local Sync Key may not match the Sync Key used to create the metadata file"));

    // With the real files back, the sync goes through.
    ASSERT_TRUE(AtomicFile::write(meta, goodMeta));
    ASSERT_TRUE(AtomicFile::write(dir + QStringLiteral("/rurureru-changesets-2.db"), second));
    ASSERT_TRUE(AtomicFile::write(dir + QStringLiteral("/rurureru-changesets-3.db"), third));
    // Refusals must not leave B in a state that blocks it; the same vault catches up as soon as
    // the files are right.
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
    EXPECT_EQ(a.dump(), b.dump());

    // Metadata older than what this device has seen is a replay.
    ASSERT_TRUE(AtomicFile::write(meta, oldMeta));
    // The old metadata is correctly sealed and lists the first change set alone, so what gives it
    // away is that B has already seen more.
    const QStringList synced = b.dump();
    EXPECT_EQ(syncThroughFolder(b, folder).code(), 13);
    EXPECT_EQ(b.dump(), synced);
}

TEST_F(FolderSyncTest, OverwriteMakesOtherDevicesChooseRestoreOrMergeAndKeepsTheirChanges)
{
    SyncVault a(key);
    SyncVault b(key);
    a.addEntry(QStringLiteral("shared"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());

    a.addEntry(QStringLiteral("from A"));
    const QByteArray oldGeneration = readAll(shards(folder) + QStringLiteral("/rurureru-metadata.db"));
    ASSERT_TRUE(syncThroughFolder(a, folder, QVSyncOperationOverwrite).isNull());
    const QString pending = b.addEntry(QStringLiteral("pending on B"));
    const Error refused = syncThroughFolder(b, folder);
    // The refusal comes before anything is taken in: "from A" is still missing on B, and B's own
    // entry stays for the merge to send.
    EXPECT_EQ(refused.code(), 25);
    EXPECT_TRUE(refused.localizedFailureReason().contains(QStringLiteral("Restore or Merge")));
    EXPECT_EQ(b.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE name = 'from A'")),
              QStringLiteral("0"));

    // Merge: B's pending entry goes up, A's comes down.
    ASSERT_TRUE(syncThroughFolder(b, folder, QVSyncOperationMerge).isNull());
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(a.scalar(QStringLiteral("SELECT name FROM entries WHERE id = ?"), {pending}),
              QStringLiteral("pending on B"));

    // The metadata of the generation before the overwrite, put back, is a replay.
    const QString meta = shards(folder) + QStringLiteral("/rurureru-metadata.db");
    const QByteArray current = readAll(meta);
    ASSERT_TRUE(AtomicFile::write(meta, oldGeneration));
    const QStringList synced = a.dump();
    // A has known the newer generation since its overwrite, so a well-sealed older one is refused.
    EXPECT_EQ(syncThroughFolder(a, folder).code(), 13);
    EXPECT_EQ(a.dump(), synced);
    ASSERT_TRUE(AtomicFile::write(meta, current));

    // Restore: B's own unsent edit is replaced by the folder's data, and nothing is uploaded.
    b.db().execute(QStringLiteral("UPDATE entries SET name = 'local only' WHERE id = ?"), {pending});
    // An upload would add a change set file, so the same list of names before and after shows that
    // B sent nothing.
    const QStringList folderFiles = QDir(shards(folder)).entryList(QDir::Files);
    ASSERT_TRUE(syncThroughFolder(b, folder, QVSyncOperationRestore).isNull());
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(QDir(shards(folder)).entryList(QDir::Files), folderFiles);
}

TEST_F(FolderSyncTest, MergeAuthorityDecidesRecordsChangedOnBothSides)
{
    for (const int authority : {QVConflictAuthorityLocal, QVConflictAuthorityRemote}) {
        SCOPED_TRACE(authority);
        // A folder for each authority, as the second round must not find the files of the first.
        QTemporaryDir dir;
        SyncVault a(key);
        SyncVault b(key);
        const QString entry = a.addEntry(QStringLiteral("base"));
        ASSERT_TRUE(syncThroughFolder(a, dir.path()).isNull());
        ASSERT_TRUE(syncThroughFolder(b, dir.path()).isNull());
        b.db().execute(QStringLiteral("UPDATE entries SET name = 'B' WHERE id = ?"), {entry});
        // Records B's edit before A makes its own, so B's version carries the older clock. With
        // newest-wins A would prevail in both rounds; "B" can win only because the authority says
        // so.
        b.engine.recordLocalChanges();
        a.db().execute(QStringLiteral("UPDATE entries SET name = 'A' WHERE id = ?"), {entry}); // newer
        ASSERT_TRUE(syncThroughFolder(a, dir.path()).isNull());
        ASSERT_TRUE(syncThroughFolder(b, dir.path(), QVSyncOperationMerge, authority).isNull());
        ASSERT_TRUE(syncThroughFolder(a, dir.path()).isNull());
        // The authority is seen from B, the device that merges: local means B's version, remote
        // the one in the folder.
        const QString expected =
            authority == QVConflictAuthorityLocal ? QStringLiteral("B") : QStringLiteral("A");
        EXPECT_EQ(a.scalar(QStringLiteral("SELECT name FROM entries WHERE id = ?"), {entry}), expected);
        EXPECT_EQ(a.dump(), b.dump());
    }
}

TEST_F(FolderSyncTest, FolderEdgeCases)
{
    SyncVault a(key);
    // A plain file where the folders should be.
    QDir().mkpath(folder + QStringLiteral("/Rurureru"));
    ASSERT_TRUE(AtomicFile::write(shards(folder), "not a folder"));
    EXPECT_FALSE(syncThroughFolder(a, folder).isNull());
    QFile::remove(shards(folder));

    // Restore from an empty folder refuses instead of uploading.
    const Error nothing = syncThroughFolder(a, folder, QVSyncOperationRestore);
    EXPECT_EQ(nothing.code(), QVSessionSyncManager::ErrorNothingToRestore);
    // Without metadata there is no remote data, and writing a first file here would turn a restore
    // into an upload.
    EXPECT_FALSE(QFile::exists(shards(folder) + QStringLiteral("/rurureru-metadata.db")));

    // Numbering goes on from the highest change set, and a replaced file leaves no ".temp".
    a.addEntry(QStringLiteral("x"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    a.addEntry(QStringLiteral("y"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    // entryList() sorts by name, and the whole list is compared, so a leftover lock or an extra
    // change set would fail as well.
    EXPECT_EQ(
        QDir(shards(folder)).entryList(QDir::Files),
        (QStringList{QStringLiteral("rurureru-changesets-1.db"), QStringLiteral("rurureru-changesets-2.db"),
                     QStringLiteral("rurureru-metadata.db")}));
}

} // namespace
