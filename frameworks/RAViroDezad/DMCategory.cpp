/*
 * Stores, loads, copies and destroys categories as rows of the categories table, together with the
 * entries they hold. A save runs through writeChanges(), which writes the category's row and then
 * its loaded entries, and didSave(), which finishes those same entries. A destroy runs through
 * deleteRecord() and didDestroy(). The entries take part in a save only once their list is loaded,
 * and m_savingWithoutAssociations leaves them out for a single save.
 */
#include "frameworks/RAViroDezad/DMCategory.h"

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

#include <utility>

namespace rr {

namespace {

// Ignores case when sorting, so "apple" comes before "Banana"; the id settles equal names and
// keeps the order stable.
QList<DMEntryPtr> storedEntries(const QString& categoryKey)
{
    return DMEntry::getEntriesWhere(QStringLiteral("e.category_id = ? ORDER BY e.name COLLATE NOCASE, e.id"),
                                    {categoryKey});
}

} // namespace

DMCategory::DMCategory(const QString& key) : DataModel(key)
{
    if (isNewRecord())
        markChanged();
}

DMCategoryPtr DMCategory::create(const QString& name)
{
    auto category = std::make_shared<DMCategory>();
    category->m_name = name;
    return category;
}

// The column order is a contract with assign(), which reads the values by position; change both
// together.
QString DMCategory::selectColumns(const QString& alias)
{
    return QStringLiteral("%1.id, %1.name, %1.image, %1.has_custom_icon, %1.created_at, %1.updated_at")
        .arg(alias);
}

// Reads six columns starting at first, so a category can also be taken from the middle of a wider
// joined row. The fields are set directly, without signals, and the record ends neither new nor
// dirty because it now matches its row.
void DMCategory::assign(const SQLCursor& row, int first)
{
    setKey(row.text(first));
    m_name = row.text(first + 1);
    m_image = row.text(first + 2);
    m_customIcon = row.boolean(first + 3);
    assignTimestamps(row.text(first + 4), row.text(first + 5));
    setNewRecord(false);
    setDirty(false);
}

DMCategoryPtr DMCategory::fromRow(const SQLCursor& row, int first)
{
    auto category = std::make_shared<DMCategory>(row.text(first));
    category->assign(row, first);
    return category;
}

void DMCategory::setName(const QString& name)
{
    if (changeAttribute(m_name, name) && emitting())
        nameDidChange();
}

// Shared by setName() and applyAttribute(), so both routes announce a name alike. The signal is
// skipped when tellObservers() returns false.
void DMCategory::nameDidChange()
{
    if (tellObservers([this](DataModelObserver& observer) { observer.categoryDidChangeName(*this); }))
        emit nameChanged(m_name);
}

void DMCategory::setImage(const QString& image)
{
    if (changeAttribute(m_image, image) && emitting())
        emit imageChanged(image);
}

void DMCategory::setHasCustomIcon(bool custom)
{
    changeAttribute(m_customIcon, custom);
}

// Marks the list as loaded, so the next full save writes these entries. Their category_id is not
// touched here; writeChanges() sets it.
void DMCategory::setEntries(const QList<DMEntryPtr>& entries)
{
    m_entries = entries;
    setLoadedAssociations(true);
}

bool DMCategory::writeOwnRow()
{
    if (!isDirty() && !isNewRecord())
        return false;
    if (isNewRecord())
        stampCreation();
    else
        stampUpdate();
    // On an existing id the row is updated in place, and created_at is left out of the update so
    // that the first creation time survives. An empty image is stored as NULL.
    manager().execute(
        QStringLiteral("INSERT INTO categories (id, name, image, has_custom_icon, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
                       "image = excluded.image, has_custom_icon = excluded.has_custom_icon, "
                       "updated_at = excluded.updated_at;"),
        {key(), m_name, m_image.isEmpty() ? QVariant() : QVariant(m_image), m_customIcon, created_at(),
         updated_at()});
    return true;
}

// The category's own row goes first, so it exists before any entry is written with its key.
bool DMCategory::writeChanges()
{
    bool wrote = writeOwnRow();
    if (m_savingWithoutAssociations || !loadedAssociations())
        return wrote;
    for (const DMEntryPtr& entry : m_entries) {
        entry->setCategory_id(key());
        // The call stands left of || on purpose: the other way round, a true wrote would
        // short-circuit and the remaining entries would not be written.
        wrote = writeHeldRecord(*entry) || wrote;
    }
    return wrote;
}

void DMCategory::didSave()
{
    // Must test the same condition as writeChanges(), so that only entries that took part in the
    // save are finished.
    if (!m_savingWithoutAssociations && loadedAssociations())
        for (const DMEntryPtr& entry : m_entries)
            finishHeldRecord(*entry);
    DataModel::didSave();
}

void DMCategory::saveWithoutAssociations()
{
    m_savingWithoutAssociations = true;
    // The flag has to be cleared on failure too, or every later save() would silently leave the
    // entries out.
    try {
        save();
    } catch (...) {
        m_savingWithoutAssociations = false;
        throw;
    }
    m_savingWithoutAssociations = false;
}

// Nothing is saved and this category stays as it was. The copied entries are set as loaded, so
// saving the copy later stores them under its own key.
DMCategoryPtr DMCategory::copy() const
{
    auto category = create(m_name);
    category->m_image = m_image;
    category->m_customIcon = m_customIcon;
    // A stored category is copied with its stored entries even when they were never loaded.
    QList<DMEntryPtr> held = m_entries;
    if (!loadedAssociations() && !isNewRecord()) {
        held = storedEntries(key());
        DMEntry::loadAssociations(held);
    }
    QList<DMEntryPtr> entries;
    // as_const keeps the loop from detaching the list, which may share its data with m_entries.
    for (const DMEntryPtr& entry : std::as_const(held))
        entries.append(entry->copy());
    category->setEntries(entries);
    return category;
}

// The keys must be collected before the base class deletes the row, as the entries can no longer
// be found by category afterwards. The clear drops keys left by an earlier attempt that never
// reached didDestroy().
void DMCategory::deleteRecord()
{
    // Read inside the destroy's transaction: exactly the entries the cascade removes.
    m_destroyedEntryKeys.clear();
    manager().forEachCursor(QStringLiteral("SELECT id FROM entries WHERE category_id = ?;"), {key()},
                            [&](const SQLCursor& row) { m_destroyedEntryKeys.append(row.text(0)); });
    DataModel::deleteRecord();
}

void DMCategory::didDestroy()
{
    // Hands the keys over and empties the member in one step, so they are announced once.
    const QStringList entryKeys = std::exchange(m_destroyedEntryKeys, {});
    postDataModelChange(DMCategoriesDeletedNotification,
                        {{DMCategoryKeysKey, QStringList{key()}}, {DMEntryKeysKey, entryKeys}});
}

void DMCategory::readBase()
{
    const bool found = readFirstRow(
        QStringLiteral("SELECT %1 FROM categories c WHERE c.id = ?;").arg(selectColumns(QStringLiteral("c"))),
        {key()}, [&](const SQLCursor& row) { assign(row, 0); });
    if (!found)
        throw DatabaseException(QStringLiteral("The category no longer exists"));
}

void DMCategory::readAssociations()
{
    m_entries = storedEntries(key());
}

// Assigns without comparing, unlike the setters, so a name or image is announced even when it is
// unchanged. Returns false for an attribute not handled here.
bool DMCategory::applyAttribute(const QString& attribute, const QVariant& value)
{
    if (attribute == QLatin1String("name")) {
        m_name = value.toString();
        if (emitting())
            nameDidChange();
    } else if (attribute == QLatin1String("image")) {
        m_image = value.toString();
        if (emitting())
            emit imageChanged(m_image);
    } else if (attribute == QLatin1String("has_custom_icon")) {
        m_customIcon = value.toBool();
    } else {
        return false;
    }
    return true;
}

QList<DMCategoryPtr> DMCategory::getCategories()
{
    QList<DMCategoryPtr> categories;
    manager().forEachCursor(
        QStringLiteral("SELECT %1 FROM categories c ORDER BY c.name COLLATE NOCASE, c.id;")
            .arg(selectColumns(QStringLiteral("c"))),
        {}, [&](const SQLCursor& row) { categories.append(fromRow(row)); });
    return categories;
}

// Null when no row has the key.
DMCategoryPtr DMCategory::categoryWithKey(const QString& key)
{
    DMCategoryPtr category;
    readFirstRow(
        QStringLiteral("SELECT %1 FROM categories c WHERE c.id = ?;").arg(selectColumns(QStringLiteral("c"))),
        {key}, [&](const SQLCursor& row) { category = fromRow(row); });
    return category;
}

// Several categories may share a name; the oldest is taken, with the id deciding between equal
// creation times. A failing save of a new category throws to the caller.
DMCategoryPtr DMCategory::categoryWithName(const QString& name)
{
    DMCategoryPtr category;
    readFirstRow(
        QStringLiteral("SELECT %1 FROM categories c WHERE c.name = ? ORDER BY c.created_at, c.id LIMIT 1;")
            .arg(selectColumns(QStringLiteral("c"))),
        {name}, [&](const SQLCursor& row) { category = fromRow(row); });
    if (category)
        return category;
    category = create(name);
    category->saveWithoutAssociations();
    return category;
}

} // namespace rr
