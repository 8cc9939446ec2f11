/*
 * Moves entries between categories and keeps the category objects in memory in step. moveEntries()
 * and storeEntry() save the entries under their new category key, then announce() posts one
 * notification with the entries, that key and the keys they left. follow() is the receiving end:
 * it applies such a notification, or one about deleted entries, to a set of category objects. The
 * append and remove helpers change only lists that are already loaded, and write nothing to the
 * database.
 */
#include "frameworks/RAViroDezad/DMCategoryMembership.h"

#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"

#include <algorithm>

namespace rr {

namespace {

const QString kEntriesKey = QStringLiteral("entries");

// Compares keys, not pointers, so two objects for the same stored entry count as one.
bool containsKey(const QList<DMEntryPtr>& entries, const QString& key)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const DMEntryPtr& entry) { return entry->key() == key; });
}

QStringList keysOf(const QList<DMEntryPtr>& entries)
{
    QStringList keys;
    keys.reserve(entries.size());
    for (const DMEntryPtr& entry : entries)
        keys.append(entry->key());
    return keys;
}

// Entries join a loaded list, each once; a list not read yet stays unread.
void appendEntries(const DMCategoryPtr& category, const QList<DMEntryPtr>& joining)
{
    if (!category->loadedAssociations())
        return;
    QList<DMEntryPtr> entries = category->entries();
    const qsizetype before = entries.size();
    // Checks against the growing list, so an entry that occurs twice in joining is also added
    // once.
    for (const DMEntryPtr& entry : joining)
        if (!containsKey(entries, entry->key()))
            entries.append(entry);
    if (entries.size() != before)
        category->setEntries(entries);
}

} // namespace

// previousCategoryKeys runs parallel to entries: the key at position i is the category that entry
// i left, empty for none. The entry objects travel along with their keys so that a receiver can
// put the same objects into its lists.
void DMCategoryMembership::announce(const QList<DMEntryPtr>& entries, const QString& categoryKey,
                                    const QStringList& previousCategoryKeys)
{
    if (entries.isEmpty())
        return;
    postDataModelChange(DMCategoryMembershipDidChangeNotification,
                        {{DMEntryKeysKey, keysOf(entries)},
                         {DMCategoryKeyKey, categoryKey},
                         {DMPreviousCategoryKeysKey, previousCategoryKeys},
                         {kEntriesKey, QVariant::fromValue(entries)}});
}

// Each entry is saved on its own, so one failure does not stop the rest. If the second of three
// fails, moved holds the first and third, failed is 1 and firstError has its message. Without a
// target nothing happens and the outcome is empty.
DMCategoryMembership::MoveOutcome DMCategoryMembership::moveEntries(const QList<DMEntryPtr>& entries,
                                                                    const DMCategoryPtr& target,
                                                                    const DMCategoryPtr& source)
{
    MoveOutcome outcome;
    if (!target)
        return outcome;
    try {
        target->loadAssociations();
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("The target category's entries could not be read: %1").arg(exception.message()));
    }
    QList<DMEntryPtr> targetEntries = target->entries();
    QStringList previousKeys;
    for (const DMEntryPtr& entry : entries) {
        const QString previous = entry->category_id();
        entry->setCategory_id(target->key());
        try {
            entry->save();
        } catch (const RurureruException& exception) {
            // Puts the old key back so that the object in memory agrees with its unchanged row;
            // previous was read before the new key was set.
            entry->setCategory_id(previous);
            ++outcome.failed;
            if (outcome.firstError.isEmpty())
                outcome.firstError = exception.message();
            continue;
        }
        outcome.moved.append(entry);
        // Appended only after a successful save, which keeps the list parallel to outcome.moved.
        previousKeys.append(previous);
        if (!containsKey(targetEntries, entry->key()))
            targetEntries.append(entry);
    }
    target->setEntries(targetEntries);
    // When source and target are the same object, removing the moved entries would take them out
    // of the list just set.
    if (source && source != target)
        removeEntries(source, keysOf(outcome.moved));
    try {
        // The entries were already saved one by one above, so only the category's own row is left
        // to write. A failure here is logged and the move is still announced, since the entries
        // have been stored.
        target->saveWithoutAssociations();
    } catch (const RurureruException& exception) {
        QVLog(QStringLiteral("The target category could not be saved: %1").arg(exception.message()));
    }
    announce(outcome.moved, target->key(), previousKeys);
    return outcome;
}

// Does not touch the category's list itself; a loaded list gains the entry when follow() handles
// the announcement. A failed save restores the old key, announces nothing and throws on.
void DMCategoryMembership::storeEntry(const DMEntryPtr& entry, const DMCategoryPtr& category)
{
    if (!entry || !category)
        return;
    const QString previous = entry->category_id();
    // A new record left no category, whatever it was copied with.
    const QString left = entry->isNewRecord() ? QString() : previous;
    // By key: the category's loaded list will hold the entry, so the entry must not hold it.
    entry->setCategory_id(category->key());
    try {
        entry->save();
    } catch (...) {
        entry->setCategory_id(previous);
        throw;
    }
    announce({entry}, category->key(), {left});
}

// Changes the list in memory and announces it, but neither saves the entry nor sets its
// category_id. The single empty previous key says that it came from no category.
void DMCategoryMembership::addEntry(const DMCategoryPtr& category, const DMEntryPtr& entry)
{
    if (!category || !entry)
        return;
    appendEntries(category, {entry});
    announce({entry}, category->key(), {QString()});
}

// Only takes entries out of the loaded list; their rows and their category_id stay as they are.
void DMCategoryMembership::removeEntries(const DMCategoryPtr& category, const QStringList& keys)
{
    if (!category || keys.isEmpty() || !category->loadedAssociations())
        return;
    QList<DMEntryPtr> entries = category->entries();
    const auto gone = std::remove_if(entries.begin(), entries.end(),
                                     [&](const DMEntryPtr& entry) { return keys.contains(entry->key()); });
    // Without a match the category's list is not set again.
    if (gone == entries.end())
        return;
    entries.erase(gone, entries.end());
    category->setEntries(entries);
}

// Values missing from the notification come out as an empty list or string.
DMCategoryMembership::Change DMCategoryMembership::changeOf(const Notification& notification)
{
    const QVariantMap& info = notification.userInfo();
    return {info.value(kEntriesKey).value<QList<DMEntryPtr>>(), info.value(DMCategoryKeyKey).toString(),
            info.value(DMPreviousCategoryKeysKey).toStringList()};
}

// Applying the same notification twice does no harm, as present entries are not added again and
// absent ones are not removed. This also covers lists that moveEntries() has already updated.
void DMCategoryMembership::follow(const Notification& notification, const QList<DMCategoryPtr>& loaded)
{
    const QStringList keys = notification.userInfo().value(DMEntryKeysKey).toStringList();
    if (notification.name() == DMEntriesDeletedNotification) {
        for (const DMCategoryPtr& category : loaded)
            removeEntries(category, keys);
        return;
    }
    if (notification.name() != DMCategoryMembershipDidChangeNotification)
        return;
    const Change change = changeOf(notification);
    // Every category other than the new one drops the keys, so the previous keys need not be
    // consulted. For a move from A to B, B gains the entries, A loses them and a third category is
    // unchanged.
    for (const DMCategoryPtr& category : loaded) {
        if (category->key() == change.categoryKey)
            appendEntries(category, change.entries);
        else
            removeEntries(category, keys);
    }
}

} // namespace rr
