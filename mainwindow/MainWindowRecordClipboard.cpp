/*
 * Carries records and categories between the two lists, the record pasteboard and the database,
 * and handles drags from the entry list onto the source list. Copy and cut fill the pasteboard on
 * the main thread. Paste waits for a running sync session, freezes the window, saves each item on
 * the database queue, and returns to the main queue through a dispatch group to update the lists,
 * end the session and report failures. Blocks that can outlive this object test a weak pointer to
 * m_lifetime before they use it. A drag carries only list indexes and record keys, which
 * acceptDrop checks against the list as it then stands before it changes a record.
 */
#include "mainwindow/MainWindowRecordClipboard.h"

#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/RAViroDezad/DMCategoryMembership.h"
#include "frameworks/RAViroDezad/DMPasteboardTypes.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/RecordPasteboard.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <optional>
#include <vector>

namespace rr {

namespace {

// One unit of a dispatch group, left when the last copy of its pointer goes, so that no path
// (an exception, a block the queue dropped) leaves the group waiting for ever.
class GroupMember {
  public:
    // The group is taken by value, so this relies on copies of a DispatchGroup standing for the
    // same group. Entering happens here, on the caller's thread and before the block is queued, so
    // the group cannot look finished while blocks are still being handed out.
    explicit GroupMember(DispatchGroup group) : m_group(std::move(group)) { m_group.enter(); }
    ~GroupMember() { m_group.leave(); }
    // A copied member would leave the group twice after entering it once, so sharing goes through
    // a shared_ptr instead.
    GroupMember(const GroupMember&) = delete;
    GroupMember& operator=(const GroupMember&) = delete;

  private:
    DispatchGroup m_group;
};

// The records a paste saves, made from what the pasteboard holds; one that cannot be read is
// counted in failed.
template <typename Record, typename Prepare>
QList<Record> recordsToPaste(const QList<Record>& fromPasteboard, Prepare prepare, int& failed)
{
    // Keeps the pasteboard's order but closes the gaps left by unreadable records, so indexes into
    // the result do not match fromPasteboard. With three records of which the second throws, the
    // result holds two and failed goes up by one. The callers therefore size and index their saved
    // flags by the result.
    QList<Record> records;
    for (const Record& record : fromPasteboard) {
        try {
            records.append(prepare(record));
        } catch (const RurureruException& exception) {
            QVLog(QStringLiteral("A copied record could not be read: %1").arg(exception.message()));
            ++failed;
        }
    }
    return records;
}

// The entry list's drag data: which list the indexes refer to, the indexes, and the key of the
// record at each, so that a list reloaded during the drag is noticed instead of moving others.
struct DraggedRows {
    bool history = false;
    // indexes and keys run in parallel: keys.at(i) belongs to the record at indexes.at(i), and
    // both are appended to together. The indexes count records in the shown list, not table rows,
    // so the title row of search results is already taken off.
    QList<int> indexes;
    QStringList keys;
};

constexpr quint32 kDraggedRowsMagic = 0x52524452; // "RRDR"
constexpr quint8 kDraggedRowsVersion = 1;

// Writes a header of magic, version, list flag and row count (4 + 1 + 4 + 4 = 13 bytes), then an
// index and a key for each row. A change to this layout needs the same change in
// unarchiveDraggedRows and a new version number.
QByteArray archiveDraggedRows(const DraggedRows& rows)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Pins the stream's encoding, which the reader pins to the same value; otherwise the two could
    // drift apart with the Qt default.
    out.setVersion(QDataStream::Qt_6_4);
    out << kDraggedRowsMagic << kDraggedRowsVersion << qint32(rows.history) << qint32(rows.indexes.size());
    for (qsizetype i = 0; i < rows.indexes.size(); ++i)
        out << qint32(rows.indexes.at(i)) << rows.keys.at(i);
    // A failed write yields an empty array, which writeRows takes as the sign not to start the
    // drag.
    return out.status() == QDataStream::Ok ? data : QByteArray();
}

// Reads the data back, refusing anything that is not exactly what archiveDraggedRows wrote
// for a list of listSize rows.
std::optional<DraggedRows> unarchiveDraggedRows(const QByteArray& data, qsizetype listSize, QString& error)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint8 version = 0;
    // Starting at -1 makes a value that was never read fail the range checks below.
    qint32 list = -1, count = -1;
    in >> magic >> version >> list >> count;
    if (in.status() != QDataStream::Ok || magic != kDraggedRowsMagic || version != kDraggedRowsVersion) {
        error = QStringLiteral("not row data of this version");
        return std::nullopt;
    }
    // The count is bounded before the loop, so a wrong number cannot drive a long run of reads.
    // Zero is refused as well, since writeRows does not start a drag without rows.
    if ((list != 0 && list != 1) || count <= 0 || count > listSize) {
        error = QStringLiteral("bad list or row count");
        return std::nullopt;
    }
    DraggedRows rows;
    rows.history = list == 1;
    QSet<int> seen;
    for (qint32 i = 0; i < count; ++i) {
        qint32 index = -1;
        QString key;
        in >> index >> key;
        // Indexes must be distinct and inside the list. For a list of 3 rows, indexes 0 and 2
        // pass, while 3 fails the range check and a second 2 fails as a duplicate, which would
        // otherwise put the same record in the drop twice.
        if (in.status() != QDataStream::Ok || index < 0 || index >= listSize || seen.contains(index) ||
            key.isEmpty()) {
            error = QStringLiteral("bad row %1").arg(i);
            return std::nullopt;
        }
        seen.insert(index);
        rows.indexes.append(index);
        rows.keys.append(key);
    }
    // Bytes left after the announced rows mean that the count and the content disagree, so the
    // whole archive is refused.
    if (!in.atEnd()) {
        error = QStringLiteral("trailing data");
        return std::nullopt;
    }
    return rows;
}

} // namespace

const QString MainWindowRecordClipboard::EntriesTableRowIndexDataType =
    QStringLiteral("EntriesTableRowIndexDataType");

// ---------------------------------------------------------------------------------------------
// Helpers

DMCategoryPtr MainWindowRecordClipboard::selectedCategory() const
{
    // Null when the selected row holds no category, as with a smart group; callers use that to
    // tell whether records can be pasted or leave the list.
    return m_host.categoryOfSourceRow(m_host.selectedSourceRow());
}

// Compares keys and not pointers, so two objects for the same category count as equal. Search
// results give false even while the category's row is selected, because the entry list is then not
// showing that category.
bool MainWindowRecordClipboard::showsCategory(const DMCategoryPtr& category) const
{
    const DMCategoryPtr shown = selectedCategory();
    return category && shown && !m_host.showsSearchResults() && shown->key() == category->key();
}

// ---------------------------------------------------------------------------------------------
// Validation

QKTableViewResponder::Operations MainWindowRecordClipboard::operations() const
{
    // Select All is left to the table itself.
    return QKTableViewResponder::Copy | QKTableViewResponder::Paste | QKTableViewResponder::Delete |
           QKTableViewResponder::Cut | QKTableViewResponder::ValidateAction |
           QKTableViewResponder::ValidatePasteAction;
}

// Stricter than validateAction's answer for Paste: here a session that blocks the database refuses
// at once, while there the command stays enabled because paste does its own waiting.
bool MainWindowRecordClipboard::validatePaste(const QKTableView* list) const
{
    if (QVSession::sharedSession().shouldBlockDatabaseOperations())
        return false;
    return canPasteInto(list);
}

// Copied categories can go into the source list whatever is selected, but entries need a selected
// category to receive them, in either list. Both places that validate a paste share this rule.
bool MainWindowRecordClipboard::canPasteInto(const QKTableView* list) const
{
    const bool canPasteEntries = selectedCategory() && m_pasteboard.canReadObjects({DMEntryPasteboardType});
    if (list == m_host.sourceListView())
        return m_pasteboard.canReadObjects({DMCategoryPasteboardType}) || canPasteEntries;
    if (list == m_host.entryListView())
        return canPasteEntries;
    QVLog(QStringLiteral("unrecognized tableView %1").arg(list ? list->objectName() : QString()));
    return false;
}

bool MainWindowRecordClipboard::validateAction(const QKTableView* list, const QString& command) const
{
    // Comes before the Paste case on purpose: suspended commands turn Paste off too, unlike a sync
    // session.
    if (m_host.recordCommandsSuspended())
        return false;
    // A paste waits for a sync session's end itself, so the session does not disable it here.
    if (command == QKTableView::PasteCommand)
        return canPasteInto(list);
    // Read only after Paste has been answered, since a paste does not depend on target rows and
    // must work in an empty list.
    const QList<int> targets = m_host.commandTargets(list);
    if (list == m_host.sourceListView()) {
        // One target row without a category, such as a smart group, disables the command for the
        // whole selection. The emptiness test is needed because all_of is true for an empty list.
        if (command == QKTableView::CopyCommand || command == QKTableView::DeleteCommand)
            return !targets.isEmpty() && std::all_of(targets.begin(), targets.end(), [this](int row) {
                return m_host.categoryOfSourceRow(row) != nullptr;
            });
        return false;
    }
    if (list == m_host.entryListView()) {
        const bool hasRecords = !m_host.recordsAtListIndexes(targets).isEmpty();
        if (command == QKTableView::CopyCommand || command == QKTableView::DeleteCommand)
            return hasRecords;
        // Cut needs a real category on show as well as records, so it is off in smart groups,
        // where Copy and Delete still work.
        if (command == QKTableView::CutCommand)
            return selectedCategory() && hasRecords;
        return command == QKTableView::SelectAllCommand;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Copy and cut

void MainWindowRecordClipboard::copy(QKTableView* list, QObject* sender)
{
    if (list != m_host.sourceListView() && list != m_host.entryListView()) {
        QVLog(QStringLiteral("Unrecognized table for copy request, tableView: %1 sender: %2")
                  .arg(list ? list->objectName() : QString(), sender ? sender->objectName() : QString()));
        m_host.refuseCommand();
        return;
    }
    // With no targets the pasteboard keeps what it held, and the empty list of copies below leads
    // to the refusal.
    const QList<int> targets = m_host.commandTargets(list);
    if (!targets.isEmpty())
        m_pasteboard.clear();

    // The copies are made here, on the main thread that owns the records: copying reads what
    // the user may be editing, and the copies must belong to this thread too.
    QList<RecordPasteboard::Item> copies;
    try {
        if (list == m_host.entryListView()) {
            for (const DMEntryPtr& entry : m_host.recordsAtListIndexes(targets))
                copies.append({DMEntryPasteboardType, std::any(entry->copy())});
        } else {
            for (int row : targets) {
                const DMCategoryPtr category = m_host.categoryOfSourceRow(row);
                if (!category) {
                    QVLog(QStringLiteral("Out of bounds categories row when attempting to copy %1").arg(row));
                    continue;
                }
                copies.append({DMCategoryPasteboardType, std::any(category->copy())});
            }
        }
    } catch (const RurureruException& exception) {
        QVLog(QStringLiteral("The records could not be read for copying: %1").arg(exception.message()));
        // Drops the copies made before the failure too, so an unreadable record refuses the whole
        // command instead of leaving part of the selection on the pasteboard.
        copies.clear();
    }
    if (copies.isEmpty()) {
        m_host.refuseCommand();
        return;
    }
    m_pasteboard.writeObjects(std::move(copies));
    // Paste depends on what the record pasteboard holds.
    m_host.clipboardDidChange();
}

void MainWindowRecordClipboard::cut(QKTableView* list)
{
    if (list != m_host.entryListView())
        return;
    const QList<int> targets = m_host.commandTargets(list);
    if (targets.isEmpty()) {
        m_host.refuseCommand();
        return;
    }
    const QList<DMEntryPtr> records = m_host.recordsAtListIndexes(targets);
    if (!records.isEmpty()) {
        // The records themselves: they stay in the vault and in their category until a paste
        // gives them another.
        m_pasteboard.clear();
        // Writes the same type as copy does. pasteEntries tells the two apart by isNewRecord(): a
        // copy is new and gets copied again, a cut record is not and is stored itself in its new
        // category.
        m_pasteboard.writeObjects(DMEntryPasteboardType, records);
        m_host.removeFromShownList(targets);
        m_host.clipboardDidChange();
    }
    // Selects the row above the topmost cut one, whose position the removal does not change. If
    // indexes 3 and 4 were cut, row 2 is selected; in search results the title row shifts
    // everything by one, so it is row 3. At index 0 there is nothing above, and the host shows
    // whatever is selected now. targets is known not to be empty here.
    const int first = *std::min_element(targets.begin(), targets.end());
    if (first >= 1)
        list->selectRow(first - 1 + (m_host.showsSearchResults() ? 1 : 0));
    else
        m_host.showSelectedRecord();
}

// ---------------------------------------------------------------------------------------------
// Paste

void MainWindowRecordClipboard::paste(QKTableView* list)
{
    // The wait may outlast both this object and the table. The weak pointer and the QPointer let
    // the block notice either; the raw this must not be used before that test.
    std::weak_ptr<bool> alive = m_lifetime;
    QPointer<QKTableView> table(list);
    QVSessionWaiter::waitWithWindow(m_host.alertWindow(), tr("Paste"), [this, alive, table] {
        // The lists, the pasteboard and the window freeze are handled on the main queue. The
        // target category is looked up only there too, so entries go to the category selected once
        // the wait is over, not when Paste was chosen.
        Dispatch::main([this, alive, table] {
            if (alive.expired() || !table)
                return;
            std::shared_ptr<void> blocking = m_host.blockWindow();
            if (table == m_host.sourceListView()) {
                const QList<DMCategoryPtr> categories =
                    m_pasteboard.readObjects<DMCategoryPtr>(DMCategoryPasteboardType);
                if (!categories.isEmpty()) {
                    pasteCategories(categories, std::move(blocking));
                    return;
                }
            }
            // Also reached from the source list when the pasteboard holds no categories: entries
            // pasted there go into the selected category.
            pasteEntries(std::move(blocking));
        });
    });
}

// Saves one block per category and gathers the results once the group is empty. blocking travels
// into the final block, which keeps the window frozen while the saves run.
void MainWindowRecordClipboard::pasteCategories(const QList<DMCategoryPtr>& fromPasteboard,
                                                std::shared_ptr<void> blocking)
{
    // Fresh copies each time, so that pasting twice gives two sets of records.
    int failed = 0;
    const QList<DMCategoryPtr> pasted = recordsToPaste(
        fromPasteboard, [](const DMCategoryPtr& category) { return category->copy(); }, failed);
    // One char per category and not vector<bool>, whose packed elements share bytes: each block
    // then writes memory of its own. The flags are read only after the group has emptied.
    auto saved = std::make_shared<std::vector<char>>(pasted.size(), 0);
    DispatchGroup group;
    VeilDBManager& manager = m_host.recordStore();
    for (qsizetype i = 0; i < pasted.size(); ++i) {
        // The loop's own pointer goes at the end of the turn, leaving the queued block to hold the
        // group open until it is done.
        auto member = std::make_shared<GroupMember>(group);
        const DMCategoryPtr category = pasted.at(i);
        manager.inQueueAsync([member, category, saved, i] {
            // The category's save also stores its entries, under the new category.
            category->setEndSessionWhenSaving(false);
            try {
                category->save();
                (*saved)[size_t(i)] = 1;
            } catch (const std::exception& exception) {
                QVLog(QStringLiteral("A pasted category could not be saved: %1")
                          .arg(QString::fromUtf8(exception.what())));
            }
            // Reached after a failed save as well, because the exception is caught above. The
            // switch is off only during the save, so the batch ends the session once, in the final
            // block, instead of once per category.
            category->setEndSessionWhenSaving(true);
        });
    }
    std::weak_ptr<bool> alive = m_lifetime;
    group.notify(Dispatch::mainQueue(), [this, alive, pasted, saved, failed, blocking]() mutable {
        if (alive.expired())
            return;
        QList<DMCategoryPtr> added;
        for (qsizetype i = 0; i < pasted.size(); ++i)
            if ((*saved)[size_t(i)])
                added.append(pasted.at(i));
        // Adds copies that failed to saves that failed. Of 5 categories, if 1 cannot be copied and
        // 1 of the other 4 is not saved, added holds 3 and the result is 1 + (4 - 3) = 2.
        const int notSaved = failed + int(pasted.size() - added.size());
        if (!added.isEmpty())
            m_host.addPastedCategories(added);
        // Lets go of the freeze before the selection changes and before an alert may open. This
        // reset is why the lambda is mutable.
        blocking.reset();
        // value(0) is a null pointer when nothing was saved, so the host must accept null here.
        m_host.showSourceListWithCategory(added.value(0));
        if (!added.isEmpty()) {
            QVStatisticsMessenger::postAction(QVStatisticsActionPasteCategories);
            QVSession::sharedSession().endSession();
        }
        if (notSaved > 0)
            showPasteFailure(notSaved);
    });
}

void MainWindowRecordClipboard::pasteEntries(std::shared_ptr<void> blocking)
{
    // Fetched once and captured, so that the entries of one paste share a category even if the
    // selection changes. Returning early drops blocking and with it this paste's hold on the
    // window.
    const DMCategoryPtr category = selectedCategory();
    if (!category) {
        QVLog(QStringLiteral("Out of bounds category row when attempting to past entries %1")
                  .arg(m_host.selectedSourceRow()));
        return;
    }
    const QList<DMEntryPtr> fromPasteboard = m_pasteboard.readObjects<DMEntryPtr>(DMEntryPasteboardType);
    if (fromPasteboard.isEmpty())
        return;

    // A copy on the pasteboard is copied again for each paste; a cut record is moved itself.
    int failed = 0;
    const QList<DMEntryPtr> pasted = recordsToPaste(
        fromPasteboard, [](const DMEntryPtr& entry) { return entry->isNewRecord() ? entry->copy() : entry; },
        failed);
    auto saved = std::make_shared<std::vector<char>>(pasted.size(), 0);
    DispatchGroup group;
    VeilDBManager& manager = m_host.recordStore();
    std::weak_ptr<bool> alive = m_lifetime;
    for (qsizetype i = 0; i < pasted.size(); ++i) {
        auto member = std::make_shared<GroupMember>(group);
        const DMEntryPtr entry = pasted.at(i);
        manager.inQueueAsync([this, alive, member, entry, category, saved, i] {
            entry->setEndSessionWhenSaving(false);
            // this is used only past this test. The early return has to restore the entry's switch
            // itself, since addEntry's completion, which normally does it, will not run.
            if (alive.expired()) {
                entry->setEndSessionWhenSaving(true);
                return;
            }
            // The completion holds member, so the group stays open until it has run on the main
            // queue and not merely until the save is over. Without that, the final block could
            // read the flags before they are set.
            addEntry(entry, category, [member, entry, saved, i](bool added) {
                entry->setEndSessionWhenSaving(true);
                (*saved)[size_t(i)] = added ? 1 : 0;
            });
        });
    }
    group.notify(Dispatch::mainQueue(), [this, alive, pasted, category, saved, failed, blocking]() mutable {
        if (alive.expired())
            return;
        // last ends up as the last saved entry in pasteboard order, and the one to select. With
        // flags 1, 1, 0 it is the second entry and notSaved is failed + 1; with none saved it
        // stays null, and neither selection nor session end follows.
        DMEntryPtr last;
        int notSaved = failed;
        for (qsizetype i = 0; i < pasted.size(); ++i) {
            if ((*saved)[size_t(i)])
                last = pasted.at(i);
            else
                ++notSaved;
        }
        // Resorting matters only if the list still shows the category pasted into.
        if (showsCategory(category))
            m_host.resortEntryList();
        if (last)
            QVStatisticsMessenger::postAction(QVStatisticsActionPasteEntries);
        blocking.reset();
        if (last) {
            const QKTableView* list = m_host.entryListView();
            QVLog(QStringLiteral(
                      "Attempting to select %1 and there are this number of rows in the tableview %2")
                      .arg(m_host.indexOfListedEntry(last))
                      .arg(list && list->model() ? list->model()->rowCount() : 0));
            m_host.selectRecord(last);
            QVSession::sharedSession().endSession();
        }
        if (notSaved > 0)
            showPasteFailure(notSaved);
    });
}

// Called on the database queue by pasteEntries. The outcome is posted to the main queue for
// success and failure alike, so a caller can count on one completion per entry and touch
// main-thread state in it.
void MainWindowRecordClipboard::addEntry(const DMEntryPtr& entry, const DMCategoryPtr& category,
                                         std::function<void(bool added)> completion)
{
    bool saved = false;
    try {
        // The lists take it in as the model announces it, before the completion runs.
        DMCategoryMembership::storeEntry(entry, category);
        saved = true;
    } catch (const std::exception& exception) {
        QVLog(QStringLiteral("A record could not be saved in its category: %1")
                  .arg(QString::fromUtf8(exception.what())));
    }
    Dispatch::main([saved, completion = std::move(completion)] {
        if (completion)
            completion(saved);
    });
}

// failed counts pasteboard items, so a category that was not saved counts as one, whatever number
// of entries it holds. The alert is a child of the window because the sheet stays open after this
// method returns.
void MainWindowRecordClipboard::showPasteFailure(int failed)
{
    QWidget* window = m_host.alertWindow();
    auto* alert = new Alert(window);
    alert->setAlertStyle(Alert::Style::Warning);
    alert->setMessageText(tr("Some records could not be pasted"));
    alert->setInformativeText(
        tr("%n record(s) could not be saved in the vault. Nothing else was changed.", nullptr, failed));
    alert->addButton(tr("OK"));
    alert->beginSheetModalForWindow(window, {});
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

bool MainWindowRecordClipboard::writeRows(QKTableView* list, const QList<int>& rows, QMimeData* data)
{
    if (list != m_host.entryListView() || !data)
        return false;
    DraggedRows dragged;
    dragged.history = m_host.showsHistory();
    // Search results have a title row on top, so table rows and list indexes differ by one: row 3
    // is index 2, and the title itself becomes -1 and is skipped below.
    const int offset = m_host.showsSearchResults() ? 1 : 0;
    for (int row : rows) {
        const int index = row - offset;
        const QList<DMEntryPtr> record = m_host.recordsAtListIndexes({index});
        if (index < 0 || record.isEmpty() || dragged.indexes.contains(index))
            continue;
        dragged.indexes.append(index);
        dragged.keys.append(record.first()->key());
    }
    // A selection of nothing but title rows starts no drag.
    if (dragged.indexes.isEmpty())
        return false;
    const QByteArray archive = archiveDraggedRows(dragged);
    if (archive.isEmpty())
        return false;
    data->setData(EntriesTableRowIndexDataType, archive);
    QVStatisticsMessenger::postAction(QVStatisticsActionDragEntries);
    return true;
}

// Decides only what the pointer shows during the drag, so it looks at the format and not at the
// content; acceptDrop reads and checks the rows. Drops between rows are refused, as a record can
// only go onto a row.
Qt::DropAction MainWindowRecordClipboard::validateDrop(QKTableView* list, const QMimeData* data,
                                                       QObject* source, int row,
                                                       QKTableViewResponder::DropOperation operation) const
{
    // Only the entry list's own drags: a drag from another program has no source here.
    if (list != m_host.sourceListView() || !source || source != m_host.entryListView() ||
        operation != QKTableViewResponder::DropOperation::On || !data ||
        !data->hasFormat(EntriesTableRowIndexDataType))
        return Qt::IgnoreAction;
    // Tested before the category lookup, which would refuse a favourites row that holds no
    // category.
    if (m_host.isFavoritesRow(row))
        return Qt::MoveAction;
    const DMCategoryPtr target = m_host.categoryOfSourceRow(row);
    if (!target)
        return Qt::IgnoreAction;
    // Looks at the record in the detail pane, not at the dragged keys: a drop on the category that
    // record already has is refused.
    const DMEntryPtr shown = m_host.shownRecord();
    if (shown && shown->category_id() == target->key())
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool MainWindowRecordClipboard::acceptDrop(QKTableView* list, const QMimeData* data, int row,
                                           QKTableViewResponder::DropOperation operation)
{
    if (!data || !data->hasFormat(EntriesTableRowIndexDataType) ||
        operation != QKTableViewResponder::DropOperation::On || list != m_host.sourceListView())
        return false;
    QString error;
    // The bound is the list's present size, so a list that shrank during the drag can already fail
    // here.
    const std::optional<DraggedRows> dragged =
        unarchiveDraggedRows(data->data(EntriesTableRowIndexDataType), m_host.shownListSize(), error);
    // The same index means another record in the other list, so a switch to or from the history
    // refuses the drop.
    if (!dragged || dragged->history != m_host.showsHistory()) {
        QVLog(QStringLiteral("Error unarchiving rowData while accepting drop: %1")
                  .arg(dragged ? QStringLiteral("the list shown has changed") : error));
        return false;
    }
    QList<DMEntryPtr> records;
    for (qsizetype i = 0; i < dragged->indexes.size(); ++i) {
        const QList<DMEntryPtr> record = m_host.recordsAtListIndexes({dragged->indexes.at(i)});
        // Catches a reload that kept the size but moved the rows: if index 2 now holds a record
        // with another key, the whole drop is refused. The records are gathered first and changed
        // afterwards, so a mismatch at the last row leaves the earlier ones untouched.
        if (record.isEmpty() || record.first()->key() != dragged->keys.at(i)) {
            QVLog("Error unarchiving rowData while accepting drop: the rows changed during the drag");
            return false;
        }
        records.append(record.first());
    }

    if (m_host.isFavoritesRow(row)) {
        for (const DMEntryPtr& entry : std::as_const(records)) {
            // Spares a record that is already marked a needless save.
            if (entry->is_favorite())
                continue;
            try {
                entry->setIs_favorite(true);
                entry->save();
            } catch (const RurureruException& exception) {
                // One record's failure is logged and the loop goes on to the rest.
                QVLog(QStringLiteral("A record could not be marked favourite: %1").arg(exception.message()));
            }
        }
        return true;
    }
    // The target is checked before any row leaves the list.
    const DMCategoryPtr target = m_host.categoryOfSourceRow(row);
    if (!target) {
        QVLog(QStringLiteral("Bad category row when attempting to drag %1").arg(row));
        return false;
    }
    return moveDroppedEntries(records, target);
}

bool MainWindowRecordClipboard::moveDroppedEntries(const QList<DMEntryPtr>& dropped,
                                                   const DMCategoryPtr& target)
{
    // Smart groups and search results keep their rows: the records still belong there.
    const bool leaveList = !m_host.showsSearchResults() && selectedCategory();
    if (leaveList && m_host.editsRecord())
        m_host.leaveEditMode();

    // The data model keeps the categories' lists in step and announces the move; the lists
    // drop the rows that left the category shown.
    const DMCategoryMembership::MoveOutcome outcome = DMCategoryMembership::moveEntries(dropped, target);
    // A partial failure does not undo the rest: with 2 records moved and 1 failed, the message
    // appears with the first error as its details, and the drop still counts as accepted. Only a
    // drop that moved nothing returns false.
    if (outcome.failed > 0)
        m_host.reportRecordActionError(tr("Some entries could not be moved."), outcome.firstError);
    if (outcome.moved.isEmpty())
        return false;
    QVStatisticsMessenger::postAction(QVStatisticsActionDragEntries);
    return true;
}

} // namespace rr
