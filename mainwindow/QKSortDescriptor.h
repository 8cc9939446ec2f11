#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"

#include <QList>
#include <QString>

namespace rr {

// One key of an entry-list order: "name" (localized, case-insensitive), "is_favorite",
// "touched_at", "created_at" or "updated_at". Time stamps are UTC text, so they order as text.
struct QKSortDescriptor {
    QString key;
    bool ascending = true;

    static QKSortDescriptor modelName() { return {QStringLiteral("name"), true}; }
    static QKSortDescriptor favorite() { return {QStringLiteral("is_favorite"), false}; }
    static QKSortDescriptor recent() { return {QStringLiteral("touched_at"), false}; }

    bool operator==(const QKSortDescriptor&) const = default;
};

// Sorts by the descriptors in turn; equal records keep their order.
void sortEntries(QList<DMEntryPtr>& entries, const QList<QKSortDescriptor>& descriptors);
// By name, as the source list orders its categories.
void sortCategoriesByName(QList<DMCategoryPtr>& categories);

} // namespace rr
