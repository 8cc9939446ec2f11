/*
 * Lets the parts of the main window put questions and requests to the window controller without
 * knowing its type. One object implements eleven Host interfaces and holds nothing but a reference
 * to the controller, so a call goes from a part through its own Host interface to the override
 * here, which has the controller to draw on. Where several interfaces declare a function with the
 * same signature, a single override answers for them all. Const functions ask about the current
 * state; the others request an action, report an event or hand out an object that may be changed.
 */
#pragma once

#include "mainwindow/MainWindowBanner.h"
#include "mainwindow/MainWindowBlockingState.h"
#include "mainwindow/MainWindowDetailPane.h"
#include "mainwindow/MainWindowEditMode.h"
#include "mainwindow/MainWindowLists.h"
#include "mainwindow/MainWindowLoginPane.h"
#include "mainwindow/MainWindowMinimisedCover.h"
#include "mainwindow/MainWindowRecordActions.h"
#include "mainwindow/MainWindowRecordClipboard.h"
#include "mainwindow/MainWindowSyncStatus.h"
#include "mainwindow/MainWindowToolbar.h"

namespace rr {

// Naming the class is enough here, since only a reference to it is stored. Code that uses this
// header therefore does not depend on the window controller's own header.
class EditWindowController;

// What the main window's collaborators ask of the window, answered from the window's state. It
// keeps these answers out of the window's own interface: the collaborators take this object, and
// nothing else sees it. Owned by the window, which it must not outlive.
class EditWindowControllerHosts final : public MainWindowToolbar::Host,
                                        public MainWindowBlockingState::Host,
                                        public MainWindowLists::Host,
                                        public MainWindowRecordClipboard::Host,
                                        public MainWindowRecordActions::Host,
                                        public MainWindowLoginPane::Host,
                                        public MainWindowBanner::Host,
                                        public MainWindowMinimisedCover::Host,
                                        public MainWindowDetailPane::Host,
                                        public MainWindowEditMode::Host,
                                        public MainWindowSyncStatus::Host {
  public:
    // Only binds the reference and calls nothing on the controller, so it can run while the
    // controller is still being constructed, with its members not yet usable.
    explicit EditWindowControllerHosts(EditWindowController& controller) : m_controller(controller) {}
    // A collaborator knows its Host by address, and a copy would be a second object speaking for
    // the same window. Deleting the copy functions also keeps the compiler from supplying moves,
    // so the address stays fixed for life.
    EditWindowControllerHosts(const EditWindowControllerHosts&) = delete;
    EditWindowControllerHosts& operator=(const EditWindowControllerHosts&) = delete;

    // Asked by several collaborators.
    QWidget* alertWindow() override;
    QKTableView* sourceListView() const override;
    QKTableView* entryListView() const override;
    DMEntryPtr shownRecord() const override;
    bool editsRecord() const override;
    void leaveEditMode() override;
    // The result is a handle with its type erased: a caller can keep it, share it and let it go
    // without knowing what stands behind it.
    std::shared_ptr<void> blockWindow() override;
    void showSelectedRecord() override;
    void reportRecordActionError(const QString& message, const QString& details) override;
    void refuseCommand() override;

    // MainWindowLists::Host
    QKTableViewResponder* listResponder() override;
    void listSelectionDidChange(QAbstractItemView* list) override;
    void listRecordActivated() override;
    void showEntryListSelection() override;
    DMEntryPtr shownEntry() const override;
    int shownSourceRow() const override;
    void shownSourceRowDidMove(int row) override;
    void shownRecordWasDeleted(const DMEntryPtr& entry) override;
    LoginDelegate* listsDelegate() const override;
    bool listsLocked() const override;
    void listsFailed(const QString& message, const QString& details) override;
    void listCommandRefused() override;

    // MainWindowRecordClipboard::Host
    VeilDBManager& recordStore() override;
    // Takes a row of the source list, not an index into the categories. In the window's own code
    // the two differ by kFirstCategoryRow, because other rows come before the first category.
    DMCategoryPtr categoryOfSourceRow(int row) const override;
    bool isFavoritesRow(int row) const override;
    int selectedSourceRow() const override;
    bool showsHistory() const override;
    bool showsSearchResults() const override;
    qsizetype shownListSize() const override;
    // An index names a position and goes stale once rows are removed or sorted. Turning indexes
    // into records first lets a command keep hold of the same records across such a change.
    QList<DMEntryPtr> recordsAtListIndexes(const QList<int>& indexes) const override;
    int indexOfListedEntry(const DMEntryPtr& entry) const override;
    QList<int> commandTargets(const QKTableView* list) const override;
    bool recordCommandsSuspended() const override;
    void removeFromShownList(const QList<int>& indexes) override;
    void resortEntryList() override;
    void addPastedCategories(const QList<DMCategoryPtr>& categories) override;
    void showSourceListWithCategory(const DMCategoryPtr& category) override;
    void selectRecord(const DMEntryPtr& entry) override;
    void clipboardDidChange() override;

    // MainWindowRecordActions::Host
    void forgetShownRecord(const DMEntryPtr& deleted) override;
    bool recordActionsLocked() const override;
    QObject* promptOwner() override;
    void editNewRecord(const DMEntryPtr& entry) override;

    // MainWindowBlockingState::Host
    QWidget* blockedWindow() const override;
    QWidget* blockedContent() const override;
    QWidget* spinnerArea() const override;
    void blockingStateDidChange() override;

    // MainWindowLoginPane::Host
    QWidget* loginPaneWindow() override;
    LoginDelegate* loginPaneDelegate() const override;
    void loginPaneDidLogIn() override;

    // MainWindowSyncStatus::Host
    QMainWindow* syncStatusWindow() const override;
    QKEntryViewController* syncEntryEditor() const override;
    bool syncStatusLocked() const override;
    // A different name from editsRecord, and so a separate virtual function: overriding one does
    // not answer the other, and a change to either has to be weighed for both.
    bool editingRecord() const override;
    void reloadAfterBackgroundSync() override;
    void markDataNeedsReload() override;
    void setApplyingLargeChangeset(bool applying) override;
    bool performSyncCommand(const QString& command) override;
    void showSyncPreferences() override;
    void presentCloudSignInBanner() override;
    void dismissCloudSignInBanner() override;

    // MainWindowBanner::Host
    QVBoxLayout* bannerLayout() override;
    QObject* bannerOwner() override;

    // MainWindowMinimisedCover::Host
    QWidget* coveredArea() const override;
    bool coverIsNeeded() const override;

    // MainWindowToolbar::Host
    QMainWindow* commandWindow() const override;
    QLineEdit* toolbarSearchField() const override;
    QKEntryViewController* commandEntryEditor() const override;
    QKToolbarItemValidation* toolbarItemValidation() override;
    QKPasteboardToolbarItemDelegate* pasteboardItemValidation() override;
    LoginDelegate* commandsDelegate() const override;
    bool showsLockScreen() const override;
    bool setsUpNewVault() const override;
    bool appliesLargeChangeset() const override;
    bool commandsBlocked() const override;
    int categoryCount() const override;
    // Gives the records themselves where commandTargets gives positions in one list, so the caller
    // needs no knowledge of which list the command applies to.
    QList<DMEntryPtr> commandTargetRecords() const override;
    QWidget* largeTypeWindow() const override;
    // The entry editor's attachments view as first responder, and what its copy and paste may do.
    void attachmentsCommandState(MainWindowCommandState& state) const override;
    void commandNotAvailable(const QString& name) override;

    // MainWindowDetailPane::Host and MainWindowEditMode::Host
    QWidget* detailPaneWindow() const override;
    QLineEdit* detailPaneSearchField() const override;
    LoginDelegate* detailPaneDelegate() const override;
    void noteDidStartEditing() override;
    void detailPaneCommandsChanged() override;
    QWidget* editedContent() const override;
    void runDeferredReload() override;

  private:
    // Not owned. As a reference it cannot be null or be bound to another window later, so an
    // override needs no check before using it.
    EditWindowController& m_controller;
};

} // namespace rr
