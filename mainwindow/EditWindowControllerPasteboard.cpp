// Whole records on the record pasteboard (copy, cut, paste, delete from the two lists) and
// entries dragged from the entry list onto the source list.
#include "mainwindow/EditWindowController.h"

#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/RAViroDezad/DMPasteboardTypes.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/QKListModels.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/RecordPasteboard.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QSet>
#include <optional>
#include <vector>

namespace rr {

const QString EditWindowController::EntriesTableRowIndexDataType =
    QStringLiteral("EntriesTableRowIndexDataType");

namespace {

// Usage actions.

// One unit of a dispatch group, left when the last copy of its pointer goes, so that no path
// (an exception, a block the queue dropped) leaves the group waiting for ever.
class GroupMember {
  public:
    explicit GroupMember(DispatchGroup group) : m_group(std::move(group)) { m_group.enter(); }
    ~GroupMember() { m_group.leave(); }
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
    EditWindowController::EntryList list = EditWindowController::EntryList::Entries;
    QList<int> indexes;
    QStringList keys;
};

constexpr quint32 kDraggedRowsMagic = 0x52524452; // "RRDR"
constexpr quint8 kDraggedRowsVersion = 1;

QByteArray archiveDraggedRows(const DraggedRows& rows)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kDraggedRowsMagic << kDraggedRowsVersion
        << qint32(rows.list == EditWindowController::EntryList::History) << qint32(rows.indexes.size());
    for (qsizetype i = 0; i < rows.indexes.size(); ++i)
        out << qint32(rows.indexes.at(i)) << rows.keys.at(i);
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
    qint32 list = -1, count = -1;
    in >> magic >> version >> list >> count;
    if (in.status() != QDataStream::Ok || magic != kDraggedRowsMagic || version != kDraggedRowsVersion) {
        error = QStringLiteral("not row data of this version");
        return std::nullopt;
    }
    if ((list != 0 && list != 1) || count <= 0 || count > listSize) {
        error = QStringLiteral("bad list or row count");
        return std::nullopt;
    }
    DraggedRows rows;
    rows.list =
        list == 1 ? EditWindowController::EntryList::History : EditWindowController::EntryList::Entries;
    QSet<int> seen;
    for (qint32 i = 0; i < count; ++i) {
        qint32 index = -1;
        QString key;
        in >> index >> key;
        if (in.status() != QDataStream::Ok || index < 0 || index >= listSize || seen.contains(index) ||
            key.isEmpty()) {
            error = QStringLiteral("bad row %1").arg(i);
            return std::nullopt;
        }
        seen.insert(index);
        rows.indexes.append(index);
        rows.keys.append(key);
    }
    if (!in.atEnd()) {
        error = QStringLiteral("trailing data");
        return std::nullopt;
    }
    return rows;
}

} // namespace

RecordPasteboard& EditWindowController::recordPasteboard()
{
    return RecordPasteboard::named(RecordPasteboardName);
}

// ---------------------------------------------------------------------------------------------
// Helpers

QList<DMEntryPtr> EditWindowController::entriesAtIndexes(const QList<int>& indexes) const
{
    const bool history = shownEntryList() == EntryList::History;
    QList<DMEntryPtr> records;
    for (int index : indexes) {
        const DMEntryPtr entry = history ? m_historyList.value(index).entry : m_entries.value(index);
        if (entry)
            records.append(entry);
    }
    return records;
}

DMCategoryPtr EditWindowController::selectedCategory() const
{
    const int index = selectedSourceListRow() - kFirstCategoryRow;
    return index >= 0 && index < m_categories.size() ? m_categories.at(index) : nullptr;
}

bool EditWindowController::showsCategory(const DMCategoryPtr& category) const
{
    const DMCategoryPtr shown = selectedCategory();
    return category && shown && !m_isSearching && shown->key() == category->key();
}

// ---------------------------------------------------------------------------------------------
// Validation

QKTableViewResponder::Operations EditWindowController::tableViewOperations(const QKTableView* tableView) const
{
    (void)tableView;
    // Select All is left to the table itself.
    return Copy | Paste | Delete | Cut | ValidateAction | ValidatePasteAction;
}

bool EditWindowController::tableViewValidatePasteAction(QKTableView* tableView)
{
    if (QVSession::sharedSession().shouldBlockDatabaseOperations())
        return false;
    return canPasteInto(tableView);
}

bool EditWindowController::canPasteInto(const QKTableView* tableView) const
{
    const RecordPasteboard& pasteboard = recordPasteboard();
    const bool canPasteEntries = selectedCategory() && pasteboard.canReadObjects({DMEntryPasteboardType});
    if (tableView == m_categoriesView)
        return pasteboard.canReadObjects({DMCategoryPasteboardType}) || canPasteEntries;
    if (tableView == m_entriesView)
        return canPasteEntries;
    QVLog(QStringLiteral("unrecognized tableView %1").arg(tableView ? tableView->objectName() : QString()));
    return false;
}

bool EditWindowController::tableViewValidateAction(QKTableView* tableView, const QString& command)
{
    if (m_applyingLargeChangeset || blockingOperationInProgress())
        return false;
    // A paste waits for a sync session's end itself, so the session does not disable it here.
    if (command == QKTableView::PasteCommand)
        return canPasteInto(tableView);
    const QList<int> targets = _targetIndexSetForTableView(tableView);
    if (tableView == m_categoriesView) {
        if (command == QKTableView::CopyCommand || command == QKTableView::DeleteCommand)
            return !targets.isEmpty() && std::all_of(targets.begin(), targets.end(),
                                                     [](int row) { return row >= kFirstCategoryRow; });
        return false;
    }
    if (tableView == m_entriesView) {
        const bool hasRecords = !entriesAtIndexes(targets).isEmpty();
        if (command == QKTableView::CopyCommand || command == QKTableView::DeleteCommand)
            return hasRecords;
        if (command == QKTableView::CutCommand)
            return selectedCategory() && hasRecords;
        return command == QKTableView::SelectAllCommand;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Copy, cut, delete

void EditWindowController::tableViewCopy(QKTableView* tableView, QObject* sender)
{
    if (tableView != m_categoriesView && tableView != m_entriesView) {
        QVLog(QStringLiteral("Unrecognized table for copy request, tableView: %1 sender: %2")
                  .arg(tableView ? tableView->objectName() : QString(),
                       sender ? sender->objectName() : QString()));
        beep();
        return;
    }
    const QList<int> targets = _targetIndexSetForTableView(tableView);
    RecordPasteboard& pasteboard = recordPasteboard();
    if (!targets.isEmpty())
        pasteboard.clear();

    // The copies are made here, on the main thread that owns the records: copying reads what
    // the user may be editing, and the copies must belong to this thread too.
    QList<RecordPasteboard::Item> copies;
    try {
        if (tableView == m_entriesView) {
            for (const DMEntryPtr& entry : entriesAtIndexes(targets))
                copies.append({DMEntryPasteboardType, std::any(entry->copy())});
        } else {
            for (int row : targets) {
                const int index = row - kFirstCategoryRow;
                if (index < 0 || index >= m_categories.size()) {
                    QVLog(QStringLiteral("Out of bounds categories index when attempting to copy %1")
                              .arg(index));
                    continue;
                }
                copies.append({DMCategoryPasteboardType, std::any(m_categories.at(index)->copy())});
            }
        }
    } catch (const RurureruException& exception) {
        QVLog(QStringLiteral("The records could not be read for copying: %1").arg(exception.message()));
        copies.clear();
    }
    if (copies.isEmpty()) {
        beep();
        return;
    }
    pasteboard.writeObjects(std::move(copies));
    // Paste depends on what the record pasteboard holds.
    revalidateCommands();
}

void EditWindowController::tableViewCut(QKTableView* tableView, QObject* sender)
{
    (void)sender;
    if (tableView != m_entriesView)
        return;
    const QList<int> targets = _targetIndexSetForTableView(tableView);
    if (targets.isEmpty()) {
        beep();
        return;
    }
    const QList<DMEntryPtr> records = entriesAtIndexes(targets);
    if (!records.isEmpty()) {
        // The records themselves: they stay in the vault and in their category until a paste
        // gives them another.
        RecordPasteboard& pasteboard = recordPasteboard();
        pasteboard.clear();
        pasteboard.writeObjects(DMEntryPasteboardType, records);
        removeEntriesAtIndexes(targets, shownEntryList());
        revalidateCommands();
    }
    const int first = *std::min_element(targets.begin(), targets.end());
    if (first >= 1)
        m_entriesView->selectRow(first - 1 + (m_isSearching ? 1 : 0));
    else
        _respondToEntrySelection();
}

void EditWindowController::tableViewDelete(QKTableView* tableView, QObject* sender)
{
    (void)sender;
    if (tableView == m_categoriesView)
        removeCategory();
    else if (tableView == m_entriesView)
        removeEntry();
}

// ---------------------------------------------------------------------------------------------
// Paste

void EditWindowController::tableViewPaste(QKTableView* tableView, QObject* sender)
{
    (void)sender;
    QPointer<EditWindowController> self(this);
    QPointer<QKTableView> table(tableView);
    QVSessionWaiter::waitWithWindow(window(), tr("Paste"), [self, table] {
        Dispatch::main([self, table] {
            if (!self || !table)
                return;
            auto blocking = std::make_shared<BlockingOperation>(*self);
            if (table == self->m_categoriesView) {
                const QList<DMCategoryPtr> categories =
                    recordPasteboard().readObjects<DMCategoryPtr>(DMCategoryPasteboardType);
                if (!categories.isEmpty()) {
                    self->pasteCategories(categories, std::move(blocking));
                    return;
                }
            }
            self->_pasteEntriesFromPasteboard(std::move(blocking));
        });
    });
}

void EditWindowController::pasteCategories(const QList<DMCategoryPtr>& fromPasteboard,
                                           std::shared_ptr<BlockingOperation> blocking)
{
    // Fresh copies each time, so that pasting twice gives two sets of records.
    int failed = 0;
    const QList<DMCategoryPtr> pasted = recordsToPaste(
        fromPasteboard, [](const DMCategoryPtr& category) { return category->copy(); }, failed);
    auto saved = std::make_shared<std::vector<char>>(pasted.size(), 0);
    DispatchGroup group;
    VeilDBManager& manager = m_loginDelegate->veilDBManager();
    for (qsizetype i = 0; i < pasted.size(); ++i) {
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
            category->setEndSessionWhenSaving(true);
        });
    }
    QPointer<EditWindowController> self(this);
    group.notify(Dispatch::mainQueue(), [self, pasted, saved, failed, blocking]() mutable {
        if (!self)
            return;
        QList<DMCategoryPtr> added;
        for (qsizetype i = 0; i < pasted.size(); ++i)
            if ((*saved)[size_t(i)])
                added.append(pasted.at(i));
        const int notSaved = failed + int(pasted.size() - added.size());
        if (!added.isEmpty()) {
            QList<int> indexes;
            for (int i = 0; i < added.size(); ++i)
                indexes.append(i);
            self->insertCategoriesAtIndexes(added, indexes);
            sortCategoriesByName(self->m_categories);
        }
        blocking.reset();
        self->reloadSourceList();
        if (!added.isEmpty()) {
            const int row = self->indexOfCategory(added.first()) + kFirstCategoryRow;
            if (self->selectedSourceListRow() == row)
                self->_respondToCategorySelection();
            else
                self->selectCategory(row);
            QVStatisticsMessenger::postAction(QVStatisticsActionPasteCategories);
            QVSession::sharedSession().endSession();
        }
        if (notSaved > 0)
            self->showPasteFailure(notSaved);
    });
}

void EditWindowController::_pasteEntriesFromPasteboard(std::shared_ptr<BlockingOperation> blocking)
{
    const DMCategoryPtr category = selectedCategory();
    if (!category) {
        QVLog(QStringLiteral("Out of bounds category row when attempting to past entries %1")
                  .arg(selectedSourceListRow() - kFirstCategoryRow));
        return;
    }
    const QList<DMEntryPtr> fromPasteboard =
        recordPasteboard().readObjects<DMEntryPtr>(DMEntryPasteboardType);
    if (fromPasteboard.isEmpty())
        return;

    // A copy on the pasteboard is copied again for each paste; a cut record is moved itself.
    int failed = 0;
    const QList<DMEntryPtr> pasted = recordsToPaste(
        fromPasteboard, [](const DMEntryPtr& entry) { return entry->isNewRecord() ? entry->copy() : entry; },
        failed);
    auto saved = std::make_shared<std::vector<char>>(pasted.size(), 0);
    DispatchGroup group;
    VeilDBManager& manager = m_loginDelegate->veilDBManager();
    QPointer<EditWindowController> self(this);
    for (qsizetype i = 0; i < pasted.size(); ++i) {
        auto member = std::make_shared<GroupMember>(group);
        const DMEntryPtr entry = pasted.at(i);
        manager.inQueueAsync([self, member, entry, category, saved, i] {
            entry->setEndSessionWhenSaving(false);
            if (!self) {
                entry->setEndSessionWhenSaving(true);
                return;
            }
            self->_addEntry(entry, category, [member, entry, saved, i](bool added) {
                entry->setEndSessionWhenSaving(true);
                (*saved)[size_t(i)] = added ? 1 : 0;
            });
        });
    }
    group.notify(Dispatch::mainQueue(), [self, pasted, category, saved, failed, blocking]() mutable {
        if (!self)
            return;
        DMEntryPtr last;
        int notSaved = failed;
        for (qsizetype i = 0; i < pasted.size(); ++i) {
            if ((*saved)[size_t(i)])
                last = pasted.at(i);
            else
                ++notSaved;
        }
        if (self->showsCategory(category)) {
            // A sorted copy: the list must not share the category's own array.
            QList<DMEntryPtr> shown = self->m_entries;
            sortEntries(shown, self->m_sortDescriptors);
            self->setEntries(shown);
            self->reloadEntryList();
        }
        if (last)
            QVStatisticsMessenger::postAction(QVStatisticsActionPasteEntries);
        blocking.reset();
        if (last) {
            QVLog(QStringLiteral(
                      "Attempting to select %1 and there are this number of rows in the tableview %2")
                      .arg(self->indexOfEntry(last))
                      .arg(self->m_entryListModel->rowCount()));
            self->selectEntry(last);
            QVSession::sharedSession().endSession();
        }
        if (notSaved > 0)
            self->showPasteFailure(notSaved);
    });
}

void EditWindowController::_addEntry(const DMEntryPtr& entry, const DMCategoryPtr& category,
                                     std::function<void(bool added)> completion)
{
    const QString previousCategory = entry->category_id();
    bool saved = false;
    try {
        entry->setCategory(category);
        entry->save();
        saved = true;
    } catch (const std::exception& exception) {
        QVLog(QStringLiteral("A record could not be saved in its category: %1")
                  .arg(QString::fromUtf8(exception.what())));
        entry->setCategory_id(previousCategory);
    }
    QPointer<EditWindowController> self(this);
    Dispatch::main([self, entry, category, saved, completion = std::move(completion)] {
        if (self && saved)
            self->showAddedEntry(entry, category);
        if (completion)
            completion(saved);
    });
}

void EditWindowController::showAddedEntry(const DMEntryPtr& entry, const DMCategoryPtr& category)
{
    if (!showsCategory(category) || indexOfEntry(entry) >= 0)
        return;
    QList<DMEntryPtr> sorted = m_entries;
    sorted.prepend(entry);
    sortEntries(sorted, m_sortDescriptors);
    insertObjectInEntriesAtIndex(entry, int(sorted.indexOf(entry)));
}

void EditWindowController::showPasteFailure(int failed)
{
    auto* alert = new Alert(window());
    alert->setAlertStyle(Alert::Style::Warning);
    alert->setMessageText(tr("Some records could not be pasted"));
    alert->setInformativeText(
        tr("%n record(s) could not be saved in the vault. Nothing else was changed.", nullptr, failed));
    alert->addButton(tr("OK"));
    alert->beginSheetModalForWindow(window(), {});
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

bool EditWindowController::tableViewWriteRows(QKTableView* tableView, const QList<int>& rows, QMimeData* data)
{
    if (tableView != m_entriesView || !data)
        return false;
    DraggedRows dragged;
    dragged.list = shownEntryList();
    const int offset = m_isSearching ? 1 : 0;
    for (int row : rows) {
        const int index = row - offset;
        const QList<DMEntryPtr> record = entriesAtIndexes({index});
        if (index < 0 || record.isEmpty() || dragged.indexes.contains(index))
            continue;
        dragged.indexes.append(index);
        dragged.keys.append(record.first()->key());
    }
    if (dragged.indexes.isEmpty())
        return false;
    const QByteArray archive = archiveDraggedRows(dragged);
    if (archive.isEmpty())
        return false;
    data->setData(EntriesTableRowIndexDataType, archive);
    QVStatisticsMessenger::postAction(QVStatisticsActionDragEntries);
    return true;
}

Qt::DropAction EditWindowController::tableViewValidateDrop(QKTableView* tableView, const QMimeData* data,
                                                           QObject* source, int row, DropOperation operation)
{
    // Only the entry list's own drags: a drag from another program has no source here.
    if (tableView != m_categoriesView || !source || source != m_entriesView ||
        operation != DropOperation::On || !data || !data->hasFormat(EntriesTableRowIndexDataType))
        return Qt::IgnoreAction;
    if (row == FavoritesRow)
        return Qt::MoveAction;
    const int index = row - kFirstCategoryRow;
    if (index < 0 || index >= m_categories.size())
        return Qt::IgnoreAction;
    if (m_selectedEntry && m_selectedEntry->category_id() == m_categories.at(index)->key())
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool EditWindowController::tableViewAcceptDrop(QKTableView* tableView, const QMimeData* data, int row,
                                               DropOperation operation)
{
    if (!data || !data->hasFormat(EntriesTableRowIndexDataType) || operation != DropOperation::On ||
        tableView != m_categoriesView)
        return false;
    const EntryList list = shownEntryList();
    const qsizetype listSize = list == EntryList::History ? m_historyList.size() : m_entries.size();
    QString error;
    const std::optional<DraggedRows> dragged =
        unarchiveDraggedRows(data->data(EntriesTableRowIndexDataType), listSize, error);
    if (!dragged || dragged->list != list) {
        QVLog(QStringLiteral("Error unarchiving rowData while accepting drop: %1")
                  .arg(dragged ? QStringLiteral("the list shown has changed") : error));
        return false;
    }
    QList<DMEntryPtr> records;
    for (qsizetype i = 0; i < dragged->indexes.size(); ++i) {
        const QList<DMEntryPtr> record = entriesAtIndexes({dragged->indexes.at(i)});
        if (record.isEmpty() || record.first()->key() != dragged->keys.at(i)) {
            QVLog("Error unarchiving rowData while accepting drop: the rows changed during the drag");
            return false;
        }
        records.append(record.first());
    }

    if (row == FavoritesRow) {
        for (const DMEntryPtr& entry : std::as_const(records)) {
            if (entry->is_favorite())
                continue;
            try {
                entry->setIs_favorite(true);
                entry->save();
            } catch (const RurureruException& exception) {
                QVLog(QStringLiteral("A record could not be marked favourite: %1").arg(exception.message()));
            }
        }
        return true;
    }
    if (row < kFirstCategoryRow)
        return false;
    return moveDroppedEntries(records, row);
}

bool EditWindowController::moveDroppedEntries(const QList<DMEntryPtr>& dropped, int row)
{
    // The target is checked before any row leaves the list.
    const int index = row - kFirstCategoryRow;
    if (index < 0 || index >= m_categories.size()) {
        QVLog(QStringLiteral("Bad category index when attempting to drag %1").arg(index));
        return false;
    }
    const DMCategoryPtr target = m_categories.at(index);
    // Smart groups and search results keep their rows: the records still belong there.
    const bool leaveList = !m_isSearching && selectedCategory();
    if (leaveList && m_isEditing)
        endEditingWithCompletion({});

    QList<DMEntryPtr> moved;
    QString firstError;
    for (const DMEntryPtr& entry : dropped) {
        const QString previousCategory = entry->category_id();
        try {
            entry->setCategory(target);
            entry->save();
            moved.append(entry);
        } catch (const RurureruException& exception) {
            entry->setCategory_id(previousCategory);
            if (firstError.isEmpty())
                firstError = exception.message();
        }
    }
    if (!firstError.isEmpty())
        showRecordActionError(tr("Some entries could not be moved."), firstError);
    // The category's own list is not extended: its records hold it, and it would hold them (a
    // cycle never freed). Showing the category reads its records again.
    if (moved.isEmpty())
        return false;
    if (leaveList) {
        QList<int> indexes;
        for (const DMEntryPtr& entry : std::as_const(moved))
            indexes.append(indexOfEntry(entry));
        removeEntriesAtIndexes(indexes, EntryList::Entries);
    }
    QVStatisticsMessenger::postAction(QVStatisticsActionDragEntries);
    return true;
}

} // namespace rr
