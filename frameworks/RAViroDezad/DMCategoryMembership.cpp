#include "frameworks/RAViroDezad/DMCategoryMembership.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace rr {

namespace {

bool containsKey(const QList<DMEntryPtr>& entries, const QString& key)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const DMEntryPtr& entry) { return entry->key() == key; });
}

} // namespace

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
    for (const DMEntryPtr& entry : entries) {
        const QString previous = entry->category_id();
        entry->setCategory_id(target->key());
        try {
            entry->save();
        } catch (const RurureruException& exception) {
            entry->setCategory_id(previous);
            ++outcome.failed;
            if (outcome.firstError.isEmpty())
                outcome.firstError = exception.message();
            continue;
        }
        outcome.moved.append(entry);
        if (!containsKey(targetEntries, entry->key()))
            targetEntries.append(entry);
    }
    target->setEntries(targetEntries);
    if (source && source != target) {
        QStringList keys;
        for (const DMEntryPtr& entry : std::as_const(outcome.moved))
            keys.append(entry->key());
        removeEntries(source, keys);
    }
    try {
        target->saveWithoutAssociations();
    } catch (const RurureruException& exception) {
        QVLog(QStringLiteral("The target category could not be saved: %1").arg(exception.message()));
    }
    return outcome;
}

void DMCategoryMembership::addEntry(const DMCategoryPtr& category, const DMEntryPtr& entry)
{
    if (!category || !entry || !category->loadedAssociations() ||
        containsKey(category->entries(), entry->key()))
        return;
    QList<DMEntryPtr> entries = category->entries();
    entries.append(entry);
    category->setEntries(entries);
}

void DMCategoryMembership::removeEntries(const DMCategoryPtr& category, const QStringList& keys)
{
    if (!category || keys.isEmpty() || !category->loadedAssociations())
        return;
    QList<DMEntryPtr> entries = category->entries();
    const auto gone = std::remove_if(entries.begin(), entries.end(),
                                     [&](const DMEntryPtr& entry) { return keys.contains(entry->key()); });
    if (gone == entries.end())
        return;
    entries.erase(gone, entries.end());
    category->setEntries(entries);
}

} // namespace rr
