/*
 * Passes fields from one process to another through a second encrypted file that is attached to
 * the vault's connection for each operation. stageField appends rows, containsValue searches them,
 * and merge turns them into real fields of their entries and deletes them. Each operation runs on
 * the manager's queue and holds an Attached object for its length, so the vault must be unlocked
 * with its password cached.
 */
#include "frameworks/RAViroDezad/DMStagedAutoFillDatabase.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace rr {

// Attaches the staged file for the length of a scope.
class DMStagedAutoFillDatabase::Attached {
  public:
    explicit Attached(VeilDBManager& manager) : m_manager(manager)
    {
        if (!manager.hasCachedPassword())
            throw DatabaseException(QStringLiteral("The vault is locked"));
        // ATTACH creates the file when it is missing, keyed with the vault's own cached password.
        m_manager.execute(QStringLiteral("ATTACH DATABASE ? AS ? KEY ?"),
                          {path(manager), schemaName(), QVariant::fromValue(manager.cachedPassword())});
        // SQL cannot bind a schema name as a parameter in a table reference, so it is put into the
        // statement text here and in the queries below; values are still bound.
        m_manager.execute(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1.staged_fields (id INTEGER PRIMARY KEY, "
                           "entry_id TEXT NOT NULL, type_id TEXT NOT NULL, value TEXT NOT NULL, "
                           "created_at TEXT NOT NULL DEFAULT (rr_timestamp()));")
                .arg(schemaName()));
    }
    ~Attached()
    {
        try {
            m_manager.execute(QStringLiteral("DETACH DATABASE ?"), {schemaName()});
        } catch (const DatabaseException& e) {
            // Logging is enough: a destructor cannot throw, and the attachment ends with the
            // connection at the latest.
            QVLog(QStringLiteral("Unable to detach the staged database: %1").arg(e.message()));
        }
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

  private:
    VeilDBManager& m_manager;
};

QString likeContainsPattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    // The backslash is escaped too, since it is the escape character itself: 50%_a becomes
    // %50\%\_a%.
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString DMStagedAutoFillDatabase::path(const VeilDBManager& manager)
{
    return QFileInfo(manager.databasePath()).absolutePath() + QLatin1Char('/') +
           DMStagedAutoFillWebsitesDbName;
}

QString DMStagedAutoFillDatabase::schemaName()
{
    // "StagedAutoFillWebsites.db" gives "StagedAutoFillWebsites", which also keeps the dot out of
    // the SQL.
    return DMStagedAutoFillWebsitesDbName.section(QLatin1Char('.'), 0, 0);
}

void DMStagedAutoFillDatabase::stageField(VeilDBManager& manager, const QString& entryKey,
                                          const QString& typeKey, const QString& value)
{
    manager.inQueue([&] {
        // Lives until the lambda ends, so the detach happens on the queue as well.
        Attached attached(manager);
        manager.execute(
            QStringLiteral("INSERT INTO %1.staged_fields (entry_id, type_id, value) VALUES (?, ?, ?);")
                .arg(schemaName()),
            {entryKey, typeKey, value});
    });
}

bool DMStagedAutoFillDatabase::containsValue(VeilDBManager& manager, const QString& entryKey,
                                             const QString& text)
{
    // Tested first because attaching would create the file just to find it empty.
    if (!QFileInfo::exists(path(manager)))
        return false;
    bool found = false;
    manager.inQueue([&] {
        Attached attached(manager);
        found =
            manager
                .getScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1.staged_fields WHERE entry_id = ? "
                                          "AND value LIKE ? ESCAPE '\\');")
                               .arg(schemaName()),
                           {entryKey, likeContainsPattern(text)})
                .toBool();
    });
    return found;
}

QList<DMEntryPtr> DMStagedAutoFillDatabase::merge(VeilDBManager& manager)
{
    const QString file = path(manager);
    QList<DMEntryPtr> merged;
    if (!QFileInfo::exists(file))
        return merged;
    bool empty = false;
    manager.inQueue([&] {
        Attached attached(manager);
        // Declared after the attachment and so destroyed before it: SQLite refuses to detach a
        // database while a transaction is open on it.
        DatabaseTransaction transaction(manager);
        const SQLRows rows = manager.rowsFor(
            QStringLiteral("SELECT id, entry_id, type_id, value FROM %1.staged_fields ORDER BY id;")
                .arg(schemaName()));
        QHash<QString, DMEntryPtr> entries;
        QHash<QString, DMTypePtr> types;
        for (const SQLRow& row : rows) {
            const QString entryKey = row.value(1).toString();
            const QString typeKey = row.value(2).toString();
            const QString value = row.value(3).toString();
            // Each entry and label is looked up once, however many rows name it. A null result is
            // remembered too, so rows of a deleted entry do not repeat the query.
            if (!entries.contains(entryKey)) {
                DMEntryPtr entry = DMEntry::entryWithKey(entryKey);
                if (entry)
                    entry->loadAssociations();
                entries.insert(entryKey, entry);
            }
            if (!types.contains(typeKey))
                types.insert(typeKey, DMType::typeWithKey(typeKey));
            const DMEntryPtr& entry = entries[entryKey];
            const DMTypePtr& type = types[typeKey];
            if (!entry || !type)
                continue; // deleted since it was staged
            // Both label and value must match: the same value under another label is still added.
            bool present = false;
            for (const DMFieldPtr& field : entry->fields())
                present = present || (field->type_id() == typeKey && field->value() == value);
            if (present)
                continue;
            entry->addFieldObject(DMField::create(type, value));
            if (!merged.contains(entry))
                merged.append(entry);
        }
        // Saved after all rows are handled, so an entry that gained three fields is saved once.
        for (const DMEntryPtr& entry : merged)
            entry->save();
        // Rows that were skipped go too. With ids 3, 4 and 7 read, everything up to 7 is deleted
        // and a later row 8 stays; with no rows, 0 matches nothing.
        manager.execute(QStringLiteral("DELETE FROM %1.staged_fields WHERE id <= ?;").arg(schemaName()),
                        {rows.isEmpty() ? 0 : rows.last().value(0)});
        transaction.commit();
        // Counted after the commit while the file is still attached. The file itself is removed
        // after the lambda, when it has been detached.
        empty = manager.getScalar(QStringLiteral("SELECT COUNT(*) FROM %1.staged_fields;").arg(schemaName()))
                    .toInt() == 0;
    });
    // Rows staged while the merge ran stay for the next one.
    if (empty && !QFile::remove(file))
        QVLog("Unable to remove the merged staged database");
    return merged;
}

} // namespace rr
