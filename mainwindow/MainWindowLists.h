#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/MainWindowListLoader.h"
#include "mainwindow/MainWindowRecordObserver.h"
#include "mainwindow/MainWindowSearch.h"
#include "mainwindow/QKSortDescriptor.h"
#include "uikit/QKTableView.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QAction;
class QLabel;
class QMenu;
class QShortcut;
class QWidget;

namespace rr {

class LoginDelegate;
class Notification;
class QKEntryListModel;
class QKListModel;
class QKSourceListModel;
class RurureruException;

// The main window's two lists: the source list (smart groups and categories) and the entry list
// with its count, the records they hold, their order, the search that fills the entry list, and
// keeping their rows right as the records they hold change: the data model announces records
// deleted and entries that left or joined a category, whoever changed them, and the lists follow.
// What the window does with a selection (the detail pane, edit mode) is its host's business.
class MainWindowLists : private MainWindowRecordObserver::Host {
    Q_DECLARE_TR_FUNCTIONS(MainWindowLists)
  public:
    // Source-list rows before the first category.
    enum SourceListRow {
        FavoritesRow = 0,
        RecentsRow = 1,
        JournalRow = 2,
        HistoryRow = 3,
        CategoriesHeadingRow = 4
    };
    static constexpr int kFirstCategoryRow = 5;
    // The list an entry-list index refers to: entries, or historyList while History is shown.
    enum class EntryList { Entries, History };

    // What the lists need of the window they sit in.
    class Host {
      public:
        virtual ~Host() = default;
        // Answers the lists' commands, clipboard and drag and drop.
        virtual QKTableViewResponder* listResponder() = 0;
        // A list's selection changed through the user or a selectRow.
        virtual void listSelectionDidChange(QAbstractItemView* list) = 0;
        // Return or a double click on a record.
        virtual void listRecordActivated() = 0;
        // The entry list changed under its selection without a selection signal: show what it
        // selects now (or nothing).
        virtual void showEntryListSelection() = 0;
        // The record the window shows, and the source row it last showed the records of.
        virtual DMEntryPtr shownEntry() const = 0;
        virtual int shownSourceRow() const = 0;
        // That row moved (its category was renamed and sorted anew).
        virtual void shownSourceRowDidMove(int row) = 0;
        // The shown record left the vault: no editor may keep it, or save it back. Told before
        // its row goes.
        virtual void shownRecordWasDeleted(const DMEntryPtr& entry) = 0;
        // The vault document, or nullptr; the lists read nothing without one.
        virtual LoginDelegate* listsDelegate() const = 0;
        virtual bool listsLocked() const = 0;
        // A failure the user must see, said in an alert on the window.
        virtual void listsFailed(const QString& message, const QString& details) = 0;
        // A command with nothing to act on.
        virtual void listCommandRefused() = 0;
    };

    explicit MainWindowLists(Host& host);
    ~MainWindowLists() override;
    MainWindowLists(const MainWindowLists&) = delete;
    MainWindowLists& operator=(const MainWindowLists&) = delete;

    // --- building ---
    QKTableView* makeSourceList(QWidget* parent);
    // The entry list with its count below it; the answer is the column holding both.
    QWidget* makeEntryList(QWidget* parent);
    // The search field's scope menu, its actions and Escape; the field and window are the host's.
    QMenu* makeSearchScopeMenu(QLineEdit* searchField, QWidget* window);
    // Cuts the views and the search field off the lists: no signal reaches them any more, and
    // the views no longer read them. For a window that outlives its controller.
    void detach();
    QKTableView* sourceListView() const { return m_sourceView; }
    QKTableView* entryListView() const { return m_entryView; }
    QLabel* entriesCountLabel() const { return m_countLabel; }
    QMenu* searchScopeMenu() const { return m_searchScopeMenu; }

    // --- the lists ---
    const QList<DMCategoryPtr>& categories() const { return m_categories; }
    const QList<DMEntryPtr>& entries() const { return m_entries; }
    const HistoryList& historyList() const { return m_historyList; }
    // Records entering the lists are observed, records leaving them are not. The same list
    // again changes nothing.
    void setCategories(const QList<DMCategoryPtr>& categories);
    void setEntries(const QList<DMEntryPtr>& entries);
    // To-many accessors; a bad index is logged and changes nothing.
    DMCategoryPtr objectInCategoriesAtIndex(int index) const;
    void insertObjectInCategoriesAtIndex(const DMCategoryPtr& category, int index);
    void insertCategoriesAtIndexes(const QList<DMCategoryPtr>& categories, const QList<int>& indexes);
    void removeObjectFromCategoriesAtIndex(int index);
    void removeCategoriesAtIndexes(const QList<int>& indexes);
    void replaceObjectInCategoriesAtIndex(int index, const DMCategoryPtr& category);
    DMEntryPtr objectInEntriesAtIndex(int index) const;
    void insertObjectInEntriesAtIndex(const DMEntryPtr& entry, int index);
    void insertEntriesAtIndexes(const QList<DMEntryPtr>& entries, const QList<int>& indexes);
    void removeObjectFromEntriesAtIndex(int index);
    void replaceObjectInEntriesAtIndex(int index, const DMEntryPtr& entry);
    // Removes records of entries or historyList (indexes of that list) and their rows from the
    // entry list when it shows that list; leaving entries ends their observation.
    void removeEntriesAtIndexes(const QList<int>& indexes, EntryList list);
    // Puts the category into the source list where its name places it; answers its row.
    int insertCategoryInOrder(const DMCategoryPtr& category);
    // Puts the record into entries where the sort order places it.
    void insertEntryInOrder(const DMEntryPtr& entry);
    // Sorts entries again (into a copy: the list must not share a category's own array).
    void resortEntries();
    // Adds categories and sorts the source list by name again.
    void addCategories(const QList<DMCategoryPtr>& categories);

    const QList<QKSortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<QKSortDescriptor>& descriptors) { m_sortDescriptors = descriptors; }
    const QKSortDescriptor& journalSortDescriptor() const { return m_journalSortDescriptor; }
    // Reads the journal order from QKJournalSortPreferenceKey (0: created, else updated).
    void updateJournalSort();

    // --- rows ---
    int selectedSourceListRow() const;
    DMCategoryPtr categoryAtSourceRow(int row) const;
    EntryList shownEntryList() const;
    DMEntryPtr entryAtEntryListRow(int row) const;
    int entryListRowForEntry(const DMEntryPtr& entry) const;
    // Matched by key: reloaded lists hold new objects for the same records.
    int indexOfEntry(const DMEntryPtr& entry) const;
    int indexOfCategory(const DMCategoryPtr& category) const;
    // Records in the entry list: entries, or the records of historyList.
    int countForEntriesList() const;
    // The records at indexes of the list the entry list shows; indexes without one are skipped.
    QList<DMEntryPtr> recordsAtIndexes(const QList<int>& indexes) const;
    bool isGroupRow(const QKTableView* tableView, int row) const;
    QString cellIdentifier(const QKTableView* tableView, int row) const;
    // The clicked row when it is outside the selection, else the selected rows; list indexes
    // for the entry list (the search row left out), rows for the source list.
    QList<int> targetIndexes(const QKTableView* tableView) const;

    // --- filling ---
    // Reads the records of a source-list row into the entry list (the search ends first) and
    // answers the first row holding a record, or -1.
    int loadRecordsOfSourceRow(int row);
    void loadFavorites();
    void loadRecents();
    void loadNotes();
    void loadHistory();
    // From the document's categories, keeping the selected row and record where they remain.
    void reloadData();
    // The same from the data model (types read again first).
    void reloadFromModel();
    bool reloadingData() const { return m_reloadingData; }
    // Drops the lists, the search and a shown failure; the views are reloaded by the caller.
    void drain();
    void reloadSourceList();
    void reloadEntryList();

    // --- selecting ---
    void selectCategory(int row);
    void selectCategory(const DMCategoryPtr& category);
    void selectEntry(const DMEntryPtr& entry);
    // Clears the entry list's selection and shows that nothing is selected.
    void showEmptySelection();

    // --- search ---
    MainWindowSearch& search() { return m_search; }
    const MainWindowSearch& search() const { return m_search; }
    bool isSearching() const { return m_isSearching; }
    void setIsSearching(bool searching);
    void searchEntries();
    void toggleSearchScope(QAction* item);
    void activateSearchField();
    void cancelSearch();

  private:
    // Whether index is a place of the list; an index outside is logged with the accessor's text.
    bool isEntriesIndex(int index, const char* logText) const;
    bool isCategoriesIndex(int index, const char* logText) const;
    void observe(DataModel* record) { m_recordObserver.observe(record); }
    void ignore(DataModel* record) { m_recordObserver.ignore(record); }
    // MainWindowRecordObserver::Host
    void recordDidChangeDirty(DataModel* record, bool dirty) override;
    void entryDidChangeFavorite(DMEntry* entry, bool favorite) override;
    void entryDidChangeName(DMEntry* entry) override;
    void entryDidChangeAttachments(DMEntry* entry) override;
    void categoryDidChangeName(DMCategory* category) override;
    // The data model's announcements.
    void observeModel();
    void entriesWereDeleted(const Notification& notification);
    void categoriesWereDeleted(const Notification& notification);
    void membershipDidChange(const Notification& notification);
    // Lets go of the records gone says (the shown one first), and of the categories of
    // categoryKeys, with their rows.
    void dropRecords(const std::function<bool(const DMEntry&)>& gone, const QStringList& categoryKeys);

    // Lays the model in a view of the lists: its rows, its cells, its commands and selection.
    void present(QKTableView& view, QKListModel* model, int rowHeight);
    void updateEntriesCount();
    // Puts the failure of the last list read in place of the count, when there was one.
    void showListLoadFailure();
    void categoriesLoadFailed(const RurureruException& exception);
    void showLoadedEntries(QList<DMEntryPtr> entries);
    // The search's results, looked for among the last search's results when the text only grew.
    QList<DMEntryPtr> searchResultsForText(const QString& text);

    Host& m_host;
    QPointer<QKTableView> m_sourceView;
    QPointer<QKTableView> m_entryView;
    QKSourceListModel* m_sourceModel = nullptr;
    QKEntryListModel* m_entryModel = nullptr;
    QLabel* m_countLabel = nullptr;
    QPointer<QLineEdit> m_searchField;
    QMenu* m_searchScopeMenu = nullptr;
    QShortcut* m_cancelSearchShortcut = nullptr;

    QList<DMCategoryPtr> m_categories;
    QList<DMEntryPtr> m_entries;
    HistoryList m_historyList;
    QList<QKSortDescriptor> m_sortDescriptors{QKSortDescriptor::modelName()};
    QKSortDescriptor m_journalSortDescriptor{QStringLiteral("created_at"), false};
    MainWindowListLoader m_listLoader;
    MainWindowSearch m_search;
    bool m_isSearching = false;
    bool m_reloadingData = false;
    MainWindowRecordObserver m_recordObserver{*this};
    // Context of the views' and the search field's signals: it goes first, so that no signal
    // reaches half-destroyed lists while the window holding the views lives on.
    QObject m_context;
};

} // namespace rr
