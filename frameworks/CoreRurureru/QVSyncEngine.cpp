/*
 * Tracks edits to the synced tables, hands them out for remotes and merges what remotes send. SQL
 * triggers mark edited rows; recording turns the marks into records with a clock and, when a
 * remote needs them, a numbered change set in the queue. Sending reads the queue after a remote's
 * position or takes a full snapshot. Applying compares each incoming record with the stored clock
 * and device of the local one. The bookkeeping sits in the same database as the data, so both
 * commit together, and the tables must be prepared before it is read.
 */
#include "frameworks/CoreRurureru/QVSyncEngine.h"

#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

namespace rr {

namespace {

// 2: the queue holds only what a known remote still needs, each record's last version once.
constexpr int kQueueFormat = 2;
const QString kQueueFormatName = QStringLiteral("queue_format");
// While this value is 1, change sets are queued even without a known remote and none are pruned.
const QString kQueueHeldName = QStringLiteral("queue_held");
// A remote is known once an exchange with it has completed.
const QString kKnownRemotes = QStringLiteral("FROM sync_remotes WHERE length(generation) > 0");
// The triggers look for the row, not its value. As long as it exists, edits leave no mark.
const QString kApplyingFlag = QStringLiteral("applying");
const QString kErrorDomain = QStringLiteral("QVSyncEngineErrorDomain");

// sync_dirty holds marks not yet recorded. sync_record_state keeps the current version of a
// record, and outlives the row as a tombstone with deleted set. sync_queue_keys tells which queued
// change set carries a record, so that a newer version can find and remove the older one.
const char* const kEngineTables = R"SQL(
CREATE TABLE IF NOT EXISTS sync_local (name TEXT PRIMARY KEY NOT NULL, value);
CREATE TABLE IF NOT EXISTS sync_dirty (tbl TEXT NOT NULL, id TEXT NOT NULL, PRIMARY KEY (tbl, id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sync_record_state (
    tbl TEXT NOT NULL, id TEXT NOT NULL, clock INTEGER NOT NULL, device TEXT NOT NULL,
    deleted INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (tbl, id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sync_changesets (csn INTEGER PRIMARY KEY, created_at TEXT NOT NULL, data BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS sync_queue_keys (tbl TEXT NOT NULL, id TEXT NOT NULL, csn INTEGER NOT NULL,
    PRIMARY KEY (tbl, id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS sync_remotes (
    identifier TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL DEFAULT '', service_type INTEGER NOT NULL DEFAULT 0,
    local_csn_seen INTEGER NOT NULL DEFAULT 0, remote_csn_applied INTEGER NOT NULL DEFAULT 0,
    generation BLOB, updated_at TEXT);
)SQL";

// Doubling the inner quotes keeps a name one identifier: a"b becomes "a""b".
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// An update marks both the new and the old id. If a row's id changes from A to B, recording then
// finds B as a live row and A without one, and so sends A as a deletion. The WHERE NOT EXISTS part
// keeps a second edit of a marked row from breaking the primary key.
QString captureTriggers(const QString& table)
{
    const QString unlessApplying =
        QStringLiteral("WHEN NOT EXISTS (SELECT 1 FROM sync_local WHERE name = '%1')").arg(kApplyingFlag);
    // No conflict clause: the writing statement's own (OR REPLACE, OR ROLLBACK...) would override it.
    const QString record = QStringLiteral("INSERT INTO sync_dirty (tbl, id) SELECT '%1', %2 WHERE NOT EXISTS "
                                          "(SELECT 1 FROM sync_dirty WHERE tbl = '%1' AND id = %2);");
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS sync_capture_%1_insert AFTER INSERT ON %1 %2 BEGIN %3 END;"
               "CREATE TRIGGER IF NOT EXISTS sync_capture_%1_update AFTER UPDATE ON %1 %2 BEGIN %3 %4 END;"
               "CREATE TRIGGER IF NOT EXISTS sync_capture_%1_delete AFTER DELETE ON %1 %2 BEGIN %5 END;")
        .arg(table, unlessApplying, record.arg(table, QStringLiteral("NEW.id")),
             record.arg(table, QStringLiteral("OLD.id")), record.arg(table, QStringLiteral("OLD.id")));
}

// remote() parses this same format and takes it as UTC, so the two must change together.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// The order carries meaning: parents come before the tables that refer to them. apply() sorts by
// it and clearSyncedRecords() walks it backwards. prepare() also relies on attachments being last.
const QStringList& QVSyncEngine::syncedTables()
{
    static const QStringList tables{QStringLiteral("categories"), QStringLiteral("types"),
                                    QStringLiteral("entries"), QStringLiteral("fields"),
                                    QStringLiteral("attachments")};
    return tables;
}

QVSyncEngine::QVSyncEngine(VeilDBManager& manager) : m_manager(manager) {}

// Cheap to repeat, which is why other methods call it first. The steps inside must use helpers
// that don't call prepare() themselves, because m_prepared is still false at that point and the
// call would come round again.
void QVSyncEngine::prepare()
{
    m_manager.inQueue([this] {
        // The flag alone is not enough, as SQLite drops triggers together with their table. The
        // trigger looked for is the last one the script creates, so finding it stands for the
        // whole set.
        if (m_prepared && m_manager
                                  .getScalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                                            "'sync_capture_attachments_delete'"))
                                  .toInt() == 1)
            return;
        DatabaseTransaction transaction(m_manager);
        QString script = QString::fromUtf8(kEngineTables);
        for (const QString& table : syncedTables())
            script += captureTriggers(table);
        // Has to run before the format is read, since sync_local may not exist until now. IF NOT
        // EXISTS leaves tables and triggers already there as they are.
        m_manager.executeScript(script);
        if (localValue(kQueueFormatName).toInt() < kQueueFormat) {
            // Vaults of before kept every version of every change, old secrets included.
            dropUnneededChangesets();
            compactQueue();
            setLocalValue(kQueueFormatName, kQueueFormat);
        }
        transaction.commit();
        // Set only after the commit, so a script that throws leaves the engine unprepared and the
        // next call tries again.
        m_prepared = true;
    });
}

QVariant QVSyncEngine::localValue(const QString& name)
{
    return m_manager.getScalar(QStringLiteral("SELECT value FROM sync_local WHERE name = ?"), {name});
}

// Inserts the name or replaces its value, so a name has one row at most.
void QVSyncEngine::setLocalValue(const QString& name, const QVariant& value)
{
    m_manager.execute(QStringLiteral("INSERT INTO sync_local (name, value) VALUES (?, ?) "
                                     "ON CONFLICT (name) DO UPDATE SET value = excluded.value"),
                      {name, value});
}

// A stored key of any other length counts as no key.
bool QVSyncEngine::hasSyncKey()
{
    return syncKey().size() == QVSyncSeal::kSyncKeyBytes;
}

SecureBytes QVSyncEngine::syncKey()
{
    prepare();
    QByteArray bytes = localValue(QStringLiteral("sync_key")).toByteArray();
    return SecureBytes::takeFrom(bytes);
}

void QVSyncEngine::setSyncKey(const SecureBytes& key)
{
    prepare();
    m_manager.inQueue([&] {
        DatabaseTransaction transaction(m_manager);
        const SecureBytes old = syncKey();
        // Setting the same key again keeps the remotes and their positions. With a different key
        // they go in the same transaction as the new key is stored, so remotes of the old key are
        // never left beside the new one.
        if (!old.equals(key))
            forgetRemotesAndChangesets();
        setLocalValue(QStringLiteral("sync_key"),
                      QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size())));
        transaction.commit();
    });
}

// The clock, the device id, the record states and the marks of unrecorded edits stay, so versions
// remain comparable when a new key is set later.
void QVSyncEngine::deleteSyncKeyChangesetRemotesAndChangesetDb()
{
    prepare();
    m_manager.inQueue([&] {
        DatabaseTransaction transaction(m_manager);
        forgetRemotesAndChangesets();
        m_manager.execute(QStringLiteral("DELETE FROM sync_local WHERE name = 'sync_key'"));
        transaction.commit();
    });
}

// Change sets are kept only for remotes of the current key; a remote of another key never gets
// them. The change-set numbers go on from where they were.
void QVSyncEngine::forgetRemotesAndChangesets()
{
    m_manager.execute(QStringLiteral("DELETE FROM sync_remotes"));
    m_manager.execute(QStringLiteral("DELETE FROM sync_queue_keys"));
    m_manager.execute(QStringLiteral("DELETE FROM sync_changesets"));
}

SecureBytes QVSyncEngine::generateSyncKey()
{
    SecureBytes key = SecureBytes::random(QVSyncSeal::kSyncKeyBytes);
    setSyncKey(key);
    return key;
}

// Created at the first call and stored from then on. It decides between two versions with equal
// clocks, so records stamped earlier rely on it staying the same.
QString QVSyncEngine::deviceId()
{
    prepare();
    QString id;
    m_manager.inQueue([&] {
        id = localValue(QStringLiteral("device_id")).toString();
        if (id.isEmpty()) {
            id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            setLocalValue(QStringLiteral("device_id"), id);
        }
    });
    return id;
}

// Milliseconds sit above 16 low bits that leave room for counting. At 1000 ms the value is
// 65536000; if that was already given out, the next is 65536001. When the system clock goes back,
// last + 1 wins and the order still rises.
qint64 QVSyncEngine::nextClock()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch() << 16;
    const qint64 last = localValue(QStringLiteral("clock")).toLongLong();
    const qint64 clock = std::max(now, last + 1);
    setLocalValue(QStringLiteral("clock"), clock);
    return clock;
}

// Only ever raises the stored clock. A local edit made after applying a remote's records then gets
// a higher clock, even if that device's time runs ahead.
void QVSyncEngine::observeClock(qint64 clock)
{
    if (clock > localValue(QStringLiteral("clock")).toLongLong())
        setLocalValue(QStringLiteral("clock"), clock);
}

// Asks the live schema, so a column added to a table is picked up without a change here.
QStringList QVSyncEngine::columnsOf(const QString& table)
{
    QStringList columns;
    for (const SQLRow& row :
         m_manager.rowsFor(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
        columns.append(row.value(0).toString());
    return columns;
}

qint64 QVSyncEngine::lastLocalCSN()
{
    prepare();
    return localValue(QStringLiteral("local_csn")).toLongLong();
}

// Turns the marked rows into records under one clock. Returns the new change-set number, or 0 when
// nothing was recorded. A number above 0 does not mean that the set was queued.
qint64 QVSyncEngine::recordLocalChanges()
{
    prepare();
    qint64 csn = 0;
    m_manager.inQueue([&] {
        const SQLRows dirty = m_manager.rowsFor(QStringLiteral("SELECT tbl, id FROM sync_dirty"));
        if (dirty.isEmpty())
            return;
        DatabaseTransaction transaction(m_manager);
        const QString device = deviceId();
        const qint64 clock = nextClock();
        QHash<QString, QStringList> columns;
        QVSyncChanges changes;
        for (const SQLRow& row : dirty) {
            QVSyncRecord record;
            record.table = row.value(0).toString();
            record.key = row.value(1).toString();
            // A mark for a table outside the synced list makes no record, and the DELETE below
            // clears it with the others.
            if (!syncedTables().contains(record.table))
                continue;
            record.clock = clock;
            record.device = device;
            // The columns are looked up once per table and kept for the rest of the loop.
            QStringList& names = columns[record.table];
            if (names.isEmpty())
                names = columnsOf(record.table);
            QStringList selected;
            for (const QString& name : names)
                selected.append(quoted(name));
            const SQLRows values = m_manager.rowsFor(
                QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(selected.join(u','), record.table),
                {record.key});
            // The mark does not say what kind of edit it was. If no row has the id now, the record
            // is a deletion, also for a row inserted and deleted since the last recording.
            record.deleted = values.isEmpty();
            if (!record.deleted)
                for (int i = 0; i < names.size(); ++i)
                    record.columns.insert(names.at(i), values.first().value(i));
            saveRecordState(record);
            changes.append(std::move(record));
        }
        // In the same transaction as the states and the change set: if a later step fails, the
        // marks are still there for the next attempt.
        m_manager.execute(QStringLiteral("DELETE FROM sync_dirty"));
        if (!changes.isEmpty()) {
            csn = localValue(QStringLiteral("local_csn")).toLongLong() + 1;
            // The number advances even when nothing is queued, so each recording has its own and
            // none is used twice.
            setLocalValue(QStringLiteral("local_csn"), csn);
            // A remote met later starts from a snapshot: without a known one nothing is kept.
            if (queueNeeded())
                enqueue(csn, changes);
        }
        transaction.commit();
    });
    return csn;
}

// Counts change sets, not records. The result can be below the difference of the numbers, because
// a set whose records were all replaced later is deleted.
int QVSyncEngine::numberOfChangesetsAfter(qint64 csn)
{
    prepare();
    return m_manager.getScalar(QStringLiteral("SELECT count(*) FROM sync_changesets WHERE csn > ?"), {csn})
        .toInt();
}

// Merges the queued sets above csn, up to and including upTo; a negative upTo means no upper
// limit. If sets 4 and 5 both hold a record, the version of 5 is returned, at the place where 4
// put it.
QVSyncChanges QVSyncEngine::localChangesAfter(qint64 csn, qint64 upTo)
{
    prepare();
    QVSyncChanges merged;
    QHash<QPair<QString, QString>, qsizetype> position;
    m_manager.forEachCursor(
        QStringLiteral("SELECT data FROM sync_changesets WHERE csn > ? AND (? < 0 OR csn <= ?) "
                       "ORDER BY csn"),
        {csn, upTo, upTo}, [&](const SQLCursor& cursor) {
            const std::optional<QVSyncChanges> changes = decodeSyncChanges(cursor.blob(0));
            // Skipping the set would give the caller an incomplete list that looks complete.
            if (!changes)
                throw std::runtime_error("A queued change set of this vault is unreadable");
            for (const QVSyncRecord& record : *changes) {
                const auto key = qMakePair(record.table, record.key);
                const auto found = position.constFind(key);
                if (found == position.cend()) {
                    position.insert(key, merged.size());
                    merged.append(record);
                } else {
                    merged[*found] = record;
                }
            }
        });
    return merged;
}

// Gives the full state: the live rows of the synced tables and the tombstones. With restamp each
// record gets a fresh clock and this device's id, so it beats versions with a lower clock
// elsewhere.
QVSyncChanges QVSyncEngine::snapshot(bool restamp)
{
    prepare();
    // Must come first. Otherwise a row edited just now would go out with its new content under its
    // old clock, or a deleted one would be missing from the tombstones.
    recordLocalChanges();
    QVSyncChanges changes;
    m_manager.inQueue([&] {
        DatabaseTransaction transaction(m_manager);
        const QString device = deviceId();
        const qint64 fresh = nextClock();
        for (const QString& table : syncedTables()) {
            const QStringList names = columnsOf(table);
            QStringList selected;
            for (const QString& name : names)
                selected.append(QStringLiteral("t.") + quoted(name));
            // The left join keeps rows that have no recorded state, such as those written before
            // the triggers existed. The state takes result columns 0 and 1, so the table's own
            // columns start at 2.
            m_manager.forEachCursor(
                QStringLiteral("SELECT s.clock, s.device, %1 FROM %2 t LEFT JOIN sync_record_state s "
                               "ON s.tbl = ? AND s.id = t.id")
                    .arg(selected.join(u','), table),
                {table}, [&](const SQLCursor& cursor) {
                    QVSyncRecord record;
                    record.table = table;
                    for (int i = 0; i < names.size(); ++i)
                        record.columns.insert(names.at(i), cursor.value(i + 2));
                    record.key = record.columns.value(QStringLiteral("id")).toString();
                    // A row without a state has no version to report, so it gets the fresh one.
                    if (restamp || cursor.isNull(0)) {
                        record.clock = fresh;
                        record.device = device;
                    } else {
                        record.clock = cursor.integer(0);
                        record.device = cursor.text(1);
                    }
                    changes.append(std::move(record));
                });
        }
        // Deleted records have no row left in their table; only their state still knows them.
        m_manager.forEachCursor(
            QStringLiteral("SELECT tbl, id, clock, device FROM sync_record_state WHERE deleted = 1"), {},
            [&](const SQLCursor& cursor) {
                QVSyncRecord record;
                record.table = cursor.text(0);
                record.key = cursor.text(1);
                record.clock = restamp ? fresh : cursor.integer(2);
                record.device = restamp ? device : cursor.text(3);
                record.deleted = true;
                changes.append(std::move(record));
            });
        // nextClock() returns a value above the stored clock, so equality picks out the records
        // stamped in this call. Saving their versions lets a later snapshot report the same ones.
        for (const QVSyncRecord& record : changes)
            if (record.clock == fresh)
                saveRecordState(record);
        transaction.commit();
    });
    return changes;
}

// Applies all the changes or none. Authority::Remote lets each incoming record win, LastWriter
// compares versions, and with another authority only records without a local state are taken. On
// failure the result is false and error, if given, holds code 1 for a cancel or 2 for the rest.
bool QVSyncEngine::apply(const QVSyncChanges& changes, Authority authority, std::stop_token cancel,
                         const std::function<void()>& bookkeeping, Error* error, bool replaceAll)
{
    prepare();
    bool applied = false;
    m_manager.inQueue([&] {
        ++s_applying;
        DatabaseTransaction transaction(m_manager);
        try {
            // Edits not yet recorded get their clock first, so that they compete fairly.
            recordLocalChanges();
            // Runs after the recording, so pending edits have already become records. With the
            // states gone, an incoming record finds nothing to lose against.
            if (replaceAll)
                clearSyncedRecords();
            QHash<QString, QStringList> columns;
            QHash<QString, int> order;
            for (int i = 0; i < syncedTables().size(); ++i)
                order.insert(syncedTables().at(i), i);
            // Upserts parents first, then deletions children first.
            QList<const QVSyncRecord*> sorted;
            // Table names are put into the SQL as text further down, so this filter is what limits
            // them to the synced list. Records of other tables are left out silently.
            for (const QVSyncRecord& record : changes)
                if (order.contains(record.table))
                    sorted.append(&record);
            // Keeps references whole on the way. A field upsert, category deletion, entry upsert
            // and field deletion run as entry, field, then field deletion, category deletion. The
            // stable sort leaves records of one table and kind in the order they came.
            std::stable_sort(sorted.begin(), sorted.end(), [&](const QVSyncRecord* a, const QVSyncRecord* b) {
                if (a->deleted != b->deleted)
                    return !a->deleted;
                return a->deleted ? order.value(a->table) > order.value(b->table)
                                  : order.value(a->table) < order.value(b->table);
            });
            qint64 maxClock = 0;
            for (const QVSyncRecord* record : sorted) {
                // Asked before each record. The throw leaves without a commit, so a cancel halfway
                // keeps none of the records.
                if (cancel.stop_requested())
                    throw std::runtime_error("cancelled");
                // Records that lose below count too, so the next local clock lies above everything
                // seen here.
                maxClock = std::max(maxClock, record->clock);
                const SQLRows state = m_manager.rowsFor(
                    QStringLiteral("SELECT clock, device FROM sync_record_state WHERE tbl = ? AND id = ?"),
                    {record->table, record->key});
                // A record without a state wins under any authority. Under LastWriter, a stored
                // clock 100 of device A loses to clock 100 of device B but not to an identical
                // version, so applying the same set twice changes nothing the second time.
                bool wins = state.isEmpty();
                if (authority == Authority::Remote)
                    wins = true;
                else if (!wins && authority == Authority::LastWriter)
                    wins = record->isNewerThan(state.first().value(0).toLongLong(),
                                               state.first().value(1).toString());
                if (!wins)
                    continue;
                // Deleting a row that isn't there does no harm, and the state saved below still
                // keeps the tombstone against older versions.
                if (record->deleted) {
                    m_manager.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(record->table),
                                      {record->key});
                } else {
                    QStringList& known = columns[record->table];
                    if (known.isEmpty())
                        known = columnsOf(record->table);
                    QStringList names;
                    QStringList updates;
                    QVariantList values;
                    // Only columns this vault has: a name from outside never reaches the SQL unchecked.
                    for (auto it = record->columns.cbegin(); it != record->columns.cend(); ++it) {
                        if (!known.contains(it.key()))
                            continue;
                        // Names and values grow together, so each placeholder matches its column.
                        // A column missing from the record keeps its local value when the row
                        // exists.
                        names.append(quoted(it.key()));
                        values.append(it.value());
                        if (it.key() != QLatin1String("id"))
                            updates.append(quoted(it.key()) + QStringLiteral(" = excluded.") +
                                           quoted(it.key()));
                    }
                    // Otherwise the row would be written under one id and its state saved under
                    // another. One such record fails the whole set.
                    if (record->columns.value(QStringLiteral("id")).toString() != record->key)
                        throw std::runtime_error("A change set record does not match its key");
                    // For id and title this gives INSERT ... ("id","title") VALUES (?,?) ON
                    // CONFLICT (id) DO UPDATE SET "title" = excluded."title". Updating in place,
                    // unlike OR REPLACE, does not delete the row first and so leaves its children
                    // alone.
                    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (id) DO ")
                                      .arg(record->table, names.join(u','),
                                           QStringList(names.size(), QStringLiteral("?")).join(u','));
                    // A record with nothing but its id has no column to update, and an empty SET
                    // list would not parse.
                    sql += updates.isEmpty() ? QStringLiteral("NOTHING")
                                             : QStringLiteral("UPDATE SET ") + updates.join(u',');
                    m_manager.execute(sql, values);
                }
                // Stores the incoming clock and device, not local ones, so the record keeps its
                // version as it passes from vault to vault.
                saveRecordState(*record);
                // The record itself arrived from the remote; what its deletion took along (the
                // cascade, the orphans below) stays recorded and goes out as deletions of this
                // device, so that every device drops the same children.
                m_manager.execute(QStringLiteral("DELETE FROM sync_dirty WHERE tbl = ? AND id = ?"),
                                  {record->table, record->key});
            }
            // A child whose parent lost to a deletion goes too, the same way on every device.
            m_manager.executeScript(
                QStringLiteral("DELETE FROM types WHERE mode NOT IN (SELECT id FROM modes);"
                               "DELETE FROM entries WHERE category_id IS NOT NULL AND category_id NOT IN "
                               "(SELECT id FROM categories);"
                               "DELETE FROM fields WHERE entry_id NOT IN (SELECT id FROM entries) OR type_id "
                               "NOT IN (SELECT id FROM types);"
                               "DELETE FROM attachments WHERE entry_id NOT IN (SELECT id FROM entries);"));
            observeClock(maxClock);
            // Runs inside the transaction, so what the caller stores here, such as a remote's
            // position, commits with the records or not at all. An exception from it undoes the
            // apply as well.
            if (bookkeeping)
                bookkeeping();
            transaction.commit();
            applied = true;
        } catch (const std::exception& exception) {
            // The token decides, not the exception, so any failure after a stop request is
            // reported as a cancel.
            const bool cancelled = cancel.stop_requested();
            if (error)
                *error = cancelled ? Error(kErrorDomain, 1, L("Sync cancelled"))
                                   : Error(kErrorDomain, 2, L("Unable to apply sync changes"),
                                           QString::fromUtf8(exception.what()));
        }
        --s_applying;
    });
    return applied;
}

void QVSyncEngine::clearSyncedRecords()
{
    // Replaced, not deleted by this device: nothing of it is recorded.
    setLocalValue(kApplyingFlag, 1);
    // Children before parents, so that no row refers to one already gone.
    QStringList tables = syncedTables();
    std::reverse(tables.begin(), tables.end());
    for (const QString& table : tables)
        m_manager.execute(QStringLiteral("DELETE FROM %1").arg(table));
    m_manager.execute(QStringLiteral("DELETE FROM sync_record_state"));
    m_manager.execute(QStringLiteral("DELETE FROM sync_dirty"));
    // If the flag stayed, the triggers would ignore every later edit. It is set and removed within
    // the transaction of apply(), so a failure in between does not leave it behind.
    m_manager.execute(QStringLiteral("DELETE FROM sync_local WHERE name = ?"), {kApplyingFlag});
}

// One row per record: a newer version overwrites the older, and a record that comes back after a
// deletion clears the deleted mark.
void QVSyncEngine::saveRecordState(const QVSyncRecord& record)
{
    m_manager.execute(
        QStringLiteral("INSERT INTO sync_record_state (tbl, id, clock, device, deleted) "
                       "VALUES (?, ?, ?, ?, ?) ON CONFLICT (tbl, id) DO UPDATE SET "
                       "clock = excluded.clock, device = excluded.device, deleted = excluded.deleted"),
        {record.table, record.key, record.clock, record.device, record.deleted});
}

// An identifier with no row gives a remote with only that field filled in; nothing is stored until
// saveRemote().
QVSyncRemote QVSyncEngine::remote(const QString& identifier)
{
    prepare();
    const SQLRows rows =
        m_manager.rowsFor(QStringLiteral("SELECT identifier, name, service_type, local_csn_seen, "
                                         "remote_csn_applied, generation, updated_at FROM sync_remotes "
                                         "WHERE identifier = ?"),
                          {identifier});
    QVSyncRemote remote;
    remote.identifier = identifier;
    if (rows.isEmpty())
        return remote;
    const SQLRow& row = rows.first();
    remote.name = row.value(1).toString();
    remote.serviceType = row.value(2).toInt();
    remote.localCSNSeen = row.value(3).toLongLong();
    remote.remoteCSNApplied = row.value(4).toLongLong();
    remote.generation = row.value(5).toByteArray();
    remote.updatedAt = QDateTime::fromString(row.value(6).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The text was parsed as local time. This relabels it without moving the digits: 12:00:00
    // becomes 12:00:00 UTC.
    remote.updatedAt.setTimeSpec(Qt::UTC);
    return remote;
}

// Writes every column, so a caller changes a remote by reading it, altering it and saving it
// whole. The time is set to now and remote.updatedAt is not used. Once the generation is not
// empty, the remote counts as known and the queue is kept for it.
void QVSyncEngine::saveRemote(const QVSyncRemote& remote)
{
    prepare();
    m_manager.execute(
        QStringLiteral("INSERT INTO sync_remotes (identifier, name, service_type, local_csn_seen, "
                       "remote_csn_applied, generation, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (identifier) DO UPDATE SET name = excluded.name, "
                       "service_type = excluded.service_type, local_csn_seen = excluded.local_csn_seen, "
                       "remote_csn_applied = excluded.remote_csn_applied, "
                       "generation = excluded.generation, updated_at = excluded.updated_at"),
        {remote.identifier, remote.name, remote.serviceType, remote.localCSNSeen, remote.remoteCSNApplied,
         remote.generation, nowText()});
}

QList<QVSyncRemote> QVSyncEngine::remotes()
{
    QList<QVSyncRemote> list;
    for (const SQLRow& row :
         m_manager.rowsFor(QStringLiteral("SELECT identifier FROM sync_remotes ORDER BY name")))
        list.append(remote(row.value(0).toString()));
    return list;
}

void QVSyncEngine::forgetRemote(const QString& identifier)
{
    prepare();
    m_manager.execute(QStringLiteral("DELETE FROM sync_remotes WHERE identifier = ?"), {identifier});
    // What only that remote still needed goes too.
    pruneQueue();
}

// A remote saved with an empty or null generation has a row but does not count.
bool QVSyncEngine::hasKnownRemote()
{
    return m_manager.getScalar(QStringLiteral("SELECT count(*) ") + kKnownRemotes).toInt() > 0;
}

bool QVSyncEngine::queueNeeded()
{
    return hasKnownRemote() || localValue(kQueueHeldName).toInt() == 1;
}

// Releasing stores a null, which reads as 0. It removes nothing by itself; the queue shrinks at
// the next pruneQueue().
void QVSyncEngine::setQueueHeld(bool held)
{
    prepare();
    setLocalValue(kQueueHeldName, held ? QVariant(1) : QVariant());
}

// Adds a change set and takes its records out of older ones. If a record is queued in set 4 and
// changes again in set 7, its key row moves to 7 and set 4 is rewritten without it. Needs the
// caller's transaction, as the keys and the sets must agree.
void QVSyncEngine::enqueue(qint64 csn, const QVSyncChanges& changes)
{
    // An earlier queued version of a record is never sent once a later one exists (every remote
    // gets the change sets after its position merged), so it goes: no old value or deleted
    // record outlives the change that replaced it.
    QHash<qint64, QSet<QPair<QString, QString>>> superseded;
    for (const QVSyncRecord& record : changes) {
        const QVariant earlier =
            m_manager.getScalar(QStringLiteral("SELECT csn FROM sync_queue_keys WHERE tbl = ? AND id = ?"),
                                {record.table, record.key});
        // Without a queued version there is nothing to take out.
        if (earlier.isValid() && !earlier.isNull())
            superseded[earlier.toLongLong()].insert(qMakePair(record.table, record.key));
        m_manager.execute(QStringLiteral("INSERT INTO sync_queue_keys (tbl, id, csn) VALUES (?, ?, ?) "
                                         "ON CONFLICT (tbl, id) DO UPDATE SET csn = excluded.csn"),
                          {record.table, record.key, csn});
    }
    // Grouped by number, so an older set is decoded and written back once, however many of its
    // records were replaced.
    for (auto it = superseded.cbegin(); it != superseded.cend(); ++it)
        rewriteQueued(it.key(), [&](const QVSyncRecord& record) {
            return !it.value().contains(qMakePair(record.table, record.key));
        });
    m_manager.execute(QStringLiteral("INSERT INTO sync_changesets (csn, created_at, data) VALUES (?, ?, ?)"),
                      {csn, nowText(), encodeSyncChanges(changes)});
}

// Filters one queued set by keep. A set that loses nothing is not written again, and one that
// loses everything is deleted. The gap in the numbers does no harm, since readers compare numbers
// and don't count on the next one existing. The caller looks after sync_queue_keys.
void QVSyncEngine::rewriteQueued(qint64 csn, const std::function<bool(const QVSyncRecord&)>& keep)
{
    const std::optional<QVSyncChanges> changes = decodeSyncChanges(
        m_manager.getScalar(QStringLiteral("SELECT data FROM sync_changesets WHERE csn = ?"), {csn})
            .toByteArray());
    if (!changes)
        throw std::runtime_error("A queued change set of this vault is unreadable");
    QVSyncChanges kept;
    for (const QVSyncRecord& record : *changes)
        if (keep(record))
            kept.append(record);
    if (kept.size() == changes->size())
        return;
    if (kept.isEmpty())
        m_manager.execute(QStringLiteral("DELETE FROM sync_changesets WHERE csn = ?"), {csn});
    else
        m_manager.execute(QStringLiteral("UPDATE sync_changesets SET data = ? WHERE csn = ?"),
                          {encodeSyncChanges(kept), csn});
}

// Rebuilds sync_queue_keys from the queue while removing older copies. With set 3 holding A and B
// and set 5 holding A, set 5 is visited first and keeps A, then set 3 keeps only B, and the keys
// become A in 5 and B in 3.
void QVSyncEngine::compactQueue()
{
    // The newest change set keeps each record; older copies go.
    m_manager.execute(QStringLiteral("DELETE FROM sync_queue_keys"));
    QSet<QPair<QString, QString>> later;
    QList<qint64> numbers;
    // The numbers are collected first because the loop below updates and deletes rows of this
    // table.
    for (const SQLRow& row :
         m_manager.rowsFor(QStringLiteral("SELECT csn FROM sync_changesets ORDER BY csn DESC")))
        numbers.append(row.value(0).toLongLong());
    for (const qint64 csn : numbers) {
        QList<QPair<QString, QString>> kept;
        rewriteQueued(csn, [&](const QVSyncRecord& record) {
            const auto key = qMakePair(record.table, record.key);
            if (later.contains(key))
                return false;
            // Remembered across the sets, which also means that a key is inserted below once and
            // cannot clash.
            later.insert(key);
            kept.append(key);
            return true;
        });
        for (const auto& key : kept)
            m_manager.execute(QStringLiteral("INSERT INTO sync_queue_keys (tbl, id, csn) VALUES (?, ?, ?)"),
                              {key.first, key.second, csn});
    }
}

// The entry point for callers outside prepare(), which uses dropUnneededChangesets() directly to
// avoid calling itself.
void QVSyncEngine::pruneQueue()
{
    prepare();
    m_manager.inQueue([&] {
        DatabaseTransaction transaction(m_manager);
        dropUnneededChangesets();
        transaction.commit();
    });
}

void QVSyncEngine::dropUnneededChangesets()
{
    // A remote met later gets a full snapshot, so only the known ones hold the queue back;
    // with none, nothing is kept. A running exchange holds it until its end.
    if (localValue(kQueueHeldName).toInt() == 1)
        return;
    {
        // With known remotes at positions 4 and 9, sets up to 4 go and 5 onwards stay for the
        // slower one. Without a known remote, min() is null and the comparison matches no row, so
        // the first condition is set to 1 and clears the queue.
        m_manager.execute(
            QStringLiteral("DELETE FROM sync_changesets WHERE %1 OR csn <= (SELECT "
                           "min(local_csn_seen) %2)")
                .arg(hasKnownRemote() ? QStringLiteral("0") : QStringLiteral("1"), kKnownRemotes));
        // A key left pointing at a deleted set would make enqueue() try to rewrite it, and the
        // missing data would throw.
        m_manager.execute(
            QStringLiteral("DELETE FROM sync_queue_keys WHERE csn NOT IN (SELECT csn FROM sync_changesets)"));
    }
}

// With a locked database this does nothing, and the triggers are set up by the first later call
// that prepares.
void QVSyncEngine::startRecording()
{
    // The triggers record from now on, also what other code writes between sessions.
    if (m_manager.isDatabaseUnlocked())
        prepare();
}

bool QVSyncEngine::handOver(HandOver kind, std::stop_token cancel, Error* error)
{
    Q_UNUSED(cancel);
    // Pending edits are recorded for either outcome, before the kind is looked at, so a refused
    // exchange still leaves them recorded.
    if (m_manager.isDatabaseUnlocked())
        recordLocalChanges();
    if (kind == HandOver::Exchange) {
        // The exchange belongs to the cloud transport, which this build does not have.
        if (error)
            *error = Error(kErrorDomain, 3, L("Rurureru Cloud is not available"),
                           L("Choose another sync service in Preferences"));
        return false;
    }
    return true;
}

// Records what is pending; the triggers stay in the database and go on marking edits after this.
void QVSyncEngine::stopRecording(bool releaseDatabase)
{
    if (m_manager.isDatabaseUnlocked())
        recordLocalChanges();
    // Has to follow the recording, which prepares and would set the flag again. Once it is false,
    // the next prepare() goes through the tables and triggers anew instead of relying on what it
    // knew of the released database.
    if (releaseDatabase)
        m_prepared = false;
}

} // namespace rr
