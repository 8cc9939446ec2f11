/*
 * Deletes rows of the entry child tables whose entry is gone, and merely counts and logs entries
 * without their category and fields without their label. runCorrectionOfTypeIfNeeded() turns
 * unknown types away, runs the work through the manager's queue and answers 0 after a database
 * failure. Counting comes first, so a vault with nothing to remove sees no transaction.
 */
#include "frameworks/CoreRurureru/QVDatabaseCorrector.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Log.h"

namespace rr {

namespace {

// Tables whose rows hang off an entry and mean nothing without it.
const char* const kEntryChildTables[] = {"fields", "attachments", "touch_history"};

int countOf(VeilDBManager& manager, const QString& sql)
{
    return manager.getScalar(sql).toInt();
}

// The condition must stay the same as in the DELETE below, or the count would no longer tell
// whether there is work. A table name cannot be bound as an SQL parameter, so it is pasted in and
// must come from the constant list.
int orphanCount(VeilDBManager& manager, const QString& table)
{
    return countOf(
        manager,
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE entry_id NOT IN (SELECT id FROM entries);").arg(table));
}

int removeOrphanedRecords(VeilDBManager& manager)
{
    int found = 0;
    for (const char* table : kEntryChildTables)
        found += orphanCount(manager, QString::fromLatin1(table));
    // An entry with a null category is not counted. The explicit test matters when categories is
    // empty, because NULL NOT IN an empty set is true in SQLite.
    const int homeless =
        countOf(manager, QStringLiteral("SELECT COUNT(*) FROM entries WHERE category_id IS NOT NULL "
                                        "AND category_id NOT IN (SELECT id FROM categories);"));
    // Fields whose entry is gone are left out, as they are removed below rather than kept.
    const int unlabelled = countOf(
        manager, QStringLiteral("SELECT COUNT(*) FROM fields WHERE type_id NOT IN (SELECT id FROM types) "
                                "AND entry_id IN (SELECT id FROM entries);"));
    if (homeless + unlabelled > 0)
        QVLog(QStringLiteral(
                  "Vault check: %1 entries without their category and %2 fields without their label kept")
                  .arg(homeless)
                  .arg(unlabelled));
    if (found == 0)
        return 0;

    DatabaseTransaction transaction(manager);
    int removed = 0;
    for (const char* table : kEntryChildTables) {
        manager.execute(QStringLiteral("DELETE FROM %1 WHERE entry_id NOT IN (SELECT id FROM entries);")
                            .arg(QString::fromLatin1(table)));
        // Added up inside the loop, because SQLite's change count covers just the latest
        // statement.
        removed += manager.changes();
    }
    transaction.commit();
    QVLog(QStringLiteral("Vault correction removed %1 rows of entries that no longer exist").arg(removed));
    return removed;
}

} // namespace

QVDatabaseCorrector& QVDatabaseCorrector::sharedCorrector()
{
    static QVDatabaseCorrector corrector;
    return corrector;
}

int QVDatabaseCorrector::runCorrectionOfTypeIfNeeded(int type)
{
    return runCorrectionOfTypeIfNeeded(type, VeilDBManager::sharedManager());
}

int QVDatabaseCorrector::runCorrectionOfTypeIfNeeded(int type, VeilDBManager& manager)
{
    if (type != OrphanedRecords) {
        QVLog(QStringLiteral("Unknown vault correction %1 not run").arg(type));
        return 0;
    }
    int removed = 0;
    try {
        // removed is written by reference and read right afterwards, so this relies on inQueue()
        // returning after the block has run.
        manager.inQueue([&] { removed = removeOrphanedRecords(manager); });
    } catch (const DatabaseException& exception) {
        // Logging is enough: the removal rolled back, so the vault is as it was, and the next
        // open tries again; the user asked for nothing here.
        QVLog(QStringLiteral("Vault correction failed: %1").arg(exception.message()));
        return 0;
    }
    return removed;
}

} // namespace rr
