#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rr {

// Which entries a category holds, changed in the model: moving entries between categories,
// adding a new one and forgetting deleted ones keep the categories' loaded lists in step with
// what is stored, so that a window showing a category only reads it.
class DMCategoryMembership {
  public:
    struct MoveOutcome {
        // Stored under the target now.
        QList<DMEntryPtr> moved;
        // Entries whose save failed; each stays in the category it is stored in.
        int failed = 0;
        QString firstError;
    };

    // Stores each entry under target, by key: target's list holds them, so they must not hold
    // it. The moved entries join target's list (read first, so that it is whole) and leave
    // source's when source is another loaded category. Throws nothing.
    static MoveOutcome moveEntries(const QList<DMEntryPtr>& entries, const DMCategoryPtr& target,
                                   const DMCategoryPtr& source);
    // A stored entry of the category joins its list, once; a list not read yet stays unread, so
    // that it is read whole later.
    static void addEntry(const DMCategoryPtr& category, const DMEntryPtr& entry);
    // Entries deleted from the vault (or moved away) leave the category's list.
    static void removeEntries(const DMCategoryPtr& category, const QStringList& keys);
};

} // namespace rr
