// The main window's two lists: the source list (smart groups and categories) and the entry
// list, their contents, reloading with the selection kept, and the search.
#include "editing/QKImageViewController.h"
#include "editing/QKNoteViewController.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/QVEntryInfoPanelController.h"

#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/MainWindowKeys.h"
#include "mainwindow/QKListCellDelegate.h"
#include "mainwindow/QKListModels.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "uikit/QKImageLibrary.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace rr {

namespace {

// Reads a kept record again after a reload; false when it is gone or cannot be read.
bool readAgain(const DMEntryPtr& entry, bool withAssociations)
{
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

std::function<void()>& beepHandler()
{
    static std::function<void()> handler = [] { QApplication::beep(); };
    return handler;
}

template <typename Record> int indexOfKey(const QList<std::shared_ptr<Record>>& list, const QString& key)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i)->key() == key)
            return int(i);
    return -1;
}

// Whether index is in the list; an index outside it is logged with the accessor's text.
template <typename Record>
bool isListIndex(const QList<std::shared_ptr<Record>>& list, int index, const char* logText)
{
    if (index >= 0 && index < list.size())
        return true;
    QVLog(QString::fromLatin1(logText).arg(index));
    return false;
}

QList<int> sortedDescending(QList<int> indexes)
{
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

} // namespace

void EditWindowController::setBeepHandler(std::function<void()> handler)
{
    beepHandler() = handler ? std::move(handler) : [] { QApplication::beep(); };
}

void EditWindowController::beep()
{
    beepHandler()();
}

// ---------------------------------------------------------------------------------------------
// Building the lists

QWidget* EditWindowController::makeSourceList(QWidget* parent)
{
    m_categoriesView = new QKTableView(parent);
    m_categoriesView->setObjectName(QStringLiteral("categoriesView"));
    m_categoriesView->setMinimumWidth(100);
    m_categoriesView->setFrameShape(QFrame::NoFrame);
    m_categoriesView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_categoriesView->horizontalHeader()->hide();
    m_categoriesView->verticalHeader()->setDefaultSectionSize(QKListCellDelegate::sourceListRowHeight());
    m_categoriesView->setItemDelegate(new QKListCellDelegate(m_categoriesView));
    m_sourceListModel = new QKSourceListModel(*this, *m_categoriesView);
    m_categoriesView->setModel(m_sourceListModel);
    m_categoriesView->setResponder(this);
    // Records are dropped onto the source list's rows.
    m_categoriesView->setAcceptDrops(true);
    m_categoriesView->setDragDropMode(QAbstractItemView::DropOnly);
    connect(m_categoriesView, &QKTableView::selectionDidChange, this,
            &EditWindowController::tableViewSelectionDidChange);
    return m_categoriesView;
}

QWidget* EditWindowController::makeEntryList(QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setObjectName(QStringLiteral("entriesColumn"));
    column->setMinimumWidth(100);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_entriesView = new QKTableView(column);
    m_entriesView->setObjectName(QStringLiteral("entriesView"));
    m_entriesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_entriesView->verticalHeader()->setDefaultSectionSize(QKListCellDelegate::entryListRowHeight());
    m_entriesView->setItemDelegate(new QKListCellDelegate(m_entriesView));
    m_entryListModel = new QKEntryListModel(*this, *m_entriesView);
    m_entriesView->setModel(m_entryListModel);
    m_entriesView->setResponder(this);
    m_entriesView->setDragEnabled(true);
    m_entriesView->setDragDropMode(QAbstractItemView::DragOnly);
    connect(m_entriesView, &QKTableView::selectionDidChange, this,
            &EditWindowController::tableViewSelectionDidChange);
    // Return (and a double click) on a record.
    connect(m_entriesView, &QAbstractItemView::activated, this, &EditWindowController::focusDetailPane);
    layout->addWidget(m_entriesView, 1);

    m_entriesCountLabel = new QLabel(column);
    m_entriesCountLabel->setObjectName(QStringLiteral("entriesCountLabel"));
    m_entriesCountLabel->setAlignment(Qt::AlignCenter);
    m_entriesCountLabel->setEnabled(false);
    m_entriesCountLabel->setContentsMargins(0, 3, 0, 3);
    layout->addWidget(m_entriesCountLabel);
    connect(m_entryListModel, &QAbstractItemModel::modelReset, this,
            &EditWindowController::updateEntriesCount);
    connect(m_entryListModel, &QAbstractItemModel::rowsInserted, this,
            &EditWindowController::updateEntriesCount);
    connect(m_entryListModel, &QAbstractItemModel::rowsRemoved, this,
            &EditWindowController::updateEntriesCount);
    updateEntriesCount();
    return column;
}

QMenu* EditWindowController::makeSearchScopeMenu()
{
    m_searchScopeMenu = new QMenu(m_searchField);
    m_searchScopeMenu->setObjectName(QStringLiteral("searchScopeMenu"));
    const std::pair<QString, bool> scopes[] = {
        {tr("Search Entry Names"), m_search.scopeEntries()},
        {tr("Search Field Values"), m_search.scopeFields()},
        {tr("Search Labels"), m_search.scopeLabels()},
    };
    for (int tag = 0; tag < 3; ++tag) {
        QAction* item = m_searchScopeMenu->addAction(scopes[tag].first);
        item->setCheckable(true);
        item->setChecked(scopes[tag].second);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, item] {
            // The menu has already flipped the check mark; toggleSearchScope flips it itself.
            item->setChecked(!item->isChecked());
            toggleSearchScope(item);
        });
    }
    QAction* scopeButton = m_searchField->addAction(
        QKImageLibrary::shared().toolbarIcon(QStringLiteral("toolbar.search")), QLineEdit::LeadingPosition);
    scopeButton->setObjectName(QStringLiteral("searchScopeButton"));
    scopeButton->setToolTip(tr("Search Options"));
    connect(scopeButton, &QAction::triggered, this, [this] {
        m_searchScopeMenu->popup(m_searchField->mapToGlobal(QPoint(0, m_searchField->height())));
    });
    // Typing searches as the text changes; Return in an empty field beeps (see searchEntries).
    connect(m_searchField, &QLineEdit::textEdited, this, &EditWindowController::searchEntries);
    // Return searches and takes the keyboard to the results.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        searchEntries();
        if (m_isSearching && !m_entries.isEmpty())
            m_entriesView->setFocus(Qt::OtherFocusReason);
    });
    // The clear button changes the text without an edit.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && m_isSearching)
            searchEntries();
        m_cancelSearchShortcut->setEnabled(m_isSearching || !text.isEmpty());
    });
    // Only while there is a search to cancel, so that Escape keeps its meaning elsewhere.
    m_cancelSearchShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), m_window);
    m_cancelSearchShortcut->setContext(Qt::WindowShortcut);
    m_cancelSearchShortcut->setEnabled(false);
    connect(m_cancelSearchShortcut, &QShortcut::activated, this, &EditWindowController::cancelSearch);
    return m_searchScopeMenu;
}

void EditWindowController::updateEntriesCount()
{
    if (!m_entriesCountLabel)
        return;
    if (!m_listLoader.failure().isEmpty()) {
        m_entriesCountLabel->setText(m_listLoader.failure());
        return;
    }
    const int count = countForEntriesList();
    m_entriesCountLabel->setText(count == 1 ? tr("1 item") : tr("%1 items").arg(count));
}

void EditWindowController::listLoadFailed(const QString& what, const RurureruException& exception)
{
    m_listLoader.readFailed(what, exception);
    updateEntriesCount();
}

void EditWindowController::showListLoadFailure()
{
    // Said at once, also when no reload of the entry list follows.
    if (!m_listLoader.failure().isEmpty())
        updateEntriesCount();
}

void EditWindowController::categoriesLoadFailed(const RurureruException& exception)
{
    showRecordActionError(tr("The categories could not be read from the vault."), exception.message());
}

void EditWindowController::reloadSourceList()
{
    if (m_sourceListModel)
        m_sourceListModel->reload();
}

void EditWindowController::reloadEntryList()
{
    if (m_entryListModel)
        m_entryListModel->reload();
}

// ---------------------------------------------------------------------------------------------
// Row mapping

int EditWindowController::selectedSourceListRow() const
{
    return m_categoriesView ? m_categoriesView->selectedRow() : -1;
}

DMCategoryPtr EditWindowController::categoryAtSourceRow(int row) const
{
    return row >= kFirstCategoryRow ? m_categories.value(row - kFirstCategoryRow) : nullptr;
}

EditWindowController::EntryList EditWindowController::shownEntryList() const
{
    return selectedSourceListRow() == HistoryRow ? EntryList::History : EntryList::Entries;
}

DMEntryPtr EditWindowController::entryAtEntryListRow(int row) const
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

int EditWindowController::entryListRowForEntry(const DMEntryPtr& entry) const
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

int EditWindowController::indexOfEntry(const DMEntryPtr& entry) const
{
    // Reloaded lists hold new objects for the same records, so records are matched by key.
    return entry ? indexOfKey(m_entries, entry->key()) : -1;
}

int EditWindowController::indexOfCategory(const DMCategoryPtr& category) const
{
    return category ? indexOfKey(m_categories, category->key()) : -1;
}

int EditWindowController::countForEntriesList() const
{
    if (shownEntryList() == EntryList::History)
        return int(std::count_if(m_historyList.begin(), m_historyList.end(),
                                 [](const HistoryListItem& item) { return !item.isSectionTitle(); }));
    return int(m_entries.size());
}

bool EditWindowController::isGroupRow(const QKTableView* tableView, int row) const
{
    if (tableView == m_categoriesView)
        return row == CategoriesHeadingRow;
    if (tableView != m_entriesView)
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

bool EditWindowController::tableViewIsGroupRow(const QKTableView* tableView, int row) const
{
    return isGroupRow(tableView, row);
}

QString EditWindowController::cellIdentifier(const QKTableView* tableView, int row) const
{
    if (row < 0)
        return {};
    if (tableView == m_categoriesView) {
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

// ---------------------------------------------------------------------------------------------
// The list properties and their observation

void EditWindowController::setCategories(const QList<DMCategoryPtr>& categories)
{
    if (m_categories.isSharedWith(categories))
        return;
    for (const DMCategoryPtr& category : std::as_const(m_categories))
        _ignoreModel(category.get());
    m_categories = categories;
    for (const DMCategoryPtr& category : std::as_const(m_categories))
        observeCategory(category);
}

void EditWindowController::setEntries(const QList<DMEntryPtr>& entries)
{
    if (m_entries.isSharedWith(entries))
        return;
    for (const DMEntryPtr& entry : std::as_const(m_entries))
        _ignoreModel(entry.get());
    m_entries = entries;
    m_recordObserver.reserve(m_entries.size());
    for (const DMEntryPtr& entry : std::as_const(m_entries))
        observeEntry(entry);
}

void EditWindowController::_observeModel(DataModel* record)
{
    m_recordObserver.observe(record);
}

void EditWindowController::_ignoreModel(DataModel* record)
{
    m_recordObserver.ignore(record);
}

void EditWindowController::observeEntry(const DMEntryPtr& entry)
{
    _observeModel(entry.get());
}

void EditWindowController::observeCategory(const DMCategoryPtr& category)
{
    _observeModel(category.get());
}

void EditWindowController::recordDidChangeDirty(DataModel* record, bool dirty)
{
    if (!dirty || !record->notifyObservers())
        return;
    // A failed save leaves the record dirty; it must not escape the change signal.
    try {
        record->save();
    } catch (const RurureruException& exception) {
        QVLog(QStringLiteral("A shown record could not be saved: %1").arg(exception.message()));
    }
}

void EditWindowController::entryDidChangeFavorite(DMEntry* entry, bool favorite)
{
    if (!entry->notifyObservers())
        return;
    const int index = indexOfKey(m_entries, entry->key());
    if (index < 0 || shownEntryList() != EntryList::Entries)
        return;
    if (selectedSourceListRow() == FavoritesRow && !favorite) {
        DMEntryPtr kept = m_entries.at(index);
        removeEntriesAtIndexes({index}, EntryList::Entries);
        if (m_entries.isEmpty())
            _respondToEntrySelection();
        else
            m_entriesView->selectRow(std::max(index - 1, 0));
        recordDidChangeDirty(kept.get(), kept->isDirty());
        return;
    }
    if (m_isSearching) {
        const DMEntryPtr selected = entryAtEntryListRow(m_entriesView->selectedRow());
        sortEntries(m_entries, m_sortDescriptors);
        reloadEntryList();
        const int row = entryListRowForEntry(selected);
        if (row >= 0)
            m_entriesView->selectRow(row);
    }
}

void EditWindowController::entryDidChangeName(DMEntry* entry)
{
    if (!entry->notifyObservers() || selectedSourceListRow() == RecentsRow ||
        shownEntryList() != EntryList::Entries)
        return;
    const int oldIndex = indexOfKey(m_entries, entry->key());
    if (oldIndex < 0)
        return;
    QList<DMEntryPtr> sorted = m_entries;
    sortEntries(sorted, m_sortDescriptors);
    const int newIndex = indexOfKey(sorted, entry->key());
    const int offset = m_isSearching ? 1 : 0;
    const int rows = m_entryListModel->rowCount();
    if (oldIndex + offset >= rows || newIndex + offset >= rows) {
        m_entries = sorted;
        return;
    }
    const bool moving = m_entryListModel->beginMoveRow(oldIndex + offset, newIndex + offset);
    m_entries = sorted;
    if (moving)
        m_entryListModel->endMoveRow();
    m_entriesView->selectRow(newIndex + offset);
    m_entriesView->scrollTo(m_entryListModel->index(newIndex + offset, 0));
}

void EditWindowController::entryDidChangeAttachments(DMEntry* entry)
{
    const int row = entryListRowForEntry(m_entries.value(indexOfKey(m_entries, entry->key())));
    if (row >= 0 && shownEntryList() == EntryList::Entries)
        m_entryListModel->rowDidChange(row);
}

void EditWindowController::categoryDidChangeName(DMCategory* category)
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
    const bool moving = m_sourceListModel->beginMoveRow(oldRow, newRow);
    m_categories = sorted;
    if (moving)
        m_sourceListModel->endMoveRow();
    else
        m_sourceListModel->rowDidChange(oldRow);
    if (m_selectedCategoryRow == oldRow)
        m_selectedCategoryRow = newRow;
}

// To-many accessors: the table's rows change with the list.

DMCategoryPtr EditWindowController::objectInCategoriesAtIndex(int index) const
{
    return isListIndex(m_categories, index, "Out of bounds index received by objectInCategoriesAtIndex %1")
               ? m_categories.at(index)
               : nullptr;
}

void EditWindowController::insertObjectInCategoriesAtIndex(const DMCategoryPtr& category, int index)
{
    insertCategoriesAtIndexes({category}, {index});
}

void EditWindowController::insertCategoriesAtIndexes(const QList<DMCategoryPtr>& categories,
                                                     const QList<int>& indexes)
{
    // Indexes are those of the list after the insertion, in ascending order.
    QList<int> ordered = indexes;
    std::sort(ordered.begin(), ordered.end());
    for (qsizetype i = 0; i < categories.size() && i < ordered.size(); ++i) {
        const int index = std::clamp(ordered.at(i), 0, int(m_categories.size()));
        observeCategory(categories.at(i));
        const int row = index + kFirstCategoryRow;
        m_sourceListModel->beginInsertRow(row);
        m_categories.insert(index, categories.at(i));
        m_sourceListModel->endInsertRow();
    }
}

void EditWindowController::removeObjectFromCategoriesAtIndex(int index)
{
    if (!isListIndex(m_categories, index, "Out of bounds index in removeObjectFromCategoriesAtIndex %1"))
        return;
    removeCategoriesAtIndexes({index});
}

void EditWindowController::removeCategoriesAtIndexes(const QList<int>& indexes)
{
    for (int index : sortedDescending(indexes)) {
        if (index < 0 || index >= m_categories.size())
            continue;
        _ignoreModel(m_categories.at(index).get());
        const int row = index + kFirstCategoryRow;
        m_sourceListModel->beginRemoveRow(row);
        m_categories.removeAt(index);
        m_sourceListModel->endRemoveRow();
    }
}

void EditWindowController::replaceObjectInCategoriesAtIndex(int index, const DMCategoryPtr& category)
{
    if (!isListIndex(m_categories, index, "Out of bounds index in replaceObjectInCategoriesAtIndex %1"))
        return;
    if (m_categories.at(index) != category) {
        _ignoreModel(m_categories.at(index).get());
        observeCategory(category);
    }
    m_categories[index] = category;
    m_sourceListModel->rowDidChange(index + kFirstCategoryRow);
}

DMEntryPtr EditWindowController::objectInEntriesAtIndex(int index) const
{
    return isListIndex(m_entries, index, "Out of bounds index in objectInEntriesAtIndex %1")
               ? m_entries.at(index)
               : nullptr;
}

void EditWindowController::insertObjectInEntriesAtIndex(const DMEntryPtr& entry, int index)
{
    insertEntriesAtIndexes({entry}, {index});
}

void EditWindowController::insertEntriesAtIndexes(const QList<DMEntryPtr>& entries, const QList<int>& indexes)
{
    QList<int> ordered = indexes;
    std::sort(ordered.begin(), ordered.end());
    const bool shown = shownEntryList() == EntryList::Entries;
    const int offset = m_isSearching ? 1 : 0;
    for (qsizetype i = 0; i < entries.size() && i < ordered.size(); ++i) {
        const int index = std::clamp(ordered.at(i), 0, int(m_entries.size()));
        observeEntry(entries.at(i));
        if (shown)
            m_entryListModel->beginInsertRow(index + offset);
        m_entries.insert(index, entries.at(i));
        if (shown)
            m_entryListModel->endInsertRow();
    }
}

void EditWindowController::removeObjectFromEntriesAtIndex(int index)
{
    if (!isListIndex(m_entries, index, "Out of bounds index in removeObjectFromEntriesAtIndex %1"))
        return;
    removeEntriesAtIndexes({index}, EntryList::Entries);
}

void EditWindowController::removeEntriesAtIndexes(const QList<int>& indexes)
{
    removeEntriesAtIndexes(indexes, EntryList::Entries);
}

void EditWindowController::replaceObjectInEntriesAtIndex(int index, const DMEntryPtr& entry)
{
    if (!isListIndex(m_entries, index, "Out of bounds index in replaceObjectInEntriesAtIndex %1"))
        return;
    if (m_entries.at(index) != entry) {
        _ignoreModel(m_entries.at(index).get());
        observeEntry(entry);
    }
    m_entries[index] = entry;
    if (shownEntryList() == EntryList::Entries)
        m_entryListModel->rowDidChange(index + (m_isSearching ? 1 : 0));
}

void EditWindowController::removeEntriesAtIndexes(const QList<int>& indexes, EntryList list)
{
    const bool shown = shownEntryList() == list;
    for (int index : sortedDescending(indexes)) {
        if (list == EntryList::History) {
            if (index < 0 || index >= m_historyList.size())
                continue;
            if (shown)
                m_entryListModel->beginRemoveRow(index);
            m_historyList.removeAt(index);
        } else {
            if (index < 0 || index >= m_entries.size())
                continue;
            _ignoreModel(m_entries.at(index).get());
            if (shown)
                m_entryListModel->beginRemoveRow(index + (m_isSearching ? 1 : 0));
            m_entries.removeAt(index);
        }
        if (shown)
            m_entryListModel->endRemoveRow();
    }
}

// ---------------------------------------------------------------------------------------------
// Smart groups

void EditWindowController::_loadFavorites()
{
    QList<DMEntryPtr> favorites = m_listLoader.favorites();
    showListLoadFailure();
    sortEntries(favorites, m_sortDescriptors);
    setEntries(favorites);
    QVStatisticsMessenger::postAction(QVStatisticsActionShowFavorites);
}

void EditWindowController::_loadRecents()
{
    QVStatisticsMessenger::postAction(QVStatisticsActionShowRecents);
    QList<DMEntryPtr> recents = m_listLoader.recents();
    showListLoadFailure();
    sortEntries(recents, m_sortDescriptors);
    setEntries(recents);
}

void EditWindowController::_loadNotes()
{
    QList<DMEntryPtr> notes = m_listLoader.notes();
    showListLoadFailure();
    sortEntries(notes, m_sortDescriptors);
    setEntries(notes);
}

void EditWindowController::_loadHistory()
{
    m_historyList = m_listLoader.history();
    showListLoadFailure();
}

void EditWindowController::updateJournalSort()
{
    const bool byCreation =
        UserDefaults::standardUserDefaults().integerForKey(QKJournalSortPreferenceKey) == 0;
    m_journalSortDescriptor = {byCreation ? QStringLiteral("created_at") : QStringLiteral("updated_at"),
                               false};
    if (selectedSourceListRow() != JournalRow)
        return;
    m_sortDescriptors = {m_journalSortDescriptor};
    QList<DMEntryPtr> resorted = m_entries;
    sortEntries(resorted, m_sortDescriptors);
    setEntries(resorted);
    if (!m_entries.isEmpty()) {
        reloadEntryList();
        m_entriesView->selectRow(0);
    }
    _respondToEntrySelection();
}

// ---------------------------------------------------------------------------------------------
// Reloading

void EditWindowController::drainData()
{
    m_listLoader.clearFailure();
    setCategories({});
    setEntries({});
    m_historyList.clear();
    m_entriesToMove.clear();
    m_selectedEntry.reset();
    // A search does not outlive the lock: the next unlock starts from the lists, with their
    // heading back and Escape free again.
    m_isSearching = false;
    if (m_entriesView)
        m_entriesView->horizontalHeader()->setVisible(true);
    if (m_cancelSearchShortcut)
        m_cancelSearchShortcut->setEnabled(false);
    m_search.reset();
    m_entryViewController->drainData();
    if (m_noteViewController)
        m_noteViewController->drainData();
    if (m_imageViewController)
        m_imageViewController->drainData();
    if (m_entryInfoPanelController)
        m_entryInfoPanelController->setEntry(nullptr);
    if (m_categoriesView) {
        reloadSourceList();
        reloadEntryList();
        m_detailStack->setCurrentWidget(m_noEntryView);
    }
}

void EditWindowController::reloadData()
{
    if (!m_loginDelegate || !m_loginDelegate->veilDBManager().isDatabaseUnlocked())
        return;
    window();
    m_reloadingData = true;
    int previousRow = selectedSourceListRow();
    // The source list has a selected row except while a search runs, as when it first loads.
    if (previousRow < 0 && !m_isSearching)
        previousRow = FavoritesRow;
    const DMEntryPtr previousEntry = m_selectedEntry;
    const DMCategoryPtr previousCategory = categoryAtSourceRow(previousRow);

    QList<DMCategoryPtr> categories;
    try {
        categories = m_loginDelegate->loadedCategories();
    } catch (const DatabaseException& exception) {
        categoriesLoadFailed(exception);
    }
    setCategories(categories);
    reloadSourceList();

    const bool entryExists = readAgain(previousEntry, true);

    if (previousRow < 0) {
        if (m_isSearching)
            searchEntries();
        if (entryExists && m_isSearching) {
            if (indexOfEntry(previousEntry) >= 0)
                selectEntry(previousEntry);
            else
                _respondToEntrySelection();
        } else if (entryExists) {
            selectCategory(previousEntry->category());
            selectEntry(previousEntry);
        } else if (m_isSearching && !m_entries.isEmpty()) {
            m_entriesView->selectRow(1);
        } else {
            showEmptySelectionView();
        }
        m_reloadingData = false;
        return;
    }

    int row = previousRow;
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
        if (indexOfEntry(previousEntry) >= 0)
            selectEntry(previousEntry);
    }
    m_reloadingData = false;
}

void EditWindowController::_reloadData()
{
    QPointer<EditWindowController> self(this);
    Dispatch::main([self] {
        if (self)
            self->performDeferredReload();
    });
}

void EditWindowController::performDeferredReload()
{
    // The editor's field selection, by key: the reload brings new objects for the same fields.
    QStringList selectedFieldKeys;
    if (m_selectedEntry && m_entryViewController->fieldsView()) {
        const QList<DMFieldPtr>& fields = m_selectedEntry->fields();
        for (const QModelIndex& index : m_entryViewController->fieldsView()->selectionModel()->selectedRows())
            if (index.row() < fields.size())
                selectedFieldKeys.append(fields.at(index.row())->key());
    }
    if (isApplicationLocked())
        return;
    m_loginDelegate->reloadTypes();
    const DMEntryPtr previousEntry = m_selectedEntry;
    const int previousRow = m_selectedCategoryRow;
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
        if (previousCategory || entryListRowForEntry(previousEntry) < 0)
            selectCategory(previousEntry->category());
        selectEntry(previousEntry);
    } else if (previousCategory && indexOfCategory(previousCategory) >= 0) {
        selectCategory(previousCategory);
    } else {
        const bool validRow = previousRow >= 0 && previousRow < m_sourceListModel->rowCount() &&
                              previousRow != CategoriesHeadingRow;
        selectCategory(validRow ? previousRow : FavoritesRow);
    }

    if (selectedSourceListRow() >= 0)
        m_categoriesView->scrollTo(m_sourceListModel->index(selectedSourceListRow(), 0));
    if (!selectedFieldKeys.isEmpty() && m_selectedEntry && m_entryViewController->fieldsView()) {
        QKFieldsTableView* fieldsView = m_entryViewController->fieldsView();
        const QList<DMFieldPtr>& fields = m_selectedEntry->fields();
        for (qsizetype row = 0; row < fields.size() && row < fieldsView->numberOfRows(); ++row)
            if (selectedFieldKeys.contains(fields.at(row)->key()))
                fieldsView->selectionModel()->select(fieldsView->model()->index(int(row), 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// ---------------------------------------------------------------------------------------------
// Selecting

void EditWindowController::selectCategory(int row)
{
    if (!m_categoriesView || row < 0 || row >= m_sourceListModel->rowCount() || row == CategoriesHeadingRow)
        return;
    m_categoriesView->selectRow(row);
}

void EditWindowController::selectCategory(const DMCategoryPtr& category)
{
    const int index = indexOfCategory(category);
    if (index >= 0)
        selectCategory(index + kFirstCategoryRow);
}

void EditWindowController::selectEntry(const DMEntryPtr& entry)
{
    const int row = entryListRowForEntry(entry);
    if (row >= 0)
        m_entriesView->selectRow(row);
}

void EditWindowController::showFavoritesView()
{
    selectCategory(FavoritesRow);
}

void EditWindowController::showRecentsView()
{
    selectCategory(RecentsRow);
}

void EditWindowController::showJournalView()
{
    selectCategory(JournalRow);
}

void EditWindowController::showHistoryView()
{
    selectCategory(HistoryRow);
}

void EditWindowController::showEmptySelectionView()
{
    m_entriesView->clearSelection();
    _respondToEntrySelection();
}

QList<int> EditWindowController::_targetIndexSetForTableView(const QKTableView* tableView) const
{
    const bool entryList = tableView == m_entriesView;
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

void EditWindowController::moveEntries()
{
    const EntryList list = shownEntryList();
    m_entriesToMove.clear();
    for (int index : _targetIndexSetForTableView(m_entriesView)) {
        const DMEntryPtr entry =
            list == EntryList::History ? m_historyList.value(index).entry : m_entries.value(index);
        if (entry)
            m_entriesToMove.append(entry);
    }
    _promptForCategorySelectionIncludingSelectedCategory(false);
}

// ---------------------------------------------------------------------------------------------
// Search

void EditWindowController::setIsSearching(bool searching)
{
    m_isSearching = searching;
    if (m_cancelSearchShortcut)
        m_cancelSearchShortcut->setEnabled(searching || (m_searchField && !m_searchField->text().isEmpty()));
    if (!m_entriesView)
        return;
    m_entriesView->horizontalHeader()->setVisible(!searching);
    // The row mapping changed: row 0 is the "Search Results" row only while searching.
    reloadEntryList();
}

void EditWindowController::activateSearchField()
{
    if (!m_searchField)
        return;
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    m_searchField->selectAll();
}

void EditWindowController::cancelSearch()
{
    if (!m_searchField)
        return;
    const bool inSearchField = m_searchField->hasFocus();
    if (!m_searchField->text().isEmpty())
        m_searchField->clear(); // ends the search through textChanged
    else if (m_isSearching)
        searchEntries();
    if (inSearchField)
        m_entriesView->setFocus(Qt::OtherFocusReason);
}

void EditWindowController::focusDetailPane()
{
    QWidget* shown = currentDataView();
    if (!shown || !m_selectedEntry)
        return;
    if (shown == m_entryViewController->view()) {
        QKFieldsTableView* fields = m_entryViewController->fieldsView();
        if (fields->numberOfRows() > 0 && !fields->selectionModel()->hasSelection())
            fields->selectRow(0);
        fields->setFocus(Qt::OtherFocusReason);
    } else if (m_noteViewController && shown == m_noteViewController->view()) {
        m_noteViewController->noteTextView()->setFocus(Qt::OtherFocusReason);
    }
}

void EditWindowController::searchEntries()
{
    const QString text = m_searchField->text();
    if (!m_isSearching && text.isEmpty()) {
        if (m_search.canceled())
            m_search.setCanceled(false);
        else
            beep();
        return;
    }
    setIsSearching(true);
    if (text.isEmpty()) {
        m_search.forgetResults();
        m_search.setCanceled(true);
        if (!m_search.selectedGUIDPriorToSearch().isEmpty()) {
            setIsSearching(false);
            const QString guid = m_search.selectedGUIDPriorToSearch();
            m_search.setSelectedGUIDPriorToSearch(QString());
            m_loginDelegate->selectEntryWithGUID(guid);
            // When the record could not be selected (its selection is queued by the document),
            // the lists return to Favorites rather than to stale results.
            QPointer<EditWindowController> self(this);
            Dispatch::main([self] {
                if (self && !self->m_isSearching && self->selectedSourceListRow() < 0 &&
                    !self->isApplicationLocked())
                    self->selectCategory(FavoritesRow);
            });
        } else {
            selectCategory(FavoritesRow);
        }
        QWidget::setTabOrder(m_searchField, m_categoriesView);
        return;
    }

    m_sortDescriptors = {QKSortDescriptor::favorite(), QKSortDescriptor::modelName()};
    // The shown record first: its key reaches the stored setting later, on the database queue.
    if (m_search.selectedGUIDPriorToSearch().isEmpty() && m_loginDelegate)
        m_search.setSelectedGUIDPriorToSearch(m_selectedEntry ? m_selectedEntry->key()
                                                              : m_loginDelegate->lastEntryGUID());
    m_categoriesView->clearSelection();
    m_listLoader.clearFailure();
    QList<DMEntryPtr> results;
    try {
        results = _searchResultsForText(text);
    } catch (const DatabaseException& exception) {
        listLoadFailed(QStringLiteral("The search"), exception);
    }
    sortEntries(results, m_sortDescriptors);
    setEntries(results);
    reloadEntryList();
    if (!m_entries.isEmpty())
        m_entriesView->selectRow(1);
    else
        _respondToEntrySelection();
    QWidget::setTabOrder(m_searchField, m_entriesView);
    QVStatisticsMessenger::postAction(QVStatisticsActionSearch);
}

QList<DMEntryPtr> EditWindowController::_searchResultsForText(const QString& text)
{
    return m_search.resultsForText(text);
}

void EditWindowController::toggleSearchScope(QAction* item)
{
    if (!item)
        return;
    item->setChecked(!item->isChecked());
    // With no scope left, names and field values come back, and their items are checked again.
    if (m_search.setScope(item->data().toInt(), item->isChecked())) {
        if (QMenu* menu = qobject_cast<QMenu*>(item->parent())) {
            for (QAction* action : menu->actions()) {
                const int tag = action->data().toInt();
                if (action->data().isValid() && (tag == SearchScopeEntriesTag || tag == SearchScopeFieldsTag))
                    action->setChecked(true);
            }
        }
    }
    if (!m_searchField->text().isEmpty())
        searchEntries();
}

} // namespace rr
