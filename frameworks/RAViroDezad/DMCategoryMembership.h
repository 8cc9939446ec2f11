#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace rr {

class Notification;

// Which entries a category holds, changed in the model: moving entries between categories,
// storing an entry under a category and adding a new one. Each change is announced
// (DMCategoryMembershipDidChangeNotification; deletions announce themselves), so that whoever
// holds loaded categories or lists records follows it instead of being told by the caller.
class DMCategoryMembership {
  public:
    struct MoveOutcome {
        // Stored under the target now.
        QList<DMEntryPtr> moved;
        // Entries whose save failed; each stays in the category it is stored in.
        int failed = 0;
        QString firstError;
    };

    // What a DMCategoryMembershipDidChangeNotification says.
    struct Change {
        QList<DMEntryPtr> entries;
        // The category they joined, and for each entry the one it left (empty for a new one).
        QString categoryKey;
        QStringList previousCategoryKeys;
    };

    // Stores each entry under target, by key: target's list holds them, so they must not hold
    // it. The moved entries join target's list (read first, so that it is whole) and leave
    // source's when source is another loaded category; the move is announced. Throws nothing.
    static MoveOutcome moveEntries(const QList<DMEntryPtr>& entries, const DMCategoryPtr& target,
                                   const DMCategoryPtr& source = nullptr);
    // Gives the entry the category and saves it: a new one is inserted, a stored one moves
    // there. Safe on the database queue: no loaded list is touched, the announcement tells
    // their holders on the main thread. Raises what the save raises; the entry then keeps the
    // category it is stored in.
    static void storeEntry(const DMEntryPtr& entry, const DMCategoryPtr& category);
    // A new entry, stored under the category, joins its list once (a list not read yet stays
    // unread, so that it is read whole later), and this is announced.
    static void addEntry(const DMCategoryPtr& category, const DMEntryPtr& entry);
    // Entries deleted from the vault (or moved away) leave the category's list.
    static void removeEntries(const DMCategoryPtr& category, const QStringList& keys);

    static Change changeOf(const Notification& notification);
    // Keeps the lists of loaded categories as an announcement of a move or a deletion says;
    // other notifications change nothing.
    static void follow(const Notification& notification, const QList<DMCategoryPtr>& loaded);

  private:
    static void announce(const QList<DMEntryPtr>& entries, const QString& categoryKey,
                         const QStringList& previousCategoryKeys);
};

} // namespace rr

Q_DECLARE_METATYPE(QList<rr::DMEntryPtr>)
