#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"

#include <QList>
#include <QString>
#include <functional>

namespace rr {

class RurureruException;

// A row of the History list: a section title, or a record.
struct HistoryListItem {
    QString sectionTitle;
    DMEntryPtr entry;
    bool isSectionTitle() const { return !entry; }
};
using HistoryList = QList<HistoryListItem>;

// Reads from the vault the records the entry list shows for a source-list row. A read that
// fails gives what it could (usually nothing), and its message is kept to be shown in place of
// the count until a read succeeds, so that an unreadable list never passes for an empty one.
class MainWindowListLoader {
  public:
    // Each read forgets the failure of the one before.
    QList<DMEntryPtr> favorites();
    QList<DMEntryPtr> recents();
    // Newest first.
    QList<DMEntryPtr> notes();
    // Loads the category's records first.
    QList<DMEntryPtr> entriesOf(const DMCategoryPtr& category);
    // A section title before the records of each age bucket; buckets without records are left out.
    HistoryList history();

    // The message shown in place of the count; empty while the last read succeeded.
    const QString& failure() const { return m_failure; }
    void clearFailure() { m_failure.clear(); }
    // Also for reads made elsewhere (the search); what names the list in the log only.
    void readFailed(const QString& what, const RurureruException& exception);

  private:
    // Runs one read, forgetting the last failure first; what names the list in the log.
    QList<DMEntryPtr> read(const QString& what, const std::function<QList<DMEntryPtr>()>& reader);

    QString m_failure;
};

} // namespace rr
