// The window's answers to its collaborators, read from its state and its public commands.
#include "mainwindow/EditWindowControllerHosts.h"
#include "mainwindow/QKTitleBarAccessoryViewController.h"

#include "editing/QKEntryAttachmentsController.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKQuickLookWindowController.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/LoginDelegate.h"
#include "platform/ui/CommandRouter.h"

#include <QMainWindow>
#include <QVBoxLayout>

namespace rr {

// ---------------------------------------------------------------------------------------------
// Shared by several collaborators

QWidget* EditWindowControllerHosts::alertWindow()
{
    return m_controller.window();
}

QKTableView* EditWindowControllerHosts::sourceListView() const
{
    return m_controller.m_categoriesView;
}

QKTableView* EditWindowControllerHosts::entryListView() const
{
    return m_controller.m_entriesView;
}

DMEntryPtr EditWindowControllerHosts::shownRecord() const
{
    return m_controller.selectedEntry();
}

bool EditWindowControllerHosts::editsRecord() const
{
    return m_controller.isEditing();
}

void EditWindowControllerHosts::leaveEditMode()
{
    // The empty completion means nothing is run afterwards on the caller's behalf, so a caller
    // that needs a follow-up step has to go to the controller's method itself.
    m_controller.endEditingWithCompletion({});
}

std::shared_ptr<void> EditWindowControllerHosts::blockWindow()
{
    // The caller gets an untyped owner, yet the shared pointer still destroys the object as a
    // BlockingOperation when the last copy goes. The result must be kept for as long as the
    // operation should last; dropping it destroys the operation at once.
    return std::make_shared<EditWindowController::BlockingOperation>(m_controller);
}

void EditWindowControllerHosts::showSelectedRecord()
{
    m_controller._respondToEntrySelection();
}

void EditWindowControllerHosts::reportRecordActionError(const QString& message, const QString& details)
{
    m_controller.showRecordActionError(message, details);
}

void EditWindowControllerHosts::refuseCommand()
{
    m_controller.beep();
}

// ---------------------------------------------------------------------------------------------
// The lists

QKTableViewResponder* EditWindowControllerHosts::listResponder()
{
    return &m_controller;
}

void EditWindowControllerHosts::listSelectionDidChange(QAbstractItemView* list)
{
    m_controller.tableViewSelectionDidChange(list);
}

void EditWindowControllerHosts::listRecordActivated()
{
    m_controller.focusDetailPane();
}

void EditWindowControllerHosts::showEntryListSelection()
{
    showSelectedRecord();
}

DMEntryPtr EditWindowControllerHosts::shownEntry() const
{
    return shownRecord();
}

int EditWindowControllerHosts::shownSourceRow() const
{
    return m_controller.selectedCategoryRow();
}

void EditWindowControllerHosts::shownSourceRowDidMove(int row)
{
    // Writes the new row straight into the detail pane and does not go through selectCategory(),
    // since the shown category is the same one and only its position has changed.
    m_controller.m_detailPane.setSelectedCategoryRow(row);
}

void EditWindowControllerHosts::shownRecordWasDeleted(const DMEntryPtr& entry)
{
    // Takes the same route as a deletion made by a record action, so edit mode and the detail pane
    // both let go of the record.
    forgetShownRecord(entry);
}

LoginDelegate* EditWindowControllerHosts::listsDelegate() const
{
    return m_controller.loginDelegate();
}

bool EditWindowControllerHosts::listsLocked() const
{
    return m_controller.isApplicationLocked();
}

void EditWindowControllerHosts::listsFailed(const QString& message, const QString& details)
{
    reportRecordActionError(message, details);
}

void EditWindowControllerHosts::listCommandRefused()
{
    refuseCommand();
}

// ---------------------------------------------------------------------------------------------
// The record clipboard and drag and drop

VeilDBManager& EditWindowControllerHosts::recordStore()
{
    // Returns a reference, so the delegate must be set before this is called; there is no null
    // result to test for.
    return m_controller.loginDelegate()->veilDBManager();
}

DMCategoryPtr EditWindowControllerHosts::categoryOfSourceRow(int row) const
{
    // Takes a row of the source list, not an index into the categories. The two differ by
    // kFirstCategoryRow, as showSourceListWithCategory() shows.
    return m_controller.m_lists.categoryAtSourceRow(row);
}

bool EditWindowControllerHosts::isFavoritesRow(int row) const
{
    return row == EditWindowController::FavoritesRow;
}

int EditWindowControllerHosts::selectedSourceRow() const
{
    return m_controller.selectedSourceListRow();
}

bool EditWindowControllerHosts::showsHistory() const
{
    return m_controller.shownEntryList() == EditWindowController::EntryList::History;
}

bool EditWindowControllerHosts::showsSearchResults() const
{
    return m_controller.isSearching();
}

qsizetype EditWindowControllerHosts::shownListSize() const
{
    // Follows the list on display: with 3 history records and 40 entries, the answer is 3 while
    // history is shown and 40 otherwise.
    return showsHistory() ? m_controller.historyList().size() : m_controller.entries().size();
}

QList<DMEntryPtr> EditWindowControllerHosts::recordsAtListIndexes(const QList<int>& indexes) const
{
    return m_controller.m_lists.recordsAtIndexes(indexes);
}

int EditWindowControllerHosts::indexOfListedEntry(const DMEntryPtr& entry) const
{
    return m_controller.m_lists.indexOfEntry(entry);
}

QList<int> EditWindowControllerHosts::commandTargets(const QKTableView* list) const
{
    return m_controller._targetIndexSetForTableView(list);
}

bool EditWindowControllerHosts::recordCommandsSuspended() const
{
    // Either condition alone suspends the commands, so the end of a blocking operation does not
    // release them while a large changeset is still being applied.
    return m_controller.applyingLargeChangeset() || m_controller.blockingOperationInProgress();
}

void EditWindowControllerHosts::removeFromShownList(const QList<int>& indexes)
{
    // The list is looked up at the time of the call, so the indexes must belong to the list shown
    // now. Indexes gathered before a switch between entries and history would be applied to the
    // wrong list.
    m_controller.removeEntriesAtIndexes(indexes, m_controller.shownEntryList());
}

void EditWindowControllerHosts::resortEntryList()
{
    m_controller.m_lists.resortEntries();
}

void EditWindowControllerHosts::addPastedCategories(const QList<DMCategoryPtr>& categories)
{
    m_controller.m_lists.addCategories(categories);
}

void EditWindowControllerHosts::showSourceListWithCategory(const DMCategoryPtr& category)
{
    // The reload comes first, so that the row worked out below is applied to a source list that
    // already includes the category.
    m_controller.m_lists.reloadSourceList();
    // A null category asks for the reload alone and leaves the selection step out.
    if (!category)
        return;
    // Category indexes start after the fixed rows at the top. If kFirstCategoryRow were 2, the
    // category at index 3 would sit on row 5. The category must already be in the list, because
    // there is no branch for one that is not found.
    const int row = m_controller.m_lists.indexOfCategory(category) + EditWindowController::kFirstCategoryRow;
    // Selecting a row that is already selected is no change in a Qt selection model, so the
    // response is called directly in that case; otherwise the panes could go on showing the state
    // from before the reload.
    if (m_controller.selectedSourceListRow() == row)
        m_controller._respondToCategorySelection();
    else
        m_controller.selectCategory(row);
}

void EditWindowControllerHosts::selectRecord(const DMEntryPtr& entry)
{
    m_controller.selectEntry(entry);
}

void EditWindowControllerHosts::clipboardDidChange()
{
    m_controller.revalidateCommands();
}

// ---------------------------------------------------------------------------------------------
// Record actions

void EditWindowControllerHosts::forgetShownRecord(const DMEntryPtr& deleted)
{
    // The record is held in two places. Edit mode is told which record went, while the detail pane
    // simply drops its selected entry, so this must be called only for the record being shown.
    m_controller.m_editMode.forgetRecord(deleted);
    m_controller.m_detailPane.forgetSelectedEntry();
}

bool EditWindowControllerHosts::recordActionsLocked() const
{
    return m_controller.isApplicationLocked();
}

QObject* EditWindowControllerHosts::promptOwner()
{
    return &m_controller;
}

void EditWindowControllerHosts::editNewRecord(const DMEntryPtr& entry)
{
    m_controller.m_editMode.editNewRecord(entry);
}

// ---------------------------------------------------------------------------------------------
// Blocking state

QWidget* EditWindowControllerHosts::blockedWindow() const
{
    return m_controller.m_window;
}

QWidget* EditWindowControllerHosts::blockedContent() const
{
    return m_controller.m_contentView;
}

QWidget* EditWindowControllerHosts::spinnerArea() const
{
    // Null until the layout exists, and also while the layout is not installed on a widget, so
    // callers have to handle a missing area.
    return m_controller.m_windowLayout ? m_controller.m_windowLayout->parentWidget() : nullptr;
}

void EditWindowControllerHosts::blockingStateDidChange()
{
    // Commands known to the router and the visible toolbar items are refreshed separately. Both
    // depend on the blocking state, so leaving out either call would let one of them show the old
    // state.
    CommandRouter::shared().revalidate();
    m_controller.validateVisibleToolbarItems();
}

// ---------------------------------------------------------------------------------------------
// The lock screen

QWidget* EditWindowControllerHosts::loginPaneWindow()
{
    return alertWindow();
}

LoginDelegate* EditWindowControllerHosts::loginPaneDelegate() const
{
    return m_controller.loginDelegate();
}

void EditWindowControllerHosts::loginPaneDidLogIn()
{
    m_controller.showContentView();
    // The delegate's steps are optional: without a delegate the content view is still shown and
    // the data still loaded.
    if (LoginDelegate* delegate = m_controller.loginDelegate()) {
        delegate->loginComplete(&m_controller);
        delegate->deleteRollbackDatabaseInOldLocationIfPresent();
        // When the delegate reports that the application launched the agent, the interactive
        // upgrades are skipped, but the reload below still runs.
        if (!delegate->applicationLaunchedAgent())
            delegate->postLoginInteractiveUpgrades(&m_controller);
    }
    // Runs after the delegate's calls have returned, so the lists are read after login completion
    // and whatever the upgrade call did before returning.
    m_controller.reloadData();
    m_controller.disconnectDriveScopeIfNeeded();
}

// ---------------------------------------------------------------------------------------------
// Banner and the cover of the minimised window

// MainWindowSyncStatus::Host

QMainWindow* EditWindowControllerHosts::syncStatusWindow() const
{
    return m_controller.m_window;
}

QKEntryViewController* EditWindowControllerHosts::syncEntryEditor() const
{
    return m_controller.entryViewController();
}

bool EditWindowControllerHosts::syncStatusLocked() const
{
    // Wider than recordActionsLocked(), which looks at the application lock alone: here the login
    // view counts as locked too.
    return m_controller.isShowingLoginView() || m_controller.isApplicationLocked();
}

bool EditWindowControllerHosts::editingRecord() const
{
    return m_controller.isEditing();
}

void EditWindowControllerHosts::reloadAfterBackgroundSync()
{
    // Reloads at once. The alternative is markDataNeedsReload(), which only sets a flag that
    // runDeferredReload() acts on later.
    m_controller._reloadData();
}

void EditWindowControllerHosts::markDataNeedsReload()
{
    m_controller.setDataNeedsReload(true);
}

void EditWindowControllerHosts::setApplyingLargeChangeset(bool applying)
{
    // The flag is set before the commands are revalidated, because recordCommandsSuspended() and
    // appliesLargeChangeset() read it. In the other order the commands would be judged by the old
    // value, both at the start and at the end of a changeset.
    m_controller.setApplyingLargeChangeset(applying);
    m_controller.revalidateCommands();
}

bool EditWindowControllerHosts::performSyncCommand(const QString& command)
{
    // The router's answer is passed back, so a caller can tell whether the command was performed;
    // the banner's action below ignores it.
    return CommandRouter::shared().perform(command, &m_controller, m_controller.m_window);
}

void EditWindowControllerHosts::presentCloudSignInBanner()
{
    // One banner at a time, and one notification with it.
    if (m_controller.banner().shown())
        return;
    MainWindowSyncStatus::sendRurureruCloudPasswordRequiredNotification();
    // The action captures this object, so it must still exist whenever the banner runs the action.
    // The command goes through the router like the other sync commands, with the controller and
    // its window as context.
    m_controller.banner().presentCloudSignIn(
        [this] { performSyncCommand(QStringLiteral("showRurureruCloudSignInWindow")); });
}

void EditWindowControllerHosts::dismissCloudSignInBanner()
{
    // Limited to the sign-in type, so a banner of another kind that is showing at the time is not
    // asked to close.
    m_controller.banner().dismissOfType(QKTitleBarAccessoryViewController::CloudSignInBanner);
}

void EditWindowControllerHosts::showSyncPreferences()
{
    CommandRouter::shared().perform(QStringLiteral("showSyncPreferences"), &m_controller,
                                    m_controller.m_window);
}

QVBoxLayout* EditWindowControllerHosts::bannerLayout()
{
    // The result is dropped on purpose: the window is requested before the layout pointer is read.
    // spinnerArea() reads the same pointer without this step and therefore checks it for null.
    m_controller.window();
    return m_controller.m_windowLayout;
}

QObject* EditWindowControllerHosts::bannerOwner()
{
    return &m_controller;
}

QWidget* EditWindowControllerHosts::coveredArea() const
{
    // Null while there is no window, and also when the window has no central widget set.
    return m_controller.m_window ? m_controller.m_window->centralWidget() : nullptr;
}

bool EditWindowControllerHosts::coverIsNeeded() const
{
    // The cover is asked for only while the application is unlocked.
    return !m_controller.isApplicationLocked();
}

// ---------------------------------------------------------------------------------------------
// Toolbar and command validation

QMainWindow* EditWindowControllerHosts::commandWindow() const
{
    return m_controller.m_window;
}

QLineEdit* EditWindowControllerHosts::toolbarSearchField() const
{
    return m_controller.m_searchField;
}

QKEntryViewController* EditWindowControllerHosts::commandEntryEditor() const
{
    return m_controller.entryViewController();
}

QKToolbarItemValidation* EditWindowControllerHosts::toolbarItemValidation()
{
    return &m_controller;
}

QKPasteboardToolbarItemDelegate* EditWindowControllerHosts::pasteboardItemValidation()
{
    return &m_controller;
}

LoginDelegate* EditWindowControllerHosts::commandsDelegate() const
{
    return m_controller.loginDelegate();
}

bool EditWindowControllerHosts::showsLockScreen() const
{
    return m_controller.isShowingLoginView();
}

bool EditWindowControllerHosts::setsUpNewVault() const
{
    return m_controller.setupNewDatabase();
}

bool EditWindowControllerHosts::appliesLargeChangeset() const
{
    return m_controller.applyingLargeChangeset();
}

bool EditWindowControllerHosts::commandsBlocked() const
{
    return m_controller.blockingOperationInProgress();
}

int EditWindowControllerHosts::categoryCount() const
{
    return int(m_controller.categories().size());
}

QList<DMEntryPtr> EditWindowControllerHosts::commandTargetRecords() const
{
    // Works in two steps: the entry list view yields the target indexes, then the lists turn those
    // indexes into records. Both steps must see the same list, so nothing that changes it may come
    // between them.
    return recordsAtListIndexes(commandTargets(m_controller.m_entriesView));
}

QWidget* EditWindowControllerHosts::largeTypeWindow() const
{
    QKQuickLookWindowController* largeType = m_controller.quickLookWC();
    // The window is handed out only once it has been loaded; before that the answer is null, the
    // same as when there is no controller for it.
    return largeType && largeType->isWindowLoaded() ? largeType->window() : nullptr;
}

// Follows the same steps as EditWindowController::attachmentsCommandState(), so a change to the
// rules in one has to be made in the other to keep their answers equal.
void EditWindowControllerHosts::attachmentsCommandState(MainWindowCommandState& state) const
{
    const QKEntryViewController* editor = m_controller.entryViewController();
    // Until the editor's view is loaded nothing is written, and the state keeps the values it came
    // with.
    if (!editor->isViewLoaded())
        return;
    state.attachmentsTabSelected = editor->attachmentsTabSelected();
    state.attachmentsHaveTargets = !editor->attachments()->indexSetOfAttachmentsToPerformActionOn().isEmpty();
    // Without focus the first responder stays as the caller set it, so copy and paste are not
    // claimed for attachments merely because their tab is selected.
    if (!editor->attachmentsViewHasFocus())
        return;
    state.firstResponder = MainWindowCommandState::FirstResponder::AttachmentsView;
    state.attachmentsAllowCopy = editor->attachments()->shouldAllowCopyOnAttachmentsTab();
    state.attachmentsAllowPaste = editor->attachments()->shouldAllowPasteOntoAttachmentsTab();
}

void EditWindowControllerHosts::commandNotAvailable(const QString& name)
{
    m_controller.showNotAvailableYet(name);
}

// ---------------------------------------------------------------------------------------------
// Detail pane and edit mode

QWidget* EditWindowControllerHosts::detailPaneWindow() const
{
    return m_controller.m_window;
}

QLineEdit* EditWindowControllerHosts::detailPaneSearchField() const
{
    return m_controller.m_searchField;
}

LoginDelegate* EditWindowControllerHosts::detailPaneDelegate() const
{
    return m_controller.loginDelegate();
}

void EditWindowControllerHosts::noteDidStartEditing()
{
    // Set before the router revalidates, so commands that ask editsRecord() or editingRecord()
    // already get the new answer.
    m_controller.setIsEditing(true);
    CommandRouter::shared().revalidate();
}

void EditWindowControllerHosts::detailPaneCommandsChanged()
{
    m_controller.validateVisibleToolbarItems();
}

QWidget* EditWindowControllerHosts::editedContent() const
{
    return m_controller.m_contentView;
}

void EditWindowControllerHosts::runDeferredReload()
{
    if (m_controller.dataNeedsReload()) {
        // Cleared before the reload, so a request made while the reload is running stays set for
        // the next call. Clearing it afterwards would lose that request. Several requests made
        // beforehand collapse into one reload: three marks, one pass.
        m_controller.setDataNeedsReload(false);
        m_controller._reloadData();
    }
}

} // namespace rr
