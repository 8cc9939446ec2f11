/*
 * Keeps one count per record and one observer registration for as long as that count is above
 * zero. Each observe() needs its own ignore(), as the registration goes with the last place.
 * Changes arrive from the record by reference and go on to the host as pointers.
 */
#include "mainwindow/MainWindowRecordObserver.h"

#include "frameworks/RAViroDezad/DataModel.h"

namespace rr {

MainWindowRecordObserver::~MainWindowRecordObserver()
{
    // The records outlive the window's lists (a category keeps its entries).
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        it.key()->removeObserver(this);
}

void MainWindowRecordObserver::observe(DataModel* record)
{
    if (!record)
        return;
    // A new record starts from an inserted zero, so two calls leave the count at 2 but register
    // once.
    if (m_counts[record]++ == 0)
        record->addObserver(this);
}

void MainWindowRecordObserver::ignore(DataModel* record)
{
    auto found = m_counts.find(record);
    if (found == m_counts.end())
        return;
    if (--*found > 0)
        return;
    m_counts.erase(found);
    record->removeObserver(this);
}

void MainWindowRecordObserver::recordDidChangeDirty(DataModel& record, bool dirty)
{
    m_host.recordDidChangeDirty(&record, dirty);
}

void MainWindowRecordObserver::entryDidChangeName(DMEntry& entry)
{
    m_host.entryDidChangeName(&entry);
}

void MainWindowRecordObserver::entryDidChangeFavorite(DMEntry& entry, bool favorite)
{
    m_host.entryDidChangeFavorite(&entry, favorite);
}

void MainWindowRecordObserver::entryDidChangeAttachments(DMEntry& entry)
{
    m_host.entryDidChangeAttachments(&entry);
}

void MainWindowRecordObserver::categoryDidChangeName(DMCategory& category)
{
    m_host.categoryDidChangeName(&category);
}

void MainWindowRecordObserver::recordWillBeDestroyed(DataModel& record)
{
    // The whole count goes at once, so the destructor does not touch the dead record.
    m_counts.remove(&record);
}

} // namespace rr
