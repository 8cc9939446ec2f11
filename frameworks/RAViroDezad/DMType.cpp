/*
 * Stores labels and finds them by key, name, mode or masking, together with how many fields use
 * each. Listings and single lookups share one SELECT that counts the fields in a subquery, while
 * scanTableColumns counts all labels in one pass into a table shared by all threads under
 * scanMutex. setupUsageCount prefers that table and queries only when there is none. Some finders
 * create a label when none matches, and only findOrCreateTypeWithName saves it.
 */
#include "frameworks/RAViroDezad/DMType.h"

#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

#include <QHash>
#include <mutex>

namespace rr {

namespace {
// Usage counts of the last scan, by label key.
std::mutex scanMutex;
QHash<QString, int> scannedCounts;
// Tells a scan that found no fields from no scan at all.
bool haveScan = false;

// Columns 0 to 5 must keep the order that assign() reads; the usage count follows as column 6.
const QString kTypeSelect =
    QStringLiteral("SELECT t.id, t.name, t.mode, t.is_masked, t.created_at, t.updated_at, "
                   "(SELECT COUNT(*) FROM fields f WHERE f.type_id = t.id) FROM types t");
} // namespace

DMType::DMType(const QString& key) : DataModel(key) {}

DMTypePtr DMType::create(const QString& name, const QString& mode, bool masked)
{
    auto type = std::make_shared<DMType>();
    type->m_name = name;
    type->m_mode = mode;
    type->m_masked = masked;
    type->markChanged();
    return type;
}

QString DMType::selectColumns(const QString& alias)
{
    return QStringLiteral("%1.id, %1.name, %1.mode, %1.is_masked, %1.created_at, %1.updated_at").arg(alias);
}

// The label's six columns may sit inside a wider row, such as a join: with first = 5, columns 5 to
// 10 are read.
void DMType::assign(const SQLCursor& row, int first)
{
    setKey(row.text(first));
    m_name = row.text(first + 1);
    m_mode = row.text(first + 2);
    m_masked = row.boolean(first + 3);
    assignTimestamps(row.text(first + 4), row.text(first + 5));
    setNewRecord(false);
    setDirty(false);
}

DMTypePtr DMType::fromRow(const SQLCursor& row, int first)
{
    auto type = std::make_shared<DMType>(row.text(first));
    type->assign(row, first);
    return type;
}

void DMType::setName(const QString& name)
{
    if (changeAttribute(m_name, name) && emitting())
        emit nameChanged(name);
}

void DMType::setMode(const QString& mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    markChanged();
    if (emitting())
        emit modeObjectChanged();
}

DMMode DMType::modeObject() const
{
    // Resolved anew on each call, which queries the vault when it is unlocked.
    return DMMode::modeWithValue(m_mode);
}

void DMType::setModeObject(const DMMode& mode)
{
    setMode(mode.value());
}

void DMType::setIs_masked(bool masked)
{
    if (changeAttribute(m_masked, masked) && emitting())
        emit maskedChanged(masked);
}

bool DMType::isLaunchable() const
{
    return m_mode == DMModeURLMode || m_mode == DMModeEmailMode || m_mode == DMModePhoneMode;
}

bool DMType::writeChanges()
{
    if (!isDirty() && !isNewRecord())
        return false;
    // Unlike an attachment, a label gets its update stamp from the save itself.
    if (isNewRecord())
        stampCreation();
    else
        stampUpdate();
    VeilDBManager& db = manager();
    // A mode of another program version gets its row, so the label can point at it.
    db.execute(QStringLiteral("INSERT OR IGNORE INTO modes (id, name) VALUES (?, ?);"),
               {m_mode, modeObject().name()});
    // Updating in place on a conflict keeps created_at and the key that fields refer to.
    db.execute(QStringLiteral(
                   "INSERT INTO types (id, name, mode, is_masked, created_at, updated_at) "
                   "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
                   "mode = excluded.mode, is_masked = excluded.is_masked, updated_at = excluded.updated_at;"),
               {key(), m_name, m_mode, m_masked, created_at(), updated_at()});
    return true;
}

void DMType::readBase()
{
    // A reload refreshes the usage count along with the stored columns.
    const bool found =
        readFirstRow(kTypeSelect + QStringLiteral(" WHERE t.id = ?;"), {key()}, [&](const SQLCursor& row) {
            assign(row, 0);
            m_frequency = int(row.integer(6));
        });
    if (!found)
        throw DatabaseException(QStringLiteral("The label no longer exists"));
}

bool DMType::applyAttribute(const QString& attribute, const QVariant& value)
{
    // Sets the field directly and signals even when the value is the same; false reports an
    // attribute that is not handled here.
    if (attribute == QLatin1String("name")) {
        m_name = value.toString();
        if (emitting())
            emit nameChanged(m_name);
    } else if (attribute == QLatin1String("mode")) {
        m_mode = value.toString();
        if (emitting())
            emit modeObjectChanged();
    } else if (attribute == QLatin1String("is_masked")) {
        m_masked = value.toBool();
        if (emitting())
            emit maskedChanged(m_masked);
    } else {
        return false;
    }
    return true;
}

void DMType::setupUsageCount()
{
    {
        std::lock_guard guard(scanMutex);
        if (haveScan) {
            // A label absent from the scan has no fields, hence the default of 0.
            m_frequency = scannedCounts.value(key());
            return;
        }
    }
    // Reached after the lock is released, so no other thread waits on scanMutex during the query.
    m_frequency = getCountForType(key());
}

void DMType::mergeInto(const DMTypePtr& target)
{
    // Keys are compared as well as pointers, since two objects can stand for the same stored
    // label; merging it into itself would end in destroying the label its fields still use.
    if (!target || target.get() == this || target->key() == key())
        throw DatabaseException(QStringLiteral("A label is merged into another label"));
    // Held by this thread from the first field to the label's removal, so other threads wait
    // and see either none of it or all of it.
    DatabaseTransaction transaction(manager());
    for (const DMFieldPtr& field : DMField::fieldsForType(key())) {
        field->setType(target);
        field->save();
    }
    // Comes after the fields have moved, when they no longer refer to this label. If a step
    // throws, commit() is not reached.
    destroy();
    transaction.commit();
    target->setupUsageCount();
}

// order goes into the SQL text as it is, so it must be fixed text and not user input.
static QList<DMTypePtr> loadTypes(const QString& order)
{
    QList<DMTypePtr> types;
    DataModel::manager().forEachCursor(kTypeSelect + QStringLiteral(" ORDER BY ") + order + QLatin1Char(';'),
                                       {}, [&](const SQLCursor& row) {
                                           auto type = DMType::fromRow(row);
                                           type->setFrequency(int(row.integer(6)));
                                           types.append(type);
                                       });
    return types;
}

QList<DMTypePtr> DMType::getTypes()
{
    // 7 is the position of the usage count in kTypeSelect, counted from one: most used first, ties
    // by name without regard to ASCII case. A column added before the count would shift it.
    return loadTypes(QStringLiteral("7 DESC, t.name COLLATE NOCASE"));
}

QList<DMTypePtr> DMType::getTypesAlphabeticalSort()
{
    return loadTypes(QStringLiteral("t.name COLLATE NOCASE"));
}

QHash<QString, DMTypePtr> DMType::typesByKey()
{
    QHash<QString, DMTypePtr> types;
    // Leaves out the counting subquery, so the usage counts of these labels are not filled in.
    manager().forEachCursor(QStringLiteral("SELECT %1 FROM types t;").arg(selectColumns(QStringLiteral("t"))),
                            {}, [&](const SQLCursor& row) {
                                auto type = fromRow(row);
                                types.insert(type->key(), type);
                            });
    return types;
}

int DMType::getCountForType(const QString& typeKey)
{
    return manager()
        .getScalar(QStringLiteral("SELECT COUNT(*) FROM fields WHERE type_id = ?;"), {typeKey})
        .toInt();
}

void DMType::forgetUsageScan()
{
    // With the flag cleared, setupUsageCount goes back to counting each label in the database.
    std::lock_guard guard(scanMutex);
    scannedCounts.clear();
    haveScan = false;
}

void DMType::scanTableColumns()
{
    // Filled without the lock and swapped in at the end, so readers see either the old counts or
    // the complete new ones.
    QHash<QString, int> counts;
    manager().forEachCursor(QStringLiteral("SELECT type_id, COUNT(*) FROM fields GROUP BY type_id;"), {},
                            [&](const SQLCursor& row) { counts.insert(row.text(0), int(row.integer(1))); });
    std::lock_guard guard(scanMutex);
    scannedCounts = std::move(counts);
    haveScan = true;
}

// Several labels can match, since names are not treated as unique here; the oldest wins, with the
// id breaking ties, so repeated lookups agree. Null when none matches. where must be fixed text,
// with its values in params.
static DMTypePtr firstType(const QString& where, const QVariantList& params)
{
    DMTypePtr type;
    DataModel::readFirstRow(kTypeSelect + QStringLiteral(" WHERE ") + where +
                                QStringLiteral(" ORDER BY t.created_at, t.id LIMIT 1;"),
                            params, [&](const SQLCursor& row) {
                                type = DMType::fromRow(row);
                                type->setFrequency(int(row.integer(6)));
                            });
    return type;
}

DMTypePtr DMType::typeWithKey(const QString& key)
{
    return firstType(QStringLiteral("t.id = ?"), {key});
}

DMTypePtr DMType::typeWithName(const QString& name)
{
    if (auto found = firstType(QStringLiteral("t.name = ?"), {name}))
        return found;
    // The new label is not stored yet; the caller has to save it.
    return create(name);
}

DMTypePtr DMType::typeWithName(const QString& name, bool masked)
{
    // Masking is part of the match, so a masked and an unmasked label of the same name stay apart.
    if (auto found = firstType(QStringLiteral("t.name = ? AND t.is_masked = ?"), {name, masked}))
        return found;
    return create(name, DMModePlainText, masked);
}

DMTypePtr DMType::typeIfExistsWithName(const QString& name, const QString& mode, bool masked)
{
    // Name, mode and masking must all match; otherwise the answer is null and nothing is created.
    return firstType(QStringLiteral("t.name = ? AND t.mode = ? AND t.is_masked = ?"), {name, mode, masked});
}

DMTypePtr DMType::typeWithMode(const QString& mode, const QString& name)
{
    // The name serves only a newly created label; an existing one of this mode may be called
    // something else.
    if (auto found = firstType(QStringLiteral("t.mode = ?"), {mode}))
        return found;
    return create(name, mode);
}

DMTypePtr DMType::findOrCreateTypeWithName(const QString& name, const QString& mode, bool masked)
{
    // The name alone decides, so the label found may differ from the given mode and masking, which
    // apply only to a new one.
    if (auto found = firstType(QStringLiteral("t.name = ?"), {name}))
        return found;
    auto type = create(name, mode, masked);
    type->save();
    return type;
}

} // namespace rr
