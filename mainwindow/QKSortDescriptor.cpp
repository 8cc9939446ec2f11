#include "mainwindow/QKSortDescriptor.h"

#include "frameworks/RAViroDezad/DMCategory.h"

#include <QCollator>
#include <algorithm>
#include <optional>
#include <vector>

namespace rr {

namespace {

// Case is folded before collating: without a collation library (the C locale) the collator
// ignores its case setting.
QCollator nameCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Names are compared through collation keys made once per record: a sort of the whole vault
// would otherwise collate every pair again.
struct SortItem {
    DMEntryPtr entry;
    std::optional<QCollatorSortKey> nameKey; // only when the order uses names
};

int compareByKey(const SortItem& a, const SortItem& b, const QString& key)
{
    if (key == QLatin1String("name"))
        return a.nameKey->compare(*b.nameKey);
    if (key == QLatin1String("is_favorite"))
        return int(a.entry->is_favorite()) - int(b.entry->is_favorite());
    if (key == QLatin1String("touched_at"))
        return a.entry->touched_at().compare(b.entry->touched_at());
    if (key == QLatin1String("created_at"))
        return a.entry->created_at().compare(b.entry->created_at());
    if (key == QLatin1String("updated_at"))
        return a.entry->updated_at().compare(b.entry->updated_at());
    return 0;
}

} // namespace

void sortEntries(QList<DMEntryPtr>& entries, const QList<QKSortDescriptor>& descriptors)
{
    if (descriptors.isEmpty() || entries.size() < 2)
        return;
    const QCollator collator = nameCollator();
    std::vector<SortItem> items;
    items.reserve(entries.size());
    const bool byName = std::any_of(descriptors.begin(), descriptors.end(),
                                    [](const QKSortDescriptor& d) { return d.key == QLatin1String("name"); });
    for (const DMEntryPtr& entry : entries)
        items.push_back({entry, byName ? std::optional(collator.sortKey(entry->name().toCaseFolded())) : std::nullopt});
    std::stable_sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
        for (const QKSortDescriptor& descriptor : descriptors) {
            const int order = compareByKey(a, b, descriptor.key);
            if (order != 0)
                return descriptor.ascending ? order < 0 : order > 0;
        }
        return false;
    });
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i] = std::move(items[size_t(i)].entry);
}

void sortCategoriesByName(QList<DMCategoryPtr>& categories)
{
    const QCollator collator = nameCollator();
    std::stable_sort(categories.begin(), categories.end(),
                     [&](const DMCategoryPtr& a, const DMCategoryPtr& b) {
                         return collator.compare(a->name().toCaseFolded(), b->name().toCaseFolded()) < 0;
                     });
}

} // namespace rr
