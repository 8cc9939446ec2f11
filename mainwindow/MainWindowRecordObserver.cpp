#include "mainwindow/MainWindowRecordObserver.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DataModel.h"

namespace rr {

void MainWindowRecordObserver::observe(DataModel* record)
{
    if (!record)
        return;
    if (m_counts[record]++ > 0)
        return;
    if (!m_context)
        m_context = std::make_unique<QObject>();
    QObject* context = m_context.get();
    Host* host = &m_host;
    QObject::connect(record, &DataModel::dirtyChanged, context,
                     [host, record](bool dirty) { host->recordDidChangeDirty(record, dirty); });
    if (auto* entry = qobject_cast<DMEntry*>(record)) {
        QObject::connect(entry, &DMEntry::isFavoriteChanged, context,
                         [host, entry](bool favorite) { host->entryDidChangeFavorite(entry, favorite); });
        QObject::connect(entry, &DMEntry::hasAttachmentsChanged, context,
                         [host, entry] { host->entryDidChangeAttachments(entry); });
        QObject::connect(entry, &DMEntry::nameChanged, context,
                         [host, entry] { host->entryDidChangeName(entry); });
    } else if (auto* category = qobject_cast<DMCategory*>(record)) {
        QObject::connect(category, &DMCategory::nameChanged, context,
                         [host, category] { host->categoryDidChangeName(category); });
    }
}

void MainWindowRecordObserver::ignore(DataModel* record)
{
    auto found = m_counts.find(record);
    if (found == m_counts.end())
        return;
    if (--*found > 0)
        return;
    m_counts.erase(found);
    QObject::disconnect(record, nullptr, m_context.get(), nullptr);
}

} // namespace rr
