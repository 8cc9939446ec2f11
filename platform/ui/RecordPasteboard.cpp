/*
 * Keeps records in process memory on pasteboards found by name. One mutex guards the registry and
 * each pasteboard has its own for items and change count, so work on one does not hold up finding
 * another.
 */
#include "platform/ui/RecordPasteboard.h"

#include <map>
#include <memory>

namespace rr {

RecordPasteboard& RecordPasteboard::named(const QString& name)
{
    static std::mutex registryMutex;
    static std::map<QString, std::unique_ptr<RecordPasteboard>> registry;
    std::lock_guard lock(registryMutex);
    // The lookup inserts a null pointer for a new name, filled in just below. Entries are never
    // erased, so the reference handed out stays valid.
    std::unique_ptr<RecordPasteboard>& pasteboard = registry[name];
    if (!pasteboard)
        pasteboard.reset(new RecordPasteboard(name));
    return *pasteboard;
}

void RecordPasteboard::writeObjects(QList<Item> items)
{
    QList<Item> old;
    {
        std::lock_guard lock(m_mutex);
        old.swap(m_items);
        m_items = std::move(items);
        ++m_changeCount;
    }
    // `old` goes out of scope here, outside the lock: a payload's destructor may be slow.
}

bool RecordPasteboard::canReadObjects(const QStringList& types) const
{
    std::lock_guard lock(m_mutex);
    for (const Item& item : m_items)
        if (types.contains(item.type))
            return true;
    return false;
}

// Answers copies of the items, so the caller can use them without the lock while others write.
QList<RecordPasteboard::Item> RecordPasteboard::readObjects(const QStringList& types) const
{
    std::lock_guard lock(m_mutex);
    QList<Item> found;
    for (const Item& item : m_items)
        if (types.contains(item.type))
            found.append(item);
    return found;
}

void RecordPasteboard::clear()
{
    // Counts as a change even when the pasteboard was already empty.
    writeObjects({});
}

int RecordPasteboard::changeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_changeCount;
}

} // namespace rr
