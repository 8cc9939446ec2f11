#include "mainwindow/QKSortDescriptor.h"

#include "frameworks/RAViroDezad/DMCategory.h"

#include <QCollator>
#include <QVarLengthArray>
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

// Room for a name folded without the heap.
using FoldBuffer = QVarLengthArray<QChar, 64>;

// ASCII names, nearly all of them, are folded without the Unicode tables, into buffer; others
// into unicode. The view is into one of them, or the name itself when folding changes nothing.
QStringView foldName(const QString& name, FoldBuffer& buffer, QString& unicode)
{
    buffer.resize(name.size());
    QChar* out = buffer.data();
    bool changed = false;
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) {
            unicode = name.toCaseFolded();
            return unicode;
        }
        const bool upper = unit >= u'A' && unit <= u'Z';
        changed = changed || upper;
        *out++ = upper ? QChar(unit + (u'a' - u'A')) : c;
    }
    return changed ? QStringView(buffer.data(), buffer.size()) : QStringView(name);
}

QString foldedName(const QString& name)
{
    FoldBuffer buffer;
    QString unicode;
    return foldName(name, buffer, unicode).toString();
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

// Every key but the name, which the callers compare through the collator.
int compareByKey(const DMEntryPtr& a, const DMEntryPtr& b, SortKey key)
{
    switch (key) {
    case SortKey::Favorite:
        return int(a->is_favorite()) - int(b->is_favorite());
    case SortKey::Touched:
        return a->touched_at().compare(b->touched_at());
    case SortKey::Created:
        return a->created_at().compare(b->created_at());
    case SortKey::Updated:
        return a->updated_at().compare(b->updated_at());
    case SortKey::Name:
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
    // The keys are resolved once, not in every comparison.
    std::vector<std::pair<SortKey, bool>> order;
    order.reserve(size_t(descriptors.size()));
    for (const QKSortDescriptor& descriptor : descriptors)
        order.emplace_back(sortKeyFor(descriptor.key), descriptor.ascending);
    const bool byName =
        std::any_of(order.begin(), order.end(), [](const auto& step) { return step.first == SortKey::Name; });
    // Read through a const view: the list is shared with its source, and a sorted one needs no
    // copy of its own.
    const QList<DMEntryPtr>& stored = entries;
    // Lists mostly come from the database in order already: one pass of comparisons tells, and
    // costs less than a collation key for every name. A stable sort of a sorted list keeps it.
    // Each name is folded once, into one of two buffers: the name before and this one.
    const auto before = [&](qsizetype left, QStringView leftName, qsizetype right, QStringView rightName) {
        for (const auto& [key, ascending] : order) {
            const int result = key == SortKey::Name ? collator.compare(leftName, rightName)
                                                    : compareByKey(stored[left], stored[right], key);
            if (result != 0)
                return ascending ? result < 0 : result > 0;
        }
        return false;
    };
    FoldBuffer buffers[2];
    QString unicode[2];
    const auto nameAt = [&](qsizetype i) {
        return byName ? foldName(stored[i]->name(), buffers[i % 2], unicode[i % 2]) : QStringView();
    };
    bool sorted = true;
    QStringView previous = nameAt(0);
    for (qsizetype i = 1; sorted && i < entries.size(); ++i) {
        const QStringView current = nameAt(i);
        sorted = !before(i, current, i - 1, previous);
        previous = current;
    }
    if (sorted)
        return;

    std::vector<QString> folded;
    if (byName) {
        folded.reserve(size_t(entries.size()));
        for (const DMEntryPtr& entry : stored)
            folded.push_back(foldedName(entry->name()));
    }

    std::vector<SortItem> items;
    items.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        items.push_back(
            {stored[i], byName ? std::optional(collator.sortKey(folded[size_t(i)])) : std::nullopt});
    // Positions are sorted rather than the items: moving a position is cheaper than moving keys.
    std::vector<size_t> positions(items.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = i;
    std::stable_sort(positions.begin(), positions.end(), [&](size_t left, size_t right) {
        for (const auto& [key, ascending] : order) {
            const int result = key == SortKey::Name
                                   ? items[left].nameKey->compare(*items[right].nameKey)
                                   : compareByKey(items[left].entry, items[right].entry, key);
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
                         return collator.compare(foldedName(a->name()), foldedName(b->name())) < 0;
                     });
}

} // namespace rr
