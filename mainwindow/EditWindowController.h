#pragma once

#include "editing/QKEditingViewControllerDelegate.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/EditWindowControllerHosts.h"
#include "mainwindow/MainWindowBanner.h"
#include "mainwindow/MainWindowBlockingState.h"
#include "mainwindow/MainWindowCommandState.h"
#include "mainwindow/MainWindowDetailPane.h"
#include "mainwindow/MainWindowEditMode.h"
#include "mainwindow/MainWindowListLoader.h"
#include "mainwindow/MainWindowLists.h"
#include "mainwindow/MainWindowLoginPane.h"
#include "mainwindow/MainWindowMenus.h"
#include "mainwindow/MainWindowMinimisedCover.h"
#include "mainwindow/MainWindowProgressSheet.h"
#include "mainwindow/MainWindowRecordActions.h"
#include "mainwindow/MainWindowRecordClipboard.h"
#include "mainwindow/MainWindowSearch.h"
#include "mainwindow/MainWindowSyncStatus.h"
#include "mainwindow/MainWindowToolbar.h"
#include "mainwindow/QKLoginView.h"
#include "mainwindow/QKPasteboardToolbarItem.h"
#include "mainwindow/QKSortDescriptor.h"
#include "mainwindow/QKToolbarItem.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/ui/Document.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"
#include "uikit/QKTableView.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QAbstractItemView;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace rr {

class LoginDelegate;
class QKButton;
class QKEntryViewController;
class QKImageViewController;
class QKEditCategorySheetController;
class QKSelectCategorySheetController;
class QKMaskToggleView;
class QKNoteViewController;
class QKQuickLookWindowController;
class QVEntryInfoPanelController;
class QKSearchToolbarItem;
class QKSpinner;
class QKTitleBarAccessoryViewController;
class DataModel;
class RecordPasteboard;

// The controller of the vault's one main window: the lock screen, the three-pane content that
// replaces it after an unlock, the lists the panes show, the selection, and the flags every
// command validation reads.
class EditWindowController : public WindowController,
                             public QKTableViewResponder,
                             public QKEditingViewControllerDelegate,
                             public QKToolbarItemValidation,
                             public QKPasteboardToolbarItemDelegate {
    Q_OBJECT
  public:
    // Source-list rows before the first category.
    enum SourceListRow {
        FavoritesRow = MainWindowLists::FavoritesRow,
        RecentsRow = MainWindowLists::RecentsRow,
        JournalRow = MainWindowLists::JournalRow,
        HistoryRow = MainWindowLists::HistoryRow,
        CategoriesHeadingRow = MainWindowLists::CategoriesHeadingRow
    };
    static constexpr int kFirstCategoryRow = MainWindowLists::kFirstCategoryRow;
    // The in-process pasteboard that carries whole records between the lists; the lock empties it.
    static inline const QString RecordPasteboardName = QStringLiteral("org.rurureru.SKEIN");
    // The list an entry-list index refers to: entries, or historyList while History is shown.
    using EntryList = MainWindowLists::EntryList;
    // Tags of the search field's scope menu items.
    enum SearchScopeTag {
        SearchScopeEntriesTag = MainWindowSearch::EntriesTag,
        SearchScopeFieldsTag = MainWindowSearch::FieldsTag,
        SearchScopeLabelsTag = MainWindowSearch::LabelsTag
    };

    explicit EditWindowController(const QString& windowNibName = QStringLiteral("EditWindowController"),
                                  QObject* parent = nullptr);
    ~EditWindowController() override;

    // The collaborators, for what only tests and the window's own parts reach.
    MainWindowLists& lists() { return m_lists; }
    MainWindowDetailPane& detailPane() { return m_detailPane; }
    MainWindowEditMode& editMode() { return m_editMode; }
    MainWindowRecordActions& recordActions() { return m_recordActions; }
    MainWindowBanner& banner() { return m_banner; }
    MainWindowToolbar& toolbarController() { return m_toolbar; }
    // The sync status and the session's apply delegate.
    MainWindowSyncStatus& syncStatus() { return m_syncStatus; }

    // Not owned: the vault document.
    LoginDelegate* loginDelegate() const { return m_loginDelegate; }
    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }

    // Always "Rurureru", whatever the document is called.
    static QString windowTitleForDocumentDisplayName(const QString& displayName);

    // --- state other windows and the document read ---
    DMEntryPtr selectedEntry() const { return m_detailPane.selectedEntry(); }
    int selectedCategoryRow() const { return m_detailPane.selectedCategoryRow(); }
    const QList<DMCategoryPtr>& categories() const { return m_lists.categories(); }
    const QList<DMEntryPtr>& entries() const { return m_lists.entries(); }
    // Section titles and records of the History row, in bucket order.
    const HistoryList& historyList() const { return m_lists.historyList(); }
    bool isSearching() const { return m_lists.isSearching(); }

    bool setupNewDatabase() const { return m_setupNewDatabase; }
    void setSetupNewDatabase(bool setup) { m_setupNewDatabase = setup; }
    bool isEditing() const { return m_editMode.isEditing(); }
    void setIsEditing(bool editing) { m_editMode.setIsEditing(editing); }
    bool applyingLargeChangeset() const { return m_applyingLargeChangeset; }
    void setApplyingLargeChangeset(bool applying) { m_applyingLargeChangeset = applying; }
    bool checkIfApplyingLargeChangeset() const override { return m_applyingLargeChangeset; }
    // Blocking operations nest; the window is blocked until the last one ends.
    bool blockingOperationInProgress() const { return m_blocking.inProgress(); }
    bool dataNeedsReload() const { return m_dataNeedsReload; }
    void setDataNeedsReload(bool needed) { m_dataNeedsReload = needed; }
    bool reloadingData() const { return m_lists.reloadingData(); }
    // YES while the entry list has a selected row.
    bool canEditEntry() const;
    void setCanEditEntry(bool canEdit);
    bool canEdit() const { return true; }
    int ignoreTouchedAt() const { return m_detailPane.ignoreTouchedAt(); }
    void setIgnoreTouchedAt(int count) { m_detailPane.setIgnoreTouchedAt(count); }

    bool loggingIn() const { return m_loginPane.loggingIn(); }
    bool alreadyPromptedForTouchID() const { return m_loginPane.alreadyPromptedForTouchID(); }
    bool loginIsRequestingManualEntry() const { return m_loginPane.loginIsRequestingManualEntry(); }
    bool isManualEntry() const { return m_loginPane.isManualEntry(); }

    // --- lists and selection (MainWindowLists, forwarded in EditWindowControllerLists.cpp) ---
    // Fills the lists again from the document's categories, keeping the selected row and record
    // where they remain. Synchronous.
    void reloadData();
    // The same from the data model, queued after the current event; also keeps the editor's
    // field selection. Does nothing while the application is locked.
    void _reloadData();
    // Drops the lists and empties the detail pane.
    void drainData();
    // Selects a source-list row (the selection response loads its records).
    void selectCategory(int row);
    // Selects the category's row when the source list shows it.
    void selectCategory(const DMCategoryPtr& category);
    // Selects the record's row when the entry list shows it.
    void selectEntry(const DMEntryPtr& entry);
    void showFavoritesView();
    void showRecentsView();
    void showJournalView();
    void showHistoryView();
    // Reads the journal order from QKJournalSortPreferenceKey (0: created, else updated).
    void updateJournalSort();
    // Asks for the category the entry list's target records move to.
    void moveEntries();
    // The records a command acts on: the clicked row when it is outside the selection, else the
    // selected rows; indexes of the shown list for the entry list (the search row left out),
    // rows for the source list.
    QList<int> _targetIndexSetForTableView(const QKTableView* tableView) const;

    // The lists; records entering them are observed, records leaving them are not. The same
    // list again changes nothing.
    void setCategories(const QList<DMCategoryPtr>& categories);
    void setEntries(const QList<DMEntryPtr>& entries);
    // To-many accessors; a bad index is logged and changes nothing.
    int countOfCategories() const { return int(categories().size()); }
    DMCategoryPtr objectInCategoriesAtIndex(int index) const;
    void removeObjectFromCategoriesAtIndex(int index);
    void removeCategoriesAtIndexes(const QList<int>& indexes);
    void replaceObjectInCategoriesAtIndex(int index, const DMCategoryPtr& category);
    int countOfEntries() const { return int(entries().size()); }
    DMEntryPtr objectInEntriesAtIndex(int index) const;
    void removeObjectFromEntriesAtIndex(int index);
    void removeEntriesAtIndexes(const QList<int>& indexes);
    void replaceObjectInEntriesAtIndex(int index, const DMEntryPtr& entry);
    // Removes records of entries or historyList (indexes of that list) and their rows from the
    // entry list when it shows that list; leaving entries ends their observation.
    void removeEntriesAtIndexes(const QList<int>& indexes, EntryList list);
    // The list the entry list shows now.
    EntryList shownEntryList() const;

    // The source list's selected row, -1 for none.
    int selectedSourceListRow() const;
    // Records in the entry list: entries, or the records of historyList.
    int countForEntriesList() const;
    int entriesCount() const { return countOfEntries(); }
    // Whether a table row is a heading (the categories heading, a History section title, the
    // "Search Results" row); such rows are never selected.
    bool isGroupRow(const QKTableView* tableView, int row) const;

    // Smart-group loaders of the entry list.
    void _loadFavorites();
    void _loadRecents();
    void _loadNotes();
    void _loadHistory();
    const QList<QKSortDescriptor>& sortDescriptors() const { return m_lists.sortDescriptors(); }
    const QKSortDescriptor& journalSortDescriptor() const { return m_lists.journalSortDescriptor(); }

    // --- search ---
    // The search field's action: runs the search for its text, or ends a cleared search.
    void searchEntries();
    // A scope item of the search field's menu (tag 0 entries, 1 fields, 2 labels).
    void toggleSearchScope(QAction* item);
    void setIsSearching(bool searching);
    void activateSearchField();
    // Find in the shown note: its own search field slides in; nothing when no note is shown.
    void activateSearchInNoteField();
    // Return on a selected record: the focus moves to its detail pane.
    void focusDetailPane();
    bool searchScopeEntries() const { return m_lists.search().scopeEntries(); }
    bool searchScopeFields() const { return m_lists.search().scopeFields(); }
    bool searchScopeLabels() const { return m_lists.search().scopeLabels(); }
    bool canceledSearch() const { return m_lists.search().canceled(); }
    QString selectedGUIDPriorToSearch() const { return m_lists.search().selectedGUIDPriorToSearch(); }
    // What sounds the beep when a command has nothing to act on (tests count it).
    static void setBeepHandler(std::function<void()> handler);

    void _respondToEntrySelection() { m_detailPane.respondToEntrySelection(); }

    // --- record actions used by the lists ---
    // Records chosen for Move, until a category is picked.
    const QList<DMEntryPtr>& entriesToMove() const { return m_recordActions.entriesToMove(); }
    void _promptForCategorySelectionIncludingSelectedCategory(bool includeSelectedCategory);

    // QKTableViewResponder
    bool tableViewIsGroupRow(const QKTableView* tableView, int row) const override;

    // --- record clipboard and drag and drop (EditWindowControllerPasteboard.cpp) ---
    // Whole records travel on this in-process pasteboard, never on the desktop clipboard. Copy,
    // paste, their validation and the lock all use this one name.
    static RecordPasteboard& recordPasteboard();
    // The entry list's drags carry the dragged list indexes with their records' keys.
    static inline const QString& EntriesTableRowIndexDataType =
        MainWindowRecordClipboard::EntriesTableRowIndexDataType;

    QKTableViewResponder::Operations tableViewOperations(const QKTableView* tableView) const override;
    bool tableViewValidateAction(QKTableView* tableView, const QString& command) override;
    bool tableViewValidatePasteAction(QKTableView* tableView) override;
    void tableViewCopy(QKTableView* tableView, QObject* sender) override;
    void tableViewCut(QKTableView* tableView, QObject* sender) override;
    void tableViewPaste(QKTableView* tableView, QObject* sender) override;
    void tableViewDelete(QKTableView* tableView, QObject* sender) override;
    bool tableViewWriteRows(QKTableView* tableView, const QList<int>& rows, QMimeData* data) override;
    Qt::DropAction tableViewValidateDrop(QKTableView* tableView, const QMimeData* data, QObject* source,
                                         int row, DropOperation operation) override;
    bool tableViewAcceptDrop(QKTableView* tableView, const QMimeData* data, int row,
                             DropOperation operation) override;
    // Gives the record the category and saves it, on the calling queue; then, on the main queue,
    // adds it to the entry list in order when that list shows the category, and runs completion
    // with whether the record was saved.
    void _addEntry(const DMEntryPtr& entry, const DMCategoryPtr& category,
                   std::function<void(bool added)> completion);

    // Switches edit mode of the selected record on or off (see the record actions below).
    void editEntry() { m_editMode.editEntry(nullptr); }
    // Leaves edit mode (saving) and then runs the completion, exactly once, on the main thread.
    void endEditingWithCompletion(std::function<void()> completion)
    {
        m_editMode.endEditingWithCompletion(std::move(completion));
    }

    // --- record actions (EditWindowControllerRecords.cpp) ---
    void addCategory();
    // The category sheet for the selected (or right-clicked) category.
    void editCategory();
    // asNewObject: the category was just made by addCategory, and Cancel destroys it again.
    void editCategory(QObject* sender, bool asNewObject);
    void removeCategory();
    // Puts a saved category into the source list (sorted by name) and selects its row.
    void insertCategory(const DMCategoryPtr& category);
    // The same without selecting; answers the category's row.
    int _insertCategory(const DMCategoryPtr& category);
    // Deletions without the question: source-list rows, then indexes of the shown entry list.
    void performRemoveCategoriesAtIndexSet(const QList<int>& rows);
    void _performRemoveCategoriesAtIndexSet(const QList<int>& rows, bool endSession);
    void addEntry();
    void addNote();
    void _beginAddingNewEntryOfType(int recordType);
    void _finishAddingNewEntryOfType(int recordType, const DMCategoryPtr& category);
    void _promptForCategorySelection();
    // OK and Cancel of the category prompt.
    void chooseCategory();
    void cancelChooseCategory();
    void removeEntry();
    void performRemoveEntriesAtIndexSet(const QList<int>& indexes);
    void toggleFavoriteStatus();
    // sender: a context-menu item acts on the right-clicked row.
    void editEntry(QObject* sender) { m_editMode.editEntry(sender); }
    void endEditing() { m_editMode.endEditingWithCompletion({}); }
    // QKEditingViewControllerDelegate: the editor saved after edit mode ended.
    void editingViewControllerDidFinishSavingEntry(ViewController*, const DMEntryPtr&) override
    {
        m_editMode.didFinishSaving();
    }
    int newRecordType() const { return m_recordActions.newRecordType(); }
    // Made on first use.
    QKEditCategorySheetController* editCategorySheetController();

    // --- sync (MainWindowSyncStatus) ---
    // A manual sync started and ended: the editor stops and resumes following its record.
    void startedSync() { m_syncStatus.startedSync(); }
    void finishedSync() { m_syncStatus.finishedSync(); }

    // --- lock screen, login, setup ---
    // Returns the window to the lock screen (the lock sequence).
    void lockWindow();
    void showContentView();
    void showLoginView();
    bool isShowingLoginView() const;
    // The first-run setup view laid over the lock screen; the controller is not owned.
    ViewController* setupViewController() const { return m_setupViewController; }
    void showSetupView();
    // The setup view reports that the new vault exists and is open.
    void setupViewControllerDidFinish();
    void disconnectDriveScopeIfNeeded();

    // Actions of the lock screen.
    void login();
    void biometricLoginPrompt();
    void toggleLoginOptions();
    // The hidden recovery command: only while Ctrl and Alt are held.
    void recoverDb();
    void togglePasswordMask();

    // The window became the active window while locked: prompt or focus.
    void windowDidBecomeMain();

    // --- import and export commands ---
    void showCSVImportChooser();
    void showRurureruImportChooser();
    void showLastPassChooser();
    void show1PasswordCSVChooser();
    void show1PasswordPUXChooser();
    void showKeeperChooser();
    void showKeepassChooser();
    void showEnpassChooser();
    void showRoboformChooser();
    void showMsecureChooser();
    void showBitwardenChooser();
    void showDashlaneImportChooser();
    void showPasswordBossImportChooser();
    void showImportHelp();
    void showExport();
    void showExportFavorites();
    void showExportSelectedEntries();
    void showExportImages();
    void showExportFavoritesImages();
    void showExportSelectedEntriesImages();
    void showExportHelp();
    void changeExportFormat();

    // --- progress sheet, blocking operations, banners and the minimised-window cover ---
    // The application's auto-lock timer and lock flag; not owned. Unset, the timer calls do
    // nothing and the window counts as locked while it shows the lock screen.
    void setApplicationLockControl(ApplicationLockControl* control)
    {
        m_blocking.setApplicationLockControl(control);
    }
    // The application's auto-lock timer, stopped while an import or export works on the vault.
    void stopAutolockTimer() { m_blocking.pauseAutolockTimer(); }
    void startAutolockTimer() { m_blocking.resumeAutolockTimer(); }

    // Made on first use and reused.
    QDialog* progressSheet();
    QProgressBar* progressIndicator() const { return m_progressSheet.indicator(); }
    QLabel* progressMessage() const { return m_progressSheet.message(); }
    QPushButton* progressButtonOK() const { return m_progressSheet.okButton(); }
    // Shows the sheet with a busy bar (or restarts it when it is up already).
    void showProgressSheetWithMessage(const QString& message);
    void updateProgressSheetWithMessage(const QString& message);
    // Fills the bar and offers OK, which closes the sheet; nothing else does after this.
    void finishProgressSheetWithMessage(const QString& message);
    void dismissProgressSheet(QObject* sender = nullptr);

    // Freeze the window (and pause auto-lock) while the vault is busy with a change the user must
    // not interrupt. They nest: only the last end thaws the window.
    void _startedBlockingOperation();
    void _finishedBlockingOperation();
    // Starts a blocking operation and ends it when the last copy goes, on whatever path.
    class BlockingOperation {
      public:
        explicit BlockingOperation(EditWindowController& controller);
        BlockingOperation(BlockingOperation&& other) noexcept;
        BlockingOperation& operator=(BlockingOperation&&) = delete;
        ~BlockingOperation();

      private:
        QPointer<EditWindowController> m_controller;
    };
    QKSpinner* largeOperationProgressBar();
    QWidget* responderBeforeStartingLargeOperation() const { return m_blocking.responderBeforeStarting(); }

    // The banner shown under the window's title area, or none.
    QKTitleBarAccessoryViewController* titleBarAccessoryViewController() const;
    // Offers the getting-started tutorials, unless another banner is up.
    void _presentGettingStartedLinkTitleBarAccessory();
    // After setup that brought in another device's sync key without the cloud: how to sync now.
    void _promptToSelectSyncService();
    void _clickedOpenGettingStarted(QObject* sender = nullptr);
    void _dismissGettingStartedBanner(QObject* sender = nullptr);

    // The cover laid over the content while the window is minimised, so that previews of the
    // window show no secrets.
    void windowWillMiniaturize();
    void windowDidDeminiaturize();
    QWidget* blockerView() const { return m_minimisedCover.view(); }

    // --- outlets ---
    QKEntryViewController* entryViewController() const { return m_detailPane.entryViewController(); }
    QWidget* contentView() const { return m_contentView; }
    QSplitter* splitView() const { return m_splitView; }
    QWidget* splitViewEntryPanel() const { return m_splitViewEntryPanel; }
    QKTableView* categoriesView() const { return m_categoriesView; }
    QKTableView* entriesView() const { return m_entriesView; }
    QWidget* noEntryView() const { return m_detailPane.noEntryView(); }
    QLineEdit* searchField() const { return m_searchField; }
    QKLoginView* loginView() const { return m_loginPane.view(); }
    QWidget* loginControlsView() const { return m_loginPane.controlsView(); }
    QKMaskToggleView* loginPasswordField() const { return m_loginPane.passwordField(); }
    // The one password line edit; masked or shown in clear by the mask button.
    QLineEdit* activeMasterPasswordField() const { return m_loginPane.activePasswordField(); }
    QKButton* loginButton() const { return m_loginPane.loginButton(); }
    QKButton* biometryLoginButton() const { return m_loginPane.biometryLoginButton(); }
    QToolButton* loginOptionsPopupButton() const { return m_loginPane.optionsPopupButton(); }
    QKSpinner* loginSpinner() const { return m_loginPane.spinner(); }
    QLabel* loginLabel() const { return m_loginPane.label(); }
    QLabel* loginErrorLabel() const { return m_loginPane.errorLabel(); }
    QLabel* biometryUnavailableLabel() const { return m_loginPane.biometryUnavailableLabel(); }
    QLabel* loginPasswordReminderLabel() const { return m_loginPane.passwordReminderLabel(); }

    // --- selection and detail pane (MainWindowDetailPane) ---
    // The selection response of both lists: list is the source list or the entry list.
    void tableViewSelectionDidChange(QAbstractItemView* list) { m_detailPane.selectionDidChange(list); }
    // Loads the entry list for the source list's selected row and selects its first row.
    void _respondToCategorySelection() { m_detailPane.respondToCategorySelection(); }
    // Shows the record of the entry list's selected row in the detail pane, or the empty view.
    void respondToEntrySelection() { m_detailPane.respondToEntrySelection(); }
    // The view the detail pane shows now: an editor's view or noEntryView.
    QWidget* currentDataView() const { return m_detailPane.currentDataView(); }
    QKNoteViewController* noteViewController() { return m_detailPane.noteViewController(); }
    QKImageViewController* imageViewController() { return m_detailPane.imageViewController(); }
    QAction* addEntryButton() { return m_detailPane.addEntryButton(); }
    // Enabled while a record is shown; checked while protected fields show in clear.
    QAction* maskingToolbarButton() { return m_detailPane.maskingToolbarButton(); }
    // The vault document's entry information panel; made here when the document gives none.
    QVEntryInfoPanelController* entryInfoPanelController() { return m_detailPane.entryInfoPanelController(); }
    // The last large-type window.
    QKQuickLookWindowController* quickLookWC() const { return m_detailPane.quickLookWC(); }

    // Commands forwarded to the editor of the selected record.
    void toggleMasking() { m_detailPane.toggleMasking(); }
    void launchField() { m_detailPane.launchField(); }
    void toggleAllMaskedFields() { m_detailPane.toggleAllMaskedFields(); }
    void addFieldOrAttachment() { m_editMode.addFieldOrAttachment(); }
    void removeFieldOrAttachments() { m_editMode.removeFieldOrAttachments(); }
    // Attachments for the shown entry: edit mode, the Attachments tab and the file panel.
    void addImage() { m_editMode.addImage(); }
    // A password chosen in the generator while a record is edited.
    void acceptPasswordSuggestion(const QString& password)
    {
        m_detailPane.acceptPasswordSuggestion(password);
    }
    void showEntryInfoWindow() { m_detailPane.showEntryInfoWindow(); }
    // Shows the selected field of the entry editor in the large-type window.
    void showQuickLook() { m_detailPane.showQuickLook(); }
    // --- toolbar and command validation (MainWindowToolbar, MainWindowMenus) ---
    static QStringList toolbarAllowedItemIdentifiers() { return MainWindowToolbar::allowedItemIdentifiers(); }
    static QStringList _legacyDefaultToolbarItems() { return MainWindowToolbar::legacyDefaultItems(); }
    static QStringList _currentDefaultToolbarItems() { return MainWindowToolbar::currentDefaultItems(); }
    QStringList toolbarDefaultItemIdentifiers() const { return MainWindowToolbar::defaultItemIdentifiers(); }
    // A new item for the identifier (the caller owns it), or nullptr for an unknown one. Only an
    // item that goes into the toolbar gets the window's search field.
    QKToolbarItem* toolbarItemForItemIdentifier(const QString& identifier, bool willBeInsertedIntoToolbar);
    QToolBar* toolbar() const { return m_toolbar.toolbar(); }
    void toggleToolbarShown() { m_toolbar.toggleShown(); }
    // The menu item bound to a command in the window's menu bar, or nullptr.
    QAction* menuItem(const QString& command) const { return m_menus.item(command); }

    std::optional<bool> validateToolbarItem(QKToolbarItem* item) override;
    std::optional<bool> validatePasteboardToolbarItem(QKPasteboardToolbarItem* item) override;
    bool checkIfInSetupMode() const { return m_setupNewDatabase; }
    MenuItemValidation validateMenuItem(const QString& command) const;
    bool validateUserInterfaceItem(const QString& command) const;
    // After a change the items show: a lock, a login, a blocking operation, edit mode.
    void validateVisibleToolbarItems() { m_toolbar.validateVisibleItems(); }
    void revalidateCommands() { m_toolbar.revalidateCommands(); }

    // The window's own commands (MainWindowCommandTable).
    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    void windowWillClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* makeContentView();
    QWidget* makeLoginView();
    void placeInWindow(QWidget* shown, QWidget* hidden);

    void setupFinished();
    void setApplicationLocked(bool locked);

    void performDeferredReload();
    void beep();
    void showNotAvailableYet(const QString& command);
    void showRecordActionError(const QString& message, const QString& details);
    // The window was minimised or restored (an event of the window's state).
    void windowStateDidChange(QEvent* event);
    // The application's lock flag (through the lock control the application hands over), else whether the
    // window has no open vault to show.
    bool isApplicationLocked() const;
    bool categorySheetInUse();
    void beginCategorySheet(const DMCategoryPtr& category, bool asNewObject);
    void categorySheetDidEnd(const DMCategoryPtr& category, bool asNewObject, int returnCode,
                             const QString& previousName, const QString& previousImage);

    // The collaborators reach the window's state through it.
    friend class EditWindowControllerHosts;

    LoginDelegate* m_loginDelegate = nullptr;
    QPointer<ViewController> m_setupViewController;

    QMainWindow* m_window = nullptr;
    QVBoxLayout* m_windowLayout = nullptr;
    // Out of the window it has no parent and is owned here (the lock screen by m_loginPane).
    QPointer<QWidget> m_contentView;
    QSplitter* m_splitView = nullptr;
    QWidget* m_splitViewEntryPanel = nullptr;
    // The lists' views, made and kept by m_lists and laid out here.
    QKTableView* m_categoriesView = nullptr;
    QKTableView* m_entriesView = nullptr;
    QLineEdit* m_searchField = nullptr;

    EditWindowControllerHosts m_hosts{*this};
    MainWindowLists m_lists{m_hosts};
    MainWindowRecordActions m_recordActions{m_hosts, m_lists};
    QKEditCategorySheetController* m_editCategorySheetController = nullptr;
    MainWindowDetailPane m_detailPane{m_hosts, *this, *this, m_lists};
    MainWindowEditMode m_editMode{m_hosts, m_detailPane, m_lists};

    MainWindowProgressSheet m_progressSheet{[this] { return window(); }};
    MainWindowBlockingState m_blocking{m_hosts};
    MainWindowRecordClipboard m_recordClipboard{m_hosts, recordPasteboard()};
    MainWindowLoginPane m_loginPane{m_hosts};
    MainWindowBanner m_banner{m_hosts};
    MainWindowMinimisedCover m_minimisedCover{m_hosts};
    MainWindowSyncStatus m_syncStatus{m_hosts};

    bool m_setupNewDatabase = false;
    bool m_applyingLargeChangeset = false;
    bool m_dataNeedsReload = false;

    MainWindowMenus m_menus;
    // Last, so that it goes first: no toolbar signal reaches a half-destroyed controller.
    MainWindowToolbar m_toolbar{m_hosts, recordPasteboard()};
};

} // namespace rr
