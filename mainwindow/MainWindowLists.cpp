/*
 * Fills the window's source list and entry list and keeps both tables in step with the categories,
 * entries and history held in memory. A chosen source row has its records read by the list loader,
 * sorted, put under observation and shown by a model reset; smaller changes are announced to the
 * model row by row around the change of the list. A search uses the same entries list and table,
 * with a heading row that pushes each result one row down. Notifications of the data model take
 * records out or put them in, and the host is told when the detail pane has to follow.
 */
#include "mainwindow/MainWindowLists.h"

#include "frameworks/RAViroDezad/DMCategoryMembership.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/MainWindowKeys.h"
#include "mainwindow/QKListCellDelegate.h"
#include "mainwindow/QKListModels.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "uikit/QKImageLibrary.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace rr {

namespace {

// Reads a kept record again after a reload; false when it is gone or cannot be read. An
// unreadable record is left unselected, as a deleted one is: the lists around it are shown.
bool readAgain(const DMEntryPtr& entry, bool withAssociations)
{
    // The exists() test stands inside the try as well, so a database failure there gives false
    // like a failed load. The record is read again in place, so the caller goes on using the same
    // pointer.
    try {
        if (!entry || !entry->exists())
            return false;
        if (withAssociations)
            entry->load();
        else
            entry->loadBase();
        return true;
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("The selected record could not be read again: %1").arg(exception.message()));
        return false;
    }
}

// Compares keys and not pointers, so a record that a reload brought back as another object is
// still found. The first match wins, and -1 means none. The list must hold no null pointers, as
// each element is dereferenced.
template <typename Record> int indexOfKey(const QList<std::shared_ptr<Record>>& list, const QString& key)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i)->key() == key)
            return int(i);
    return -1;
}

// The log text needs a %1, which takes the refused index.
template <typename Record>
bool isListIndex(const QList<std::shared_ptr<Record>>& list, int index, const char* logText)
{
    if (index >= 0 && index < list.size())
        return true;
    QVLog(QString::fromLatin1(logText).arg(index));
    return false;
}

// Prepares indexes for removal one at a time. From the highest down, a removal does not shift the
// positions still to come: {1, 3, 3} becomes {3, 1}, and index 1 still names the same item once 3
// is gone. A duplicate left in would remove a second, wrong item.
QList<int> sortedDescending(QList<int> indexes)
{
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

} // namespace

// The data model is followed from here on, before the tables are made, so the notification
// handlers have to cope with models that are still null.
MainWindowLists::MainWindowLists(Host& host) : m_host(host)
{
    observeModel();
}

MainWindowLists::~MainWindowLists()
{
    detach();
}

// Cuts what ties the widgets to this object: the connections received by m_context, the responder
// and the models. The null checks let it run when the lists were never built or the widgets are
// already gone.
void MainWindowLists::detach()
{
    if (m_searchField)
        m_searchField->disconnect(&m_context);
    for (QKTableView* list : {m_sourceView.data(), m_entryView.data()}) {
        if (!list)
            continue;
        list->disconnect(&m_context);
        list->setResponder(nullptr);
        list->setModel(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Building the lists

void MainWindowLists::present(QKTableView& view, QKListModel* model, int rowHeight)
{
    view.verticalHeader()->setDefaultSectionSize(rowHeight);
    // The view does not take ownership of a delegate set on it; having the view as parent is what
    // deletes it.
    view.setItemDelegate(new QKListCellDelegate(&view));
    view.setModel(model);
    view.setResponder(m_host.listResponder());
    // m_context is the receiver, so detach() can drop this object's connections and leave those of
    // others to the same widget alone.
    QObject::connect(&view, &QKTableView::selectionDidChange, &m_context,
                     [this](QAbstractItemView* list) { m_host.listSelectionDidChange(list); });
}

QKTableView* MainWindowLists::makeSourceList(QWidget* parent)
{
    m_sourceView = new QKTableView(parent);
    m_sourceView->setObjectName(QStringLiteral("categoriesView"));
    m_sourceView->setMinimumWidth(100);
    m_sourceView->setFrameShape(QFrame::NoFrame);
    m_sourceView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sourceView->horizontalHeader()->hide();
    m_sourceModel = new QKSourceListModel(*this, *m_sourceView);
    present(*m_sourceView, m_sourceModel, QKListCellDelegate::sourceListRowHeight());
    // Records are dropped onto the source list's rows.
    m_sourceView->setAcceptDrops(true);
    // Counterpart of DragOnly on the entry list: records are dragged from there to a source row
    // and not back.
    m_sourceView->setDragDropMode(QAbstractItemView::DropOnly);
    return m_sourceView;
}

// Returns the column that holds the table and the count label, not the table itself, so that the
// two are placed in the window as one widget.
QWidget* MainWindowLists::makeEntryList(QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("entriesColumn"));
    column->setMinimumWidth(100);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_entryView = new QKTableView(column);
    m_entryView->setObjectName(QStringLiteral("entriesView"));
    m_entryView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_entryModel = new QKEntryListModel(*this, *m_entryView);
    present(*m_entryView, m_entryModel, QKListCellDelegate::entryListRowHeight());
    m_entryView->setDragEnabled(true);
    m_entryView->setDragDropMode(QAbstractItemView::DragOnly);
    // Return (and a double click) on a record.
    QObject::connect(m_entryView, &QAbstractItemView::activated, &m_context,
                     [this] { m_host.listRecordActivated(); });
    layout->addWidget(m_entryView, 1);

    m_countLabel = new QLabel(column);
    m_countLabel->setObjectName(QStringLiteral("entriesCountLabel"));
    m_countLabel->setAlignment(Qt::AlignCenter);
    m_countLabel->setEnabled(false);
    m_countLabel->setContentsMargins(0, 3, 0, 3);
    layout->addWidget(m_countLabel);
    // The list is altered between the model's begin and end calls, and Qt emits these signals from
    // the end, so the count is taken from the new list. A moved or refreshed row does not change
    // the number and needs no recount.
    const auto updateCount = [this] { updateEntriesCount(); };
    QObject::connect(m_entryModel, &QAbstractItemModel::modelReset, &m_context, updateCount);
    QObject::connect(m_entryModel, &QAbstractItemModel::rowsInserted, &m_context, updateCount);
    QObject::connect(m_entryModel, &QAbstractItemModel::rowsRemoved, &m_context, updateCount);
    updateEntriesCount();
    return column;
}

QMenu* MainWindowLists::makeSearchScopeMenu(QLineEdit* searchField, QWidget* window)
{
    m_searchField = searchField;
    m_searchField->setAccessibleName(tr("Search"));
    m_searchScopeMenu = new QMenu(m_searchField);
    m_searchScopeMenu->setObjectName(QStringLiteral("searchScopeMenu"));
    const std::pair<QString, bool> scopes[] = {
        {tr("Search Entry Names"), m_search.scopeEntries()},
        {tr("Search Field Values"), m_search.scopeFields()},
        {tr("Search Labels"), m_search.scopeLabels()},
    };
    // The tag is the position in scopes and travels in the item's data to
    // MainWindowSearch::setScope. The order of the array therefore has to agree with the tags of
    // the search.
    for (int tag = 0; tag < 3; ++tag) {
        QAction* item = m_searchScopeMenu->addAction(scopes[tag].first);
        item->setCheckable(true);
        item->setChecked(scopes[tag].second);
        item->setData(tag);
        QObject::connect(item, &QAction::triggered, &m_context, [this, item] {
            // The menu has already flipped the check mark; toggleSearchScope flips it itself.
            item->setChecked(!item->isChecked());
            toggleSearchScope(item);
        });
    }
    QAction* scopeButton = m_searchField->addAction(
        QKImageLibrary::shared().toolbarIcon(QStringLiteral("toolbar.search")), QLineEdit::LeadingPosition);
    scopeButton->setObjectName(QStringLiteral("searchScopeButton"));
    scopeButton->setToolTip(tr("Search Options"));
    QObject::connect(scopeButton, &QAction::triggered, &m_context, [this] {
        m_searchScopeMenu->popup(m_searchField->mapToGlobal(QPoint(0, m_searchField->height())));
    });
    // Typing searches as the text changes; Return in an empty field beeps (see searchEntries).
    QObject::connect(m_searchField, &QLineEdit::textEdited, &m_context, [this] { searchEntries(); });
    // Return searches and takes the keyboard to the results.
    QObject::connect(m_searchField, &QLineEdit::returnPressed, &m_context, [this] {
        searchEntries();
        if (m_isSearching && !m_entries.isEmpty())
            m_entryView->setFocus(Qt::OtherFocusReason);
    });
    // The clear button changes the text without an edit.
    QObject::connect(m_searchField, &QLineEdit::textChanged, &m_context, [this](const QString& text) {
        // Without the m_isSearching test, an empty field with no search running would send
        // searchEntries() into the branch that refuses the command.
        if (text.isEmpty() && m_isSearching)
            searchEntries();
        m_cancelSearchShortcut->setEnabled(m_isSearching || !text.isEmpty());
    });
    // Only while there is a search to cancel, so that Escape keeps its meaning elsewhere.
    m_cancelSearchShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    m_cancelSearchShortcut->setContext(Qt::WindowShortcut);
    m_cancelSearchShortcut->setEnabled(false);
    QObject::connect(m_cancelSearchShortcut, &QShortcut::activated, &m_context, [this] { cancelSearch(); });
    return m_searchScopeMenu;
}

void MainWindowLists::updateEntriesCount()
{
    if (!m_countLabel)
        return;
    // A failure takes precedence over the number, because the list is then usually empty and "0
    // items" would pass for a true count.
    if (!m_listLoader.failure().isEmpty()) {
        m_countLabel->setText(m_listLoader.failure());
        return;
    }
    const int count = countForEntriesList();
    m_countLabel->setText(count == 1 ? tr("1 item") : tr("%1 items").arg(count));
}

void MainWindowLists::showListLoadFailure()
{
    // Said at once, also when no reload of the entry list follows.
    if (!m_listLoader.failure().isEmpty())
        updateEntriesCount();
}

void MainWindowLists::categoriesLoadFailed(const RurureruException& exception)
{
    m_host.listsFailed(tr("The categories could not be read from the vault."), exception.message());
}

void MainWindowLists::reloadSourceList()
{
    if (m_sourceModel)
        m_sourceModel->reload();
}

void MainWindowLists::reloadEntryList()
{
    if (m_entryModel)
        m_entryModel->reload();
}

// ---------------------------------------------------------------------------------------------
// Row mapping

int MainWindowLists::selectedSourceListRow() const
{
    return m_sourceView ? m_sourceView->selectedRow() : -1;
}

// Gives null for the fixed rows above the categories and, through QList::value, for a row past the
// end. Callers use the result as the test for whether a category is selected at all.
DMCategoryPtr MainWindowLists::categoryAtSourceRow(int row) const
{
    return row >= kFirstCategoryRow ? m_categories.value(row - kFirstCategoryRow) : nullptr;
}

// With no source row selected, as while a search shows its results, the answer is Entries.
MainWindowLists::EntryList MainWindowLists::shownEntryList() const
{
    return selectedSourceListRow() == HistoryRow ? EntryList::History : EntryList::Entries;
}

// Maps a table row to its record, null for a heading or a row out of range. During a search the
// heading takes row 0, so row 3 is index 2 and row 0 becomes -1. History needs no offset, since
// its titles are items of the list, with a null entry.
DMEntryPtr MainWindowLists::entryAtEntryListRow(int row) const
{
    if (row < 0)
        return nullptr;
    if (shownEntryList() == EntryList::History) {
        if (row >= m_historyList.size()) {
            QVLog(QStringLiteral("Out of bounds index for objectValueForTableColumn (historyList) %1")
                      .arg(row));
            return nullptr;
        }
        return m_historyList.at(row).entry;
    }
    const int index = m_isSearching ? row - 1 : row;
    if (index < 0)
        return nullptr;
    if (index >= m_entries.size()) {
        QVLog(
            m_isSearching
                ? QStringLiteral("Out of bounds index in objectValueForTableColumn (search entries) %1")
                      .arg(index)
                : QStringLiteral("Out of bounds index in objectValueForTableColumn (entries) %1").arg(index));
        return nullptr;
    }
    return m_entries.at(index);
}

// The inverse of entryAtEntryListRow(): during a search, index 2 is row 3. The record is found by
// key in whichever list the table shows, and -1 means that it has no row there.
int MainWindowLists::entryListRowForEntry(const DMEntryPtr& entry) const
{
    if (!entry)
        return -1;
    if (shownEntryList() == EntryList::History) {
        for (qsizetype i = 0; i < m_historyList.size(); ++i)
            if (m_historyList.at(i).entry && m_historyList.at(i).entry->key() == entry->key())
                return int(i);
        return -1;
    }
    const int index = indexOfEntry(entry);
    return index < 0 ? -1 : index + (m_isSearching ? 1 : 0);
}

int MainWindowLists::indexOfEntry(const DMEntryPtr& entry) const
{
    return entry ? indexOfKey(m_entries, entry->key()) : -1;
}

int MainWindowLists::indexOfCategory(const DMCategoryPtr& category) const
{
    return category ? indexOfKey(m_categories, category->key()) : -1;
}

int MainWindowLists::countForEntriesList() const
{
    // Section titles are rows but not records: a history of two titles and five records counts 5.
    // The search heading is not in m_entries, so it needs no such care.
    if (shownEntryList() == EntryList::History)
        return int(std::count_if(m_historyList.begin(), m_historyList.end(),
                                 [](const HistoryListItem& item) { return !item.isSectionTitle(); }));
    return int(m_entries.size());
}

// Takes list indexes, as targetIndexes() gives them, and not table rows. Section titles and
// indexes out of range are passed over, so the result can be shorter than the input.
QList<DMEntryPtr> MainWindowLists::recordsAtIndexes(const QList<int>& indexes) const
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

// Tells which rows are headings: the categories heading in the source list, the section titles of
// the history and the first row of search results.
bool MainWindowLists::isGroupRow(const QKTableView* tableView, int row) const
{
    if (tableView == m_sourceView)
        return row == CategoriesHeadingRow;
    if (tableView != m_entryView)
        return false;
    if (shownEntryList() == EntryList::History) {
        if (row < 0 || row >= m_historyList.size()) {
            QVLog(QStringLiteral("Out of bounds in isGroupRow (history) %1").arg(row));
            return false;
        }
        return m_historyList.at(row).isSectionTitle();
    }
    return m_isSearching && row == 0;
}

QString MainWindowLists::cellIdentifier(const QKTableView* tableView, int row) const
{
    if (row < 0)
        return {};
    if (tableView == m_sourceView) {
        // Indexed by the row number, so the order has to follow that of the fixed rows and each
        // row below kFirstCategoryRow needs its item. Negative rows were turned away above.
        static const QString fixedRows[] = {
            QStringLiteral("FavoritesCell"), QStringLiteral("RecentsCell"), QStringLiteral("JournalCellView"),
            QStringLiteral("HistoryCellView"), QStringLiteral("CategoriesGroupCell")};
        if (row < kFirstCategoryRow)
            return fixedRows[row];
        if (row - kFirstCategoryRow >= m_categories.size()) {
            QVLog(QStringLiteral("Out of bounds index in viewForTableColumn (categories) %1")
                      .arg(row - kFirstCategoryRow));
            return {};
        }
        return QStringLiteral("CategoryCell");
    }
    if (shownEntryList() == EntryList::History) {
        if (row >= m_historyList.size()) {
            QVLog(QStringLiteral("Out of bounds index in viewForTableColumn (history) %1").arg(row));
            return {};
        }
        return m_historyList.at(row).isSectionTitle() ? QStringLiteral("GroupCellViewIdentifier")
                                                      : QStringLiteral("EntryCellWithCategory");
    }
    if (m_isSearching)
        return row == 0 ? QStringLiteral("SearchResultGroupCellIdentifier")
                        : QStringLiteral("EntryCellWithCategory");
    // Smart groups gather records of many categories.
    return selectedSourceListRow() > HistoryRow ? QStringLiteral("EntryCell")
                                                : QStringLiteral("EntryCellWithCategory");
}

// Gives the list indexes a command applies to. A click on a row outside the selection means that
// row alone; a click inside it, or none, means the whole selection. During a search the entry rows
// {0, 2} become {1}: the heading falls to -1 and is dropped.
QList<int> MainWindowLists::targetIndexes(const QKTableView* tableView) const
{
    const bool entryList = tableView == m_entryView;
    const int offset = entryList && m_isSearching ? 1 : 0;
    QList<int> targets;
    const int clicked = tableView->clickedRow();
    const QList<int> rows =
        clicked >= 0 && !tableView->isRowSelected(clicked) ? QList<int>{clicked} : tableView->selectedRows();
    for (int row : rows)
        if (row - offset >= 0)
            targets.append(row - offset);
    return targets;
}

// ---------------------------------------------------------------------------------------------
// The lists and their observation

void MainWindowLists::setCategories(const QList<DMCategoryPtr>& categories)
{
    // Lists that still share their data are the same list, so there is nothing to observe anew.
    if (m_categories.isSharedWith(categories))
        return;
    // The old records are released before the new ones are observed. A record in both lists thus
    // ends up observed; the other way round it would be let go last.
    for (const DMCategoryPtr& category : std::as_const(m_categories))
        ignore(category.get());
    m_categories = categories;
    for (const DMCategoryPtr& category : std::as_const(m_categories))
        observe(category.get());
}

void MainWindowLists::setEntries(const QList<DMEntryPtr>& entries)
{
    // The table hears nothing from here. loadRecordsOfSourceRow(), searchEntries() and
    // resortEntries() follow with reloadEntryList(), without which the table would keep the rows
    // of the old list.
    if (m_entries.isSharedWith(entries))
        return;
    for (const DMEntryPtr& entry : std::as_const(m_entries))
        ignore(entry.get());
    m_entries = entries;
    m_recordObserver.reserve(m_entries.size());
    for (const DMEntryPtr& entry : std::as_const(m_entries))
        observe(entry.get());
}

// Saves a shown record as soon as it turns dirty. The change back to clean is ignored, and so is a
// record that has its observers switched off.
void MainWindowLists::recordDidChangeDirty(DataModel* record, bool dirty)
{
    if (!dirty || !record->notifyObservers())
        return;
    // A failed save leaves the record dirty; it must not escape the change signal. Logging is
    // enough here: whoever changed the record (edit mode, a move, a drop) saves it too and shows
    // the failure, so an alert here would tell the user twice.
    try {
        record->save();
    } catch (const RurureruException& exception) {
        QVLog(QStringLiteral("A shown record could not be saved: %1").arg(exception.message()));
    }
}

// Only two lists depend on the mark. In Favorites a record that loses it has to leave, and search
// results put favorites first and have to be sorted again. Elsewhere the rows stay as they are.
void MainWindowLists::entryDidChangeFavorite(DMEntry* entry, bool favorite)
{
    if (!entry->notifyObservers())
        return;
    const int index = indexOfKey(m_entries, entry->key());
    if (index < 0 || shownEntryList() != EntryList::Entries)
        return;
    if (selectedSourceListRow() == FavoritesRow && !favorite) {
        // The removal ends the observation of the record and drops the list's reference to it.
        // This copy keeps it alive, and the call further down saves the change that the observer
        // may no longer see.
        DMEntryPtr kept = m_entries.at(index);
        removeEntriesAtIndexes({index}, EntryList::Entries);
        // The row above takes over the selection: after index 3 is removed row 2 is selected, and
        // after index 0 the new row 0.
        if (m_entries.isEmpty())
            m_host.showEntryListSelection();
        else
            m_entryView->selectRow(std::max(index - 1, 0));
        recordDidChangeDirty(kept.get(), kept->isDirty());
        return;
    }
    if (m_isSearching) {
        // Held as a record because the row number names another record once the list is sorted. It
        // has to be looked up while list and table still agree.
        const DMEntryPtr selected = entryAtEntryListRow(m_entryView->selectedRow());
        sortEntries(m_entries, m_sortDescriptors);
        reloadEntryList();
        const int row = entryListRowForEntry(selected);
        if (row >= 0)
            m_entryView->selectRow(row);
    }
}

void MainWindowLists::entryDidChangeName(DMEntry* entry)
{
    // Recents is ordered by use, so a new name moves nothing there. In the lists that go on, the
    // current sort descriptors decide whether the row moves at all.
    if (!entry->notifyObservers() || selectedSourceListRow() == RecentsRow ||
        shownEntryList() != EntryList::Entries)
        return;
    const int oldIndex = indexOfKey(m_entries, entry->key());
    if (oldIndex < 0)
        return;
    // Sorted in a copy, because the model has to be told of the move while m_entries still has the
    // old order.
    QList<DMEntryPtr> sorted = m_entries;
    sortEntries(sorted, m_sortDescriptors);
    const int newIndex = indexOfKey(sorted, entry->key());
    const int offset = m_isSearching ? 1 : 0;
    const int rows = m_entryModel->rowCount();
    // The table can have fewer rows than the list while a reset is still to come. A move cannot be
    // announced for rows it does not have, so only the list is put in order.
    if (oldIndex + offset >= rows || newIndex + offset >= rows) {
        m_entries = sorted;
        return;
    }
    // Both numbers are table rows: during a search, a record going from index 4 to index 1 moves
    // from row 5 to row 2. The end call may follow only a begin that was accepted, which is what
    // moving records.
    const bool moving = m_entryModel->beginMoveRow(oldIndex + offset, newIndex + offset);
    m_entries = sorted;
    if (moving)
        m_entryModel->endMoveRow();
    m_entryView->selectRow(newIndex + offset);
    m_entryView->scrollTo(m_entryModel->index(newIndex + offset, 0));
}

void MainWindowLists::entryDidChangeAttachments(DMEntry* entry)
{
    // A record that is not in the list gives index -1, value() makes that a null pointer and the
    // row comes out as -1, so the one test below covers it.
    const int row = entryListRowForEntry(m_entries.value(indexOfKey(m_entries, entry->key())));
    if (row >= 0 && shownEntryList() == EntryList::Entries)
        m_entryModel->rowDidChange(row);
}

// Moves the row to its new alphabetical place, or, when the model takes no move, refreshes it so
// that the new name is drawn.
void MainWindowLists::categoryDidChangeName(DMCategory* category)
{
    const int oldIndex = indexOfKey(m_categories, category->key());
    if (oldIndex < 0)
        return;
    QList<DMCategoryPtr> sorted = m_categories;
    sortCategoriesByName(sorted);
    const int newIndex = indexOfKey(sorted, category->key());
    const int oldRow = oldIndex + kFirstCategoryRow;
    const int newRow = newIndex + kFirstCategoryRow;
    // The same records in a new order: their observation stays as it is.
    const bool moving = m_sourceModel->beginMoveRow(oldRow, newRow);
    m_categories = sorted;
    if (moving)
        m_sourceModel->endMoveRow();
    else
        m_sourceModel->rowDidChange(oldRow);
    if (m_host.shownSourceRow() == oldRow)
        m_host.shownSourceRowDidMove(newRow);
}

// ---------------------------------------------------------------------------------------------
// Following the data model: whoever deleted or moved the records (this window's commands, a
// second window, a sync), the lists drop or take in the rows; what is selected afterwards is
// the business of whoever asked for the change.

void MainWindowLists::observeModel()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(&m_context, DMEntriesDeletedNotification, nullptr,
                       [this](const Notification& notification) { entriesWereDeleted(notification); });
    center.addObserver(&m_context, DMCategoriesDeletedNotification, nullptr,
                       [this](const Notification& notification) { categoriesWereDeleted(notification); });
    center.addObserver(&m_context, DMCategoryMembershipDidChangeNotification, nullptr,
                       [this](const Notification& notification) { membershipDidChange(notification); });
}

// What is gone is given as a test and not as keys, because deleting a category also takes the
// records filed under it. The keys of the second argument name the rows that leave the source
// list.
void MainWindowLists::dropRecords(const std::function<bool(const DMEntry&)>& gone,
                                  const QStringList& categoryKeys)
{
    // The host hears of the shown record before any row goes, since removing rows can change the
    // selection and with it the record shown. The pointer held here keeps the record alive until
    // the end.
    const DMEntryPtr shown = m_host.shownEntry();
    const bool shownGone = shown && gone(*shown);
    if (shownGone)
        m_host.shownRecordWasDeleted(shown);
    if (!m_sourceModel || !m_entryModel)
        return;
    // Indexes are gathered first and removed in one call, so the scan does not run over a list
    // that shrinks under it.
    QList<int> categoryIndexes;
    for (qsizetype i = 0; i < m_categories.size(); ++i)
        if (categoryKeys.contains(m_categories.at(i)->key()))
            categoryIndexes.append(int(i));
    removeCategoriesAtIndexes(categoryIndexes);
    // Looked up only now, after the categories went: losing the selected source row can change the
    // selection and bring other records into m_entries.
    QList<int> entryIndexes;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (gone(*m_entries.at(i)))
            entryIndexes.append(int(i));
    removeEntriesAtIndexes(entryIndexes, EntryList::Entries);
    // Both lists are cleared of the records, also the one not on show, so that it does not bring
    // deleted records back later.
    QList<int> historyIndexes;
    for (qsizetype i = 0; i < m_historyList.size(); ++i)
        if (m_historyList.at(i).entry && gone(*m_historyList.at(i).entry))
            historyIndexes.append(int(i));
    removeEntriesAtIndexes(historyIndexes, EntryList::History);
    // Its row usually went while selected, and the selection showed what is left; if not, the
    // detail pane must still stop showing it.
    if (shownGone && !m_host.shownEntry())
        m_host.showEntryListSelection();
}

void MainWindowLists::entriesWereDeleted(const Notification& notification)
{
    DMCategoryMembership::follow(notification, m_categories);
    const QStringList keys = notification.userInfo().value(DMEntryKeysKey).toStringList();
    // The empty list of category keys leaves the source rows alone.
    dropRecords([&](const DMEntry& entry) { return keys.contains(entry.key()); }, {});
}

void MainWindowLists::categoriesWereDeleted(const Notification& notification)
{
    const QStringList categoryKeys = notification.userInfo().value(DMCategoryKeysKey).toStringList();
    const QStringList entryKeys = notification.userInfo().value(DMEntryKeysKey).toStringList();
    dropRecords(
        [&](const DMEntry& entry) {
            // A record goes when it is named itself or when its category is. The second test
            // catches shown records that the notification does not list.
            return entryKeys.contains(entry.key()) || categoryKeys.contains(entry.category_id());
        },
        categoryKeys);
}

void MainWindowLists::membershipDidChange(const Notification& notification)
{
    DMCategoryMembership::follow(notification, m_categories);
    // Search results do not depend on the category, so records that were moved keep their rows.
    if (!m_entryModel || m_isSearching)
        return;
    // What is selected decides. A category other than the one named by the change loses the
    // records; that category itself, or the Journal for notes, takes them in. The remaining smart
    // groups leave the loop below without a change.
    const DMCategoryMembership::Change change = DMCategoryMembership::changeOf(notification);
    const int row = selectedSourceListRow();
    const DMCategoryPtr shown = categoryAtSourceRow(row);
    if (shown && shown->key() != change.categoryKey) {
        // They left the category shown. Smart groups keep theirs: the records still belong there.
        const QStringList keys = notification.userInfo().value(DMEntryKeysKey).toStringList();
        QList<int> leaving;
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (keys.contains(m_entries.at(i)->key()))
                leaving.append(int(i));
        removeEntriesAtIndexes(leaving, EntryList::Entries);
        return;
    }
    // Into the category shown, or a new note into the Journal, at its sorted place.
    for (const DMEntryPtr& entry : change.entries)
        if ((shown || (row == JournalRow && entry->isNote())) && indexOfEntry(entry) < 0)
            insertEntryInOrder(entry);
}

// To-many accessors: the table's rows change with the list.

bool MainWindowLists::isEntriesIndex(int index, const char* logText) const
{
    return isListIndex(m_entries, index, logText);
}

bool MainWindowLists::isCategoriesIndex(int index, const char* logText) const
{
    return isListIndex(m_categories, index, logText);
}

DMCategoryPtr MainWindowLists::objectInCategoriesAtIndex(int index) const
{
    return isCategoriesIndex(index, "Out of bounds index received by objectInCategoriesAtIndex %1")
               ? m_categories.at(index)
               : nullptr;
}

void MainWindowLists::insertObjectInCategoriesAtIndex(const DMCategoryPtr& category, int index)
{
    insertCategoriesAtIndexes({category}, {index});
}

void MainWindowLists::insertCategoriesAtIndexes(const QList<DMCategoryPtr>& categories,
                                                const QList<int>& indexes)
{
    // Indexes are those of the list after the insertion, in ascending order.
    QList<int> ordered = indexes;
    std::sort(ordered.begin(), ordered.end());
    // Categories and indexes are paired by position after the sort, so the categories have to come
    // in the order of their places. Ascending insertion keeps earlier ones in place: x and y at
    // {0, 2} in a, b give x, a, y, b. What is left over in the longer list is ignored.
    for (qsizetype i = 0; i < categories.size() && i < ordered.size(); ++i) {
        // An index past the end becomes the end, so the category is appended. The size is read
        // again for each insertion, as the list grows.
        const int index = std::clamp(ordered.at(i), 0, int(m_categories.size()));
        observe(categories.at(i).get());
        // Qt wants a row announced before the data changes and closed after it, with one insertion
        // between the two calls.
        m_sourceModel->beginInsertRow(index + kFirstCategoryRow);
        m_categories.insert(index, categories.at(i));
        m_sourceModel->endInsertRow();
    }
}

void MainWindowLists::removeObjectFromCategoriesAtIndex(int index)
{
    if (isCategoriesIndex(index, "Out of bounds index in removeObjectFromCategoriesAtIndex %1"))
        removeCategoriesAtIndexes({index});
}

void MainWindowLists::removeCategoriesAtIndexes(const QList<int>& indexes)
{
    for (int index : sortedDescending(indexes)) {
        if (index < 0 || index >= m_categories.size())
            continue;
        // Done while the list still holds the record: after removeAt() its last reference may be
        // gone. Indexes out of range were skipped, so the begin and end calls below stay paired.
        ignore(m_categories.at(index).get());
        m_sourceModel->beginRemoveRow(index + kFirstCategoryRow);
        m_categories.removeAt(index);
        m_sourceModel->endRemoveRow();
    }
}

void MainWindowLists::replaceObjectInCategoriesAtIndex(int index, const DMCategoryPtr& category)
{
    if (!isCategoriesIndex(index, "Out of bounds index in replaceObjectInCategoriesAtIndex %1"))
        return;
    // Putting the same object back is a way to refresh its row; its observation is then left as it
    // is.
    if (m_categories.at(index) != category) {
        ignore(m_categories.at(index).get());
        observe(category.get());
    }
    m_categories[index] = category;
    m_sourceModel->rowDidChange(index + kFirstCategoryRow);
}

DMEntryPtr MainWindowLists::objectInEntriesAtIndex(int index) const
{
    return isEntriesIndex(index, "Out of bounds index in objectInEntriesAtIndex %1") ? m_entries.at(index)
                                                                                     : nullptr;
}

void MainWindowLists::insertObjectInEntriesAtIndex(const DMEntryPtr& entry, int index)
{
    insertEntriesAtIndexes({entry}, {index});
}

void MainWindowLists::insertEntriesAtIndexes(const QList<DMEntryPtr>& entries, const QList<int>& indexes)
{
    QList<int> ordered = indexes;
    std::sort(ordered.begin(), ordered.end());
    // With the history on show the list still takes the records, but the table is not told, since
    // its rows then belong to the other list.
    const bool shown = shownEntryList() == EntryList::Entries;
    const int offset = m_isSearching ? 1 : 0;
    for (qsizetype i = 0; i < entries.size() && i < ordered.size(); ++i) {
        // The clamp works on list indexes; the search heading is added only for the table, so
        // index 0 is row 1 during a search.
        const int index = std::clamp(ordered.at(i), 0, int(m_entries.size()));
        observe(entries.at(i).get());
        if (shown)
            m_entryModel->beginInsertRow(index + offset);
        m_entries.insert(index, entries.at(i));
        if (shown)
            m_entryModel->endInsertRow();
    }
}

void MainWindowLists::removeObjectFromEntriesAtIndex(int index)
{
    if (isEntriesIndex(index, "Out of bounds index in removeObjectFromEntriesAtIndex %1"))
        removeEntriesAtIndexes({index}, EntryList::Entries);
}

void MainWindowLists::replaceObjectInEntriesAtIndex(int index, const DMEntryPtr& entry)
{
    if (!isEntriesIndex(index, "Out of bounds index in replaceObjectInEntriesAtIndex %1"))
        return;
    if (m_entries.at(index) != entry) {
        ignore(m_entries.at(index).get());
        observe(entry.get());
    }
    m_entries[index] = entry;
    if (shownEntryList() == EntryList::Entries)
        m_entryModel->rowDidChange(index + (m_isSearching ? 1 : 0));
}

// Takes records out of either list, and tells the table only when that list is the one on show.
// History rows equal their indexes and its items are not released from observation here; entries
// are, and shift by one row during a search.
void MainWindowLists::removeEntriesAtIndexes(const QList<int>& indexes, EntryList list)
{
    const bool shown = shownEntryList() == list;
    for (int index : sortedDescending(indexes)) {
        if (list == EntryList::History) {
            if (index < 0 || index >= m_historyList.size())
                continue;
            if (shown)
                m_entryModel->beginRemoveRow(index);
            m_historyList.removeAt(index);
        } else {
            if (index < 0 || index >= m_entries.size())
                continue;
            ignore(m_entries.at(index).get());
            if (shown)
                m_entryModel->beginRemoveRow(index + (m_isSearching ? 1 : 0));
            m_entries.removeAt(index);
        }
        if (shown)
            m_entryModel->endRemoveRow();
    }
}

// Finds the place by sorting a copy that already contains the category, then inserts it there. The
// result is a row of the source list and not an index: index 2 gives kFirstCategoryRow + 2. The
// entry list's sort order is set back to the name as well.
int MainWindowLists::insertCategoryInOrder(const DMCategoryPtr& category)
{
    m_sortDescriptors = {QKSortDescriptor::modelName()};
    QList<DMCategoryPtr> sorted = m_categories;
    sorted.prepend(category);
    sortCategoriesByName(sorted);
    // Shared pointers compare by address, so this finds the very object just added, even among
    // categories of the same name.
    const int index = int(sorted.indexOf(category));
    insertObjectInCategoriesAtIndex(category, index);
    return index + kFirstCategoryRow;
}

// The index found in the sorted copy fits m_entries only if that list is already in the order of
// m_sortDescriptors. Whoever changes the descriptors has to sort the list as well.
void MainWindowLists::insertEntryInOrder(const DMEntryPtr& entry)
{
    QList<DMEntryPtr> sorted = m_entries;
    sorted.prepend(entry);
    sortEntries(sorted, m_sortDescriptors);
    insertObjectInEntriesAtIndex(entry, int(sorted.indexOf(entry)));
}

void MainWindowLists::resortEntries()
{
    // The whole table is reloaded and nothing is selected afterwards; the caller has to see to the
    // selection.
    QList<DMEntryPtr> shown = m_entries;
    sortEntries(shown, m_sortDescriptors);
    setEntries(shown);
    reloadEntryList();
}

void MainWindowLists::addCategories(const QList<DMCategoryPtr>& categories)
{
    QList<int> indexes;
    for (int i = 0; i < categories.size(); ++i)
        indexes.append(i);
    insertCategoriesAtIndexes(categories, indexes);
    sortCategoriesByName(m_categories);
}

// ---------------------------------------------------------------------------------------------
// Filling

void MainWindowLists::showLoadedEntries(QList<DMEntryPtr> entries)
{
    // Leaves the table as it is: loadRecordsOfSourceRow() reloads it once after its switch,
    // whichever list was read.
    showListLoadFailure();
    sortEntries(entries, m_sortDescriptors);
    setEntries(entries);
}

void MainWindowLists::loadFavorites()
{
    showLoadedEntries(m_listLoader.favorites());
    QVStatisticsMessenger::postAction(QVStatisticsActionShowFavorites);
}

void MainWindowLists::loadRecents()
{
    QVStatisticsMessenger::postAction(QVStatisticsActionShowRecents);
    showLoadedEntries(m_listLoader.recents());
}

void MainWindowLists::loadNotes()
{
    showLoadedEntries(m_listLoader.notes());
}

void MainWindowLists::loadHistory()
{
    // The queries deliver the history in its final order, so it is not sorted again. m_entries
    // keeps the records of the list shown before.
    m_historyList = m_listLoader.history();
    showListLoadFailure();
}

int MainWindowLists::loadRecordsOfSourceRow(int row)
{
    // A running search ends first, so that the rows of the new list are mapped without the
    // heading's offset. The header of the table comes back with it.
    if (m_isSearching)
        setIsSearching(false);
    switch (row) {
    case FavoritesRow:
        m_sortDescriptors = {QKSortDescriptor::modelName()};
        loadFavorites();
        break;
    case RecentsRow:
        m_sortDescriptors = {QKSortDescriptor::recent()};
        loadRecents();
        break;
    case JournalRow:
        m_sortDescriptors = {m_journalSortDescriptor};
        loadNotes();
        break;
    case HistoryRow:
        loadHistory();
        break;
    // Any other row is taken for a category. at() does not tolerate an index out of range, so the
    // row has to be that of an existing category, and the heading row must not get here.
    default:
        m_sortDescriptors = {QKSortDescriptor::modelName()};
        showLoadedEntries(m_listLoader.entriesOf(m_categories.at(row - kFirstCategoryRow)));
    }
    reloadEntryList();

    // The first row that holds a record (History begins with a section title).
    if (row == HistoryRow) {
        // With a title in row 0, the first record is usually in row 1. A history without records
        // gives -1, as an empty entry list does below.
        const auto first = std::find_if(m_historyList.begin(), m_historyList.end(),
                                        [](const HistoryListItem& item) { return !item.isSectionTitle(); });
        return first != m_historyList.end() ? int(first - m_historyList.begin()) : -1;
    }
    return m_entries.isEmpty() ? -1 : 0;
}

void MainWindowLists::updateJournalSort()
{
    const bool byCreation =
        UserDefaults::standardUserDefaults().integerForKey(QKJournalSortPreferenceKey) == 0;
    m_journalSortDescriptor = {byCreation ? QStringLiteral("created_at") : QStringLiteral("updated_at"),
                               false};
    // The descriptor is stored even while another list is on show; loadRecordsOfSourceRow() takes
    // it up when the Journal is next selected.
    if (selectedSourceListRow() != JournalRow)
        return;
    m_sortDescriptors = {m_journalSortDescriptor};
    QList<DMEntryPtr> resorted = m_entries;
    sortEntries(resorted, m_sortDescriptors);
    setEntries(resorted);
    if (!m_entries.isEmpty()) {
        reloadEntryList();
        m_entryView->selectRow(0);
    }
    // Called for an empty Journal too, where no row could be selected.
    m_host.showEntryListSelection();
}

void MainWindowLists::drain()
{
    // Lets go of all records the lists hold and of their observation. The failure message goes
    // too, so that it is not shown after the next unlock.
    m_listLoader.clearFailure();
    setCategories({});
    setEntries({});
    m_historyList.clear();
    // A search does not outlive the lock: the next unlock starts from the lists, with their
    // heading back and Escape free again.
    m_isSearching = false;
    // Done by hand and not through setIsSearching(false), which would reload the entry list and
    // keep Escape enabled while text remains in the field.
    if (m_entryView)
        m_entryView->horizontalHeader()->setVisible(true);
    if (m_cancelSearchShortcut)
        m_cancelSearchShortcut->setEnabled(false);
    m_search.reset();
}

void MainWindowLists::reloadData()
{
    LoginDelegate* delegate = m_host.listsDelegate();
    if (!delegate || !delegate->veilDBManager().isDatabaseUnlocked())
        return;
    // Marks the selection changes below as part of a reload. Both ways out of the function have to
    // clear it again.
    m_reloadingData = true;
    int previousRow = selectedSourceListRow();
    // The source list has a selected row except while a search runs, as when it first loads.
    if (previousRow < 0 && !m_isSearching)
        previousRow = FavoritesRow;
    // Record and category are noted before the lists are replaced. Afterwards the same row number
    // may stand for another category.
    const DMEntryPtr previousEntry = m_host.shownEntry();
    const DMCategoryPtr previousCategory = categoryAtSourceRow(previousRow);

    QList<DMCategoryPtr> categories;
    // If the read fails, the source list goes on with no categories: the host shows the message
    // and the fixed rows remain.
    try {
        categories = delegate->loadedCategories();
    } catch (const DatabaseException& exception) {
        categoriesLoadFailed(exception);
    }
    setCategories(categories);
    reloadSourceList();

    const bool entryExists = readAgain(previousEntry, true);

    // The row is still below 0 only when a search was running. searchEntries() may end that search
    // if the field is empty, which is why m_isSearching is asked again in the branches that
    // follow.
    if (previousRow < 0) {
        if (m_isSearching)
            searchEntries();
        if (entryExists && m_isSearching) {
            if (indexOfEntry(previousEntry) >= 0)
                selectEntry(previousEntry);
            else
                m_host.showEntryListSelection();
        } else if (entryExists) {
            selectCategory(previousEntry->category());
            selectEntry(previousEntry);
        } else if (m_isSearching && !m_entries.isEmpty()) {
            m_entryView->selectRow(1);
        } else {
            showEmptySelection();
        }
        m_reloadingData = false;
        return;
    }

    int row = previousRow;
    // A category is found again by key, as its row may have changed. If it was at index 3 and is
    // now at index 1, the row is kFirstCategoryRow + 1. If it is gone the first category is taken,
    // and with none left Favorites.
    if (previousRow >= kFirstCategoryRow) {
        const int index = indexOfCategory(previousCategory);
        row = m_categories.isEmpty() ? FavoritesRow
              : index >= 0           ? index + kFirstCategoryRow
                                     : kFirstCategoryRow;
    }
    selectCategory(row);
    // The source list follows the record to its category, also from a smart group.
    const int categoryIndex = entryExists ? indexOfCategory(previousEntry->category()) : -1;
    if (categoryIndex >= 0) {
        if (selectedSourceListRow() != categoryIndex + kFirstCategoryRow)
            selectCategory(categoryIndex + kFirstCategoryRow);
        // Looked up after the selection above, because choosing another source row can bring other
        // records into the list.
        if (indexOfEntry(previousEntry) >= 0)
            selectEntry(previousEntry);
    }
    m_reloadingData = false;
}

// Unlike reloadData(), this reads the categories straight from the model and sorts them here,
// starts from the row the host has on show, and lets a smart group keep the selection while it
// still lists the record.
void MainWindowLists::reloadFromModel()
{
    if (LoginDelegate* delegate = m_host.listsDelegate())
        delegate->reloadTypes();
    const DMEntryPtr previousEntry = m_host.shownEntry();
    const int previousRow = m_host.shownSourceRow();
    const DMCategoryPtr previousCategory = categoryAtSourceRow(previousRow);

    QList<DMCategoryPtr> categories;
    try {
        categories = DMCategory::getCategories();
    } catch (const DatabaseException& exception) {
        categoriesLoadFailed(exception);
    }
    sortCategoriesByName(categories);
    setCategories(categories);
    reloadSourceList();

    const bool entryExists = readAgain(previousEntry, false);

    if (m_isSearching) {
        searchEntries();
        if (entryExists && indexOfEntry(previousEntry) >= 0)
            selectEntry(previousEntry);
    } else if (entryExists) {
        // A smart group keeps its row while it still lists the record.
        if (!previousCategory)
            selectCategory(previousRow);
        // A record that was shown in a category is followed to the category it has now, and one
        // that its smart group no longer lists goes to its own category.
        if (previousCategory || entryListRowForEntry(previousEntry) < 0)
            selectCategory(previousEntry->category());
        selectEntry(previousEntry);
    } else if (previousCategory && indexOfCategory(previousCategory) >= 0) {
        selectCategory(previousCategory);
    } else {
        // The old row may lie past the end after the reload, be -1 or be the heading; Favorites
        // stands in for all of these.
        const bool validRow = previousRow >= 0 && previousRow < m_sourceModel->rowCount() &&
                              previousRow != CategoriesHeadingRow;
        selectCategory(validRow ? previousRow : FavoritesRow);
    }

    if (selectedSourceListRow() >= 0)
        m_sourceView->scrollTo(m_sourceModel->index(selectedSourceListRow(), 0));
}

// ---------------------------------------------------------------------------------------------
// Selecting

void MainWindowLists::selectCategory(int row)
{
    // The heading names no list and cannot be selected. It is passed over in silence, like a row
    // out of range, and the selection stays as it was.
    if (!m_sourceView || row < 0 || row >= m_sourceModel->rowCount() || row == CategoriesHeadingRow)
        return;
    m_sourceView->selectRow(row);
}

void MainWindowLists::selectCategory(const DMCategoryPtr& category)
{
    const int index = indexOfCategory(category);
    if (index >= 0)
        selectCategory(index + kFirstCategoryRow);
}

void MainWindowLists::selectEntry(const DMEntryPtr& entry)
{
    // A record without a row in the list on show leaves the selection unchanged.
    const int row = entryListRowForEntry(entry);
    if (row >= 0)
        m_entryView->selectRow(row);
}

void MainWindowLists::showEmptySelection()
{
    // Clearing a selection that is already empty may bring no change signal, so the host is told
    // outright.
    m_entryView->clearSelection();
    m_host.showEntryListSelection();
}

// ---------------------------------------------------------------------------------------------
// Search

void MainWindowLists::setIsSearching(bool searching)
{
    // Set before the reload at the end, since the row mapping reads the flag while the table asks
    // for its rows.
    m_isSearching = searching;
    // Escape also stays enabled without a search as long as the field holds text that it could
    // clear.
    if (m_cancelSearchShortcut)
        m_cancelSearchShortcut->setEnabled(searching || (m_searchField && !m_searchField->text().isEmpty()));
    if (!m_entryView)
        return;
    m_entryView->horizontalHeader()->setVisible(!searching);
    // The row mapping changed: row 0 is the "Search Results" row only while searching.
    reloadEntryList();
}

void MainWindowLists::activateSearchField()
{
    if (!m_searchField)
        return;
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    m_searchField->selectAll();
}

void MainWindowLists::cancelSearch()
{
    if (!m_searchField)
        return;
    // Asked first, because ending the search can move the focus. The keyboard goes to the entry
    // list only if it was in the field.
    const bool inSearchField = m_searchField->hasFocus();
    if (!m_searchField->text().isEmpty())
        m_searchField->clear(); // ends the search through textChanged
    else if (m_isSearching)
        searchEntries();
    if (inSearchField)
        m_entryView->setFocus(Qt::OtherFocusReason);
}

void MainWindowLists::searchEntries()
{
    const QString text = m_searchField->text();
    // Nothing to search and nothing to end. The canceled mark left by a search that just ended
    // lets one such call pass quietly; the next one is refused.
    if (!m_isSearching && text.isEmpty()) {
        if (m_search.canceled())
            m_search.setCanceled(false);
        else
            m_host.listCommandRefused();
        return;
    }
    // Also passed with an empty field, when the search is about to end. The flag then goes off
    // again below or in loadRecordsOfSourceRow().
    setIsSearching(true);
    LoginDelegate* delegate = m_host.listsDelegate();
    if (text.isEmpty()) {
        m_search.forgetResults();
        m_search.setCanceled(true);
        // The key noted when the search began leads back to the record shown then. It is emptied
        // before the selection, so that the next search notes a new one.
        if (!m_search.selectedGUIDPriorToSearch().isEmpty()) {
            setIsSearching(false);
            const QString guid = m_search.selectedGUIDPriorToSearch();
            m_search.setSelectedGUIDPriorToSearch(QString());
            delegate->selectEntryWithGUID(guid);
            // When the record could not be selected (its selection is queued by the document),
            // the lists return to Favorites rather than to stale results.
            Dispatch::main([this, lists = QPointer<QObject>(&m_context)] {
                // The block runs later, when this object may be gone. The pointer to m_context is
                // tested first and stops the test before any member is touched.
                if (lists && !m_isSearching && selectedSourceListRow() < 0 && !m_host.listsLocked())
                    selectCategory(FavoritesRow);
            });
        } else {
            selectCategory(FavoritesRow);
        }
        // Tab leads from the field to the source list once the search has ended, and to the
        // results while there are some to go through.
        QWidget::setTabOrder(m_searchField, m_sourceView);
        return;
    }

    // entryDidChangeFavorite() sorts by the same descriptors when a mark changes among the
    // results.
    m_sortDescriptors = {QKSortDescriptor::favorite(), QKSortDescriptor::modelName()};
    // The shown record first: its key reaches the stored setting later, on the database queue.
    if (m_search.selectedGUIDPriorToSearch().isEmpty() && delegate) {
        // Noted while no key is held yet: someone who types "b", "ba", "ban" comes back to the
        // record shown before the "b" and not to one of the results.
        const DMEntryPtr shown = m_host.shownEntry();
        m_search.setSelectedGUIDPriorToSearch(shown ? shown->key() : delegate->lastEntryGUID());
    }
    // Without a selected source row shownEntryList() answers Entries. A search begun from the
    // history would otherwise have its rows looked up in the history list.
    m_sourceView->clearSelection();
    // The search does not go through the loader's own read(), so an old failure has to be cleared
    // here or its message would stay in place of the count.
    m_listLoader.clearFailure();
    QList<DMEntryPtr> results;
    try {
        results = searchResultsForText(text);
    } catch (const DatabaseException& exception) {
        m_listLoader.readFailed(QStringLiteral("The search"), exception);
        updateEntriesCount();
    }
    sortEntries(results, m_sortDescriptors);
    setEntries(results);
    reloadEntryList();
    // Row 0 is the heading, so the first result is row 1. Without results no row can be selected,
    // and the host is told directly.
    if (!m_entries.isEmpty())
        m_entryView->selectRow(1);
    else
        m_host.showEntryListSelection();
    QWidget::setTabOrder(m_searchField, m_entryView);
    QVStatisticsMessenger::postAction(QVStatisticsActionSearch);
}

QList<DMEntryPtr> MainWindowLists::searchResultsForText(const QString& text)
{
    return m_search.resultsForText(text);
}

void MainWindowLists::toggleSearchScope(QAction* item)
{
    if (!item)
        return;
    // setChecked() does not emit triggered, so changing the marks here and below does not start
    // this function again.
    item->setChecked(!item->isChecked());
    // With no scope left, names and field values come back, and their items are checked again.
    if (m_search.setScope(item->data().toInt(), item->isChecked())) {
        // An action made by QMenu::addAction() with a text has the menu as its parent, which is
        // how the other items are reached.
        if (QMenu* menu = qobject_cast<QMenu*>(item->parent())) {
            for (QAction* action : menu->actions()) {
                const int tag = action->data().toInt();
                // toInt() gives 0 for an action without data, which could pass for a tag;
                // isValid() keeps such an action out.
                if (action->data().isValid() &&
                    (tag == MainWindowSearch::EntriesTag || tag == MainWindowSearch::FieldsTag))
                    action->setChecked(true);
            }
        }
    }
    // New scopes apply at once to the text in the field. With an empty field there is nothing to
    // search, and the call could end in a refusal.
    if (!m_searchField->text().isEmpty())
        searchEntries();
}

} // namespace rr
