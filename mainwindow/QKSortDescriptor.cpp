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

enum class SortKey { Name, Favorite, Touched, Created, Updated, None };

SortKey sortKeyFor(const QString& key)
{
    if (key == QLatin1String("name"))
        return SortKey::Name;
    if (key == QLatin1String("is_favorite"))
        return SortKey::Favorite;
    if (key == QLatin1String("touched_at"))
        return SortKey::Touched;
    if (key == QLatin1String("created_at"))
        return SortKey::Created;
    if (key == QLatin1String("updated_at"))
        return SortKey::Updated;
    return SortKey::None;
}

int compareByKey(const SortItem& a, const SortItem& b, SortKey key)
{
    switch (key) {
    case SortKey::Name:
        return a.nameKey->compare(*b.nameKey);
    case SortKey::Favorite:
        return int(a.entry->is_favorite()) - int(b.entry->is_favorite());
    case SortKey::Touched:
        return a.entry->touched_at().compare(b.entry->touched_at());
    case SortKey::Created:
        return a.entry->created_at().compare(b.entry->created_at());
    case SortKey::Updated:
        return a.entry->updated_at().compare(b.entry->updated_at());
    case SortKey::None:
        break;
    }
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
    // The keys are resolved once, not in every comparison.
    std::vector<std::pair<SortKey, bool>> order;
    order.reserve(size_t(descriptors.size()));
    for (const QKSortDescriptor& descriptor : descriptors)
        order.emplace_back(sortKeyFor(descriptor.key), descriptor.ascending);
    const bool byName =
        std::any_of(order.begin(), order.end(), [](const auto& step) { return step.first == SortKey::Name; });
    for (const DMEntryPtr& entry : entries)
        items.push_back(
            {entry, byName ? std::optional(collator.sortKey(entry->name().toCaseFolded())) : std::nullopt});
    // Positions are sorted rather than the items: moving a position is cheaper than moving keys.
    std::vector<size_t> positions(items.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = i;
    std::stable_sort(positions.begin(), positions.end(), [&](size_t left, size_t right) {
        for (const auto& [key, ascending] : order) {
            const int result = compareByKey(items[left], items[right], key);
            if (result != 0)
                return ascending ? result < 0 : result > 0;
        }
        return false;
    });
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i] = std::move(items[positions[size_t(i)]].entry);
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
