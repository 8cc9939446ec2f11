// The main window's toolbar and the window state its command rules read.
#include "mainwindow/MainWindowToolbar.h"

#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVAppVersion.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/QKPasteboardToolbarItem.h"
#include "mainwindow/QKSearchToolbarItem.h"
#include "mainwindow/QKToolbarItem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/RecordPasteboard.h"
#include "uikit/QKImageLibrary.h"
#include "uikit/QKTableView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBar>
#include <algorithm>

namespace rr {

namespace {

// The texts stay untranslated here so that the table can be a static; itemForIdentifier() passes
// them through tr() when it builds an item. A missing value is an empty string, not a null
// pointer, because the code tests the first character through the pointer.
struct ItemDescription {
    const char* label;
    const char* paletteLabel;
    const char* toolTip;
    const char* command;
    const char* themeIcon;
    const char* imageName; // bundled, for desktops whose theme has no such icon
};

// Label, palette label, tool tip, command and icon of each item the toolbar may hold.
const QHash<QString, ItemDescription>& itemDescriptions()
{
    // Built on the first call and never changed afterwards, so the iterators and references that
    // itemForIdentifier() takes into it stay valid. The flexible space has no entry, since
    // install() makes it from a plain widget.
    static const QHash<QString, ItemDescription> descriptions{
        {QKToolbarLockItemIdentifier,
         {"Lock Rurureru", "Lock Rurureru", "Lock Rurureru database now", "lockApplication",
          "system-lock-screen", "toolbar.lock"}},
        {QKToolbarSyncItemIdentifier,
         {"Sync", "Start Sync", "", "startSync", "view-refresh", "toolbar.sync"}},
        {QKToolbarRemoveDocumentItemIdentifier,
         {"Delete", "Delete", "Delete the selected items", "delete", "edit-delete", "toolbar.delete"}},
        {QKToolbarAddDocumentItemIdentifier,
         {"New Entry", "New Entry", "Create a new entry", "addEntry", "document-new", "toolbar.newentry"}},
        {QKToolbarAddCategoryItemIdentifier,
         {"New Category", "New Category", "Create a new category", "addCategory", "folder-new",
          "toolbar.newcategory"}},
        {QKToolbarGeneratorItemIdentifier,
         {"Generator", "Random Password Generator", "Show the Password Generator", "showPasswordGenerator",
          "dialog-password", "toolbar.generator"}},
        {QKToolbarNoteItemIdentifier,
         {"New Note", "New Note", "Create a new Note", "addNote", "document-edit", "toolbar.newnote"}},
        {QKToolbarIntegrityCheckItemIdentifier,
         {"Integrity Check", "Integrity Check", "Run Integrity Check", "integrityCheck",
          "tools-check-spelling", "toolbar.integrity"}},
        {QKToolbarCopyDocumentItemIdentifier,
         {"Copy", "Copy", "Copy the selected record to the clipboard", "copy", "edit-copy", "toolbar.copy"}},
        {QKToolbarPasteItemIdentifier,
         {"Paste", "Paste", "Paste the data copied to the clipboard", "paste", "edit-paste",
          "toolbar.paste"}},
        {QKToolbarMaskingItemIdentifier,
         {"Show Masked", "Show Masked Fields", "Show all masked fields on the entry", "toggleAllMaskedFields",
          "", "eye"}},
        {QKToolbarSearchItemIdentifier,
         {"Search", "Search", "Search your Rurureru database for matching entry names and field values",
          "searchEntries", "", ""}},
    };
    return descriptions;
}

// Copy and paste follow the pasteboard rule, so validateItem() has to tell them from the other
// toolbar commands.
bool isPasteboardCommand(const QString& command)
{
    return command == QLatin1String("copy") || command == QLatin1String("paste");
}

// Whether the widget is the view or one of its children (a table's viewport, an editor).
bool isInside(const QWidget* widget, const QWidget* view)
{
    // isAncestorOf() is false for the widget itself, hence the separate comparison. A null on
    // either side counts as outside.
    return widget && view && (widget == view || view->isAncestorOf(widget));
}

// Gives the rows in ascending order, or an empty list when there is no list view.
QList<int> selectedRows(const QKTableView* list)
{
    QList<int> rows;
    if (!list)
        return rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
        rows.append(index.row());
    // The selection model returns its indexes in no fixed order, so they are sorted before anyone
    // compares or walks the rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Identifier lists

QStringList MainWindowToolbar::allowedItemIdentifiers()
{
    // Everything the toolbar may hold. The integrity check is in neither default set, and the note
    // item only in the legacy one.
    return {QKToolbarLockItemIdentifier,         QKToolbarSyncItemIdentifier,
            QKToolbarAddCategoryItemIdentifier,  QKToolbarRemoveDocumentItemIdentifier,
            QKToolbarAddDocumentItemIdentifier,  QKToolbarCopyDocumentItemIdentifier,
            QKToolbarPasteItemIdentifier,        QKToolbarGeneratorItemIdentifier,
            QKToolbarMaskingItemIdentifier,      QKToolbarSearchItemIdentifier,
            QKToolbarNoteItemIdentifier,         QKToolbarIntegrityCheckItemIdentifier,
            QKToolbarFlexibleSpaceItemIdentifier};
}

// The flexible space stands before the generator, so the generator, masking and search items move
// to the right edge while copy and paste stay on the left.
QStringList MainWindowToolbar::currentDefaultItems()
{
    return {QKToolbarLockItemIdentifier,           QKToolbarSyncItemIdentifier,
            QKToolbarRemoveDocumentItemIdentifier, QKToolbarAddCategoryItemIdentifier,
            QKToolbarAddDocumentItemIdentifier,    QKToolbarCopyDocumentItemIdentifier,
            QKToolbarPasteItemIdentifier,          QKToolbarFlexibleSpaceItemIdentifier,
            QKToolbarGeneratorItemIdentifier,      QKToolbarMaskingItemIdentifier,
            QKToolbarSearchItemIdentifier};
}

// Differs from the current set in two ways: it has the note item, and its flexible space comes
// before copy, so copy and paste join the right-hand group.
QStringList MainWindowToolbar::legacyDefaultItems()
{
    return {QKToolbarLockItemIdentifier,           QKToolbarSyncItemIdentifier,
            QKToolbarRemoveDocumentItemIdentifier, QKToolbarAddCategoryItemIdentifier,
            QKToolbarAddDocumentItemIdentifier,    QKToolbarNoteItemIdentifier,
            QKToolbarFlexibleSpaceItemIdentifier,  QKToolbarCopyDocumentItemIdentifier,
            QKToolbarPasteItemIdentifier,          QKToolbarGeneratorItemIdentifier,
            QKToolbarMaskingItemIdentifier,        QKToolbarSearchItemIdentifier};
}

// Chooses the set by the version stored at set-up. An empty string or "4.9.0" gives the legacy
// set; "5.0.0" is not smaller than the limit and so already gives the current one.
QStringList MainWindowToolbar::defaultItemIdentifiersForSetupVersion(const QString& setupVersion)
{
    if (setupVersion.isEmpty())
        return legacyDefaultItems();
    const QVAppVersion stored = QVAppVersion::versionWithString(setupVersion);
    if (stored.isSmallerThan(QVAppVersion::versionWithString(QStringLiteral("5.0.0"))))
        return legacyDefaultItems();
    return currentDefaultItems();
}

QStringList MainWindowToolbar::defaultItemIdentifiers()
{
    // install() asks for this once, when it builds the toolbar, so a set-up version stored later
    // does not rearrange a toolbar that is already there.
    return defaultItemIdentifiersForSetupVersion(
        UserDefaults::standardUserDefaults().stringForKey(QKSetupVersionKey));
}

// ---------------------------------------------------------------------------------------------
// Items

QKToolbarItem* MainWindowToolbar::itemForIdentifier(const QString& identifier, bool willBeInsertedIntoToolbar)
{
    // The new item has no parent, so the caller takes ownership, as install() does with
    // setParent(). The insertion flag matters only for the search item.
    const auto found = itemDescriptions().constFind(identifier);
    if (found == itemDescriptions().constEnd()) {
        QVLog(QStringLiteral("Unrecognized toolbar item identifier '%1' requested, this may be a bug")
                  .arg(identifier));
        // Callers must expect null for an unknown identifier. The flexible space would end here
        // too, which is why install() handles it before calling.
        return nullptr;
    }
    const ItemDescription& description = *found;
    QKToolbarItem* item = nullptr;
    // Copy and paste share one class and are told apart by its item type. They are validated
    // through the pasteboard delegate set here instead of the general delegate set further down.
    if (identifier == QKToolbarCopyDocumentItemIdentifier || identifier == QKToolbarPasteItemIdentifier) {
        auto* pasteboardItem = new QKPasteboardToolbarItem(identifier);
        pasteboardItem->setItemType(identifier == QKToolbarPasteItemIdentifier
                                        ? QKPasteboardToolbarItem::Paste
                                        : QKPasteboardToolbarItem::Copy);
        pasteboardItem->setPasteboardDelegate(m_host.pasteboardItemValidation());
        item = pasteboardItem;
    } else if (identifier == QKToolbarSearchItemIdentifier) {
        item = new QKSearchToolbarItem(identifier);
    } else {
        item = new QKToolbarItem(identifier);
    }
    item->setLabel(tr(description.label));
    item->setPaletteLabel(tr(description.paletteLabel));
    // The sync item has no fixed tool tip; validateToolbarItem() writes one that depends on the
    // service and on whether the item is enabled.
    if (*description.toolTip)
        item->setToolTip(tr(description.toolTip));
    item->setCommand(QString::fromLatin1(description.command));
    if (*description.imageName) {
        const QIcon bundled =
            QKImageLibrary::shared().toolbarIcon(QString::fromLatin1(description.imageName));
        // The bundled icon is the fallback when the desktop theme lacks the named one. Masking
        // names no theme icon and takes the bundled "eye" directly; search names no image and
        // skips the whole block.
        item->setIcon(*description.themeIcon
                          ? QIcon::fromTheme(QString::fromLatin1(description.themeIcon), bundled)
                          : bundled);
    }
    if (identifier != QKToolbarCopyDocumentItemIdentifier && identifier != QKToolbarPasteItemIdentifier)
        item->setDelegate(m_host.toolbarItemValidation());

    if (identifier == QKToolbarSyncItemIdentifier) {
        // Command+Control+S on the other platform; Ctrl+Alt is the nearest pair free on desktops.
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    } else if (identifier == QKToolbarMaskingItemIdentifier) {
        // Without this the check mark that validateToolbarItem() sets would have no effect.
        item->setCheckable(true);
    } else if (identifier == QKToolbarSearchItemIdentifier && willBeInsertedIntoToolbar) {
        // The host's search field is handed over only to an item that really goes into the
        // toolbar. The cast holds because this identifier took the search branch above.
        static_cast<QKSearchToolbarItem*>(item)->setSearchField(m_host.toolbarSearchField());
    }
    // Using m_context as the receiver ends the connection when it is destroyed, so an item that
    // outlives this object cannot call into it. The search item gets no such connection and does
    // not run through perform().
    if (identifier != QKToolbarSearchItemIdentifier)
        QObject::connect(item, &QAction::triggered, &m_context, [this, item] { perform(item); });
    return item;
}

// Finds only what install() put into the toolbar: before that, and for the flexible space, the
// answer is null.
QKToolbarItem* MainWindowToolbar::item(const QString& identifier) const
{
    for (QKToolbarItem* item : m_items)
        if (item->itemIdentifier() == identifier)
            return item;
    return nullptr;
}

QKSearchToolbarItem* MainWindowToolbar::searchItem() const
{
    return qobject_cast<QKSearchToolbarItem*>(item(QKToolbarSearchItemIdentifier));
}

void MainWindowToolbar::install()
{
    // A second call must do nothing, otherwise the window would get another toolbar and each
    // signal would be connected twice.
    if (m_toolbar)
        return;
    QMainWindow* window = m_host.commandWindow();
    m_toolbar = new QToolBar(tr("Toolbar"), window);
    // QMainWindow recognises toolbars by object name when it saves and restores its state, so the
    // name should stay the same.
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // The menu item shows and hides it; the toolbar's own context menu would bypass that.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    window->addToolBar(Qt::TopToolBarArea, m_toolbar);

    for (const QString& identifier : defaultItemIdentifiers()) {
        // An expanding empty widget takes the spare width and pushes the items after it to the
        // right. It is not added to m_items, so validation and item() pass it by.
        if (identifier == QKToolbarFlexibleSpaceItemIdentifier) {
            auto* space = new QWidget(m_toolbar);
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            m_toolbar->addWidget(space);
            continue;
        }
        if (QKToolbarItem* item = itemForIdentifier(identifier, true)) {
            // addAction() does not take ownership, so the toolbar is made the parent explicitly
            // and deletes the item with itself.
            item->setParent(m_toolbar);
            m_toolbar->addAction(item);
            m_items.append(item);
        }
    }

    QObject* context = &m_context;
    // Selection and focus changes often come in bursts, so each signal only requests a pass and
    // scheduleValidation() merges the requests.
    auto schedule = [this] { scheduleValidation(); };
    QObject::connect(m_host.sourceListView(), &QKTableView::selectionDidChange, context, schedule);
    QObject::connect(m_host.entryListView(), &QKTableView::selectionDidChange, context, schedule);
    if (QKFieldsTableView* fields = m_host.commandEntryEditor()->fieldsView())
        QObject::connect(fields, &QKTableView::selectionDidChange, context, schedule);
    // Copy depends on which view has the focus.
    QObject::connect(qApp, &QApplication::focusChanged, context, schedule);
    NotificationCenter::defaultCenter().addObserver(
        context, QVSyncConfigurationChangeNotification, nullptr, [this, context](const Notification&) {
            // Queued so that the work runs in m_context's thread on a later turn of the event
            // loop, whichever thread posts the notification. If m_context is gone by then, the
            // call is dropped. Unlike a selection change, this revalidates the command router as
            // well.
            QMetaObject::invokeMethod(
                context, [this] { revalidateCommands(); }, Qt::QueuedConnection);
        });
}

// Merges requests into one pass per turn of the event loop. When a click changes both the focus
// and the entry selection, the first signal sets the flag and queues the pass, and the second
// returns at once.
void MainWindowToolbar::scheduleValidation()
{
    if (m_validationScheduled)
        return;
    m_validationScheduled = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // Cleared before validating, so that a change caused by the validation itself queues
            // another pass instead of being lost.
            m_validationScheduled = false;
            validateVisibleItems();
        },
        Qt::QueuedConnection);
}

void MainWindowToolbar::updateShown()
{
    if (!m_toolbar)
        return;
    // The user's choice and the lock screen are kept apart: locking hides the toolbar without
    // touching m_shownByUser, so unlocking brings back what the user had. Visibility is set first
    // because validateVisibleItems() skips a hidden toolbar.
    m_toolbar->setVisible(m_shownByUser && !m_host.showsLockScreen());
    revalidateCommands();
}

void MainWindowToolbar::toggleShown()
{
    // While the lock screen shows, this changes only the stored choice; the toolbar follows at the
    // next updateShown() after unlocking.
    m_shownByUser = !m_shownByUser;
    updateShown();
}

void MainWindowToolbar::perform(QKToolbarItem* item)
{
    // The state may have changed since the item was last validated.
    item->validate();
    // Dropped silently: the item has just been redrawn as disabled, which is answer enough.
    if (!item->isEnabled())
        return;
    QMainWindow* window = m_host.commandWindow();
    // The search for a target starts at the focused widget, so that a command like copy reaches
    // the view the user works in. With no focus in the window it starts at the window itself.
    QWidget* firstResponder = window->focusWidget() ? window->focusWidget() : window;
    Responder* target = CommandRouter::shared().targetForCommand(item->command(), firstResponder);
    if (!target) {
        // Nobody in the responder chain takes the command. The host gets the translated label
        // rather than the command's internal name.
        m_host.commandNotAvailable(item->label());
        return;
    }
    target->performCommand(item->command(), item);
}

// ---------------------------------------------------------------------------------------------
// Validation

MainWindowCommandState MainWindowToolbar::commandState() const
{
    // Takes a fresh snapshot on each call, so the rules in MainWindowCommands can decide from the
    // state alone. Use it at once and do not store it: validDuringSync holds a plain pointer to
    // the delegate.
    MainWindowCommandState state;
    LoginDelegate* delegate = m_host.commandsDelegate();
    // Either source is enough to count as locked. Without a delegate only the lock screen decides,
    // no sync counts as running, and validDuringSync stays empty.
    state.locked = m_host.showsLockScreen() || (delegate && delegate->isApplicationLocked());
    state.setupMode = m_host.setsUpNewVault();
    state.applyingLargeChangeset = m_host.appliesLargeChangeset();
    state.blockingOperation = m_host.commandsBlocked();
    state.syncInProgress = delegate && delegate->syncInProgress();
    state.sessionBlocksDatabaseOperations = QVSession::sharedSession().shouldBlockDatabaseOperations();
    if (delegate)
        state.validDuringSync = [delegate](const QString& command) {
            return delegate->isValidActionDuringSync(command);
        };
    state.mainWindowFrontmost = mainWindowFrontmost();
    // The user's choice, not what is on screen: it stays true while the lock screen hides the
    // toolbar.
    state.toolbarVisible = m_shownByUser;
    state.isEditing = m_host.editsRecord();

    const QKTableView* entries = m_host.entryListView();
    state.selectedSourceRows = selectedRows(m_host.sourceListView());
    state.categoryCount = m_host.categoryCount();
    // Row 0 is a valid selection, so the test is for zero or more; a negative row means none. The
    // clicked row is kept separately because a right click may hit a row that is not selected.
    state.hasSelectedEntryRow = entries && entries->selectedRow() >= 0;
    state.hasClickedEntryRow = entries && entries->clickedRow() >= 0;
    // The records a record command would act on, in the list the entry list shows.
    if (entries)
        for (const DMEntryPtr& entry : m_host.commandTargetRecords())
            state.targetRowsFavorite.append(entry->is_favorite());
    if (const DMEntryPtr shown = m_host.shownRecord())
        state.selectedEntryKind = shown->type();

    readEntryEditorState(state);

    state.recordPasteboardReadable = m_pasteboard.canReadObjects(
        {QStringLiteral("QString"), QStringLiteral("DMEntry"), QStringLiteral("DMCategory")});
    const QVSyncConfiguration& sync = RurureruSyncState::sharedState().syncConfiguration();
    state.syncServiceType = sync.syncServiceType();
    state.hasHaltingError = !sync.haltingError().isNull();
    state.autoSyncEnabled = sync.isEnabled();
    return state;
}

bool MainWindowToolbar::mainWindowFrontmost() const
{
    const QMainWindow* window = m_host.commandWindow();
    // A sheet of the main window leaves it the main window; any other window in front does not.
    const QWidget* active = QApplication::activeWindow();
    // window() climbs from the parent to its top-level window, so a sheet whose parent is a widget
    // deep inside the main window still counts as the main window's. A sheet on another dialog
    // yields that dialog instead.
    const QWidget* activeOwner =
        active && active->parentWidget() ? active->parentWidget()->window() : nullptr;
    // Nor does the large-type window, which only shows a value of the main window's record.
    const QWidget* largeType = m_host.largeTypeWindow();
    // With no active window, as when another application is in front, the main window counts as
    // frontmost. A window-modal sheet of the main window gives true; a modeless or
    // application-modal dialog with the same parent gives false.
    return !active || active == window || active == largeType ||
           (activeOwner == window && active->windowModality() == Qt::WindowModal);
}

void MainWindowToolbar::readEntryEditorState(MainWindowCommandState& state) const
{
    using FirstResponder = MainWindowCommandState::FirstResponder;
    QKEntryViewController* editor = m_host.commandEntryEditor();
    const QMainWindow* window = m_host.commandWindow();
    // Until the editor's view is loaded this stays null, and the focus, selection and quick-look
    // parts below keep their defaults.
    const QKFieldsTableView* fields = editor->isViewLoaded() ? editor->fieldsView() : nullptr;
    // focusWidget() is asked of the window, not of the application, so the answer holds even while
    // another window is active.
    if (fields && isInside(window ? window->focusWidget() : nullptr, fields))
        state.firstResponder = FirstResponder::FieldsTable;
    m_host.attachmentsCommandState(state);
    if (fields && fields->selectionModel()->hasSelection())
        state.fieldsSelected = true;
    // The right-clicked field, else the selected one.
    if (const DMFieldPtr field = fields ? editor->commandField() : nullptr)
        state.quickLookField = MainWindowCommandState::QuickLookField{field->labelName(), field->isNote(),
                                                                      field->value().isEmpty()};
    state.showProtectedFields = editor->showProtectedFields();
    // The callback may be called after the editor is deleted. The guarded pointer is null by then,
    // and the callback answers with a default state.
    QPointer<QKEntryViewController> guarded = editor;
    state.entryEditorValidates = [guarded](const QString& command) {
        if (!guarded)
            return ValidationState{};
        return guarded->validateItem({command, ValidatedItem::Kind::MenuItem, {}}, {});
    };
}

// Besides answering, this updates the item itself: the sync item's tool tip and the masking item's
// check mark.
std::optional<bool> MainWindowToolbar::validateToolbarItem(QKToolbarItem* item) const
{
    const MainWindowCommandState state = commandState();
    if (item->itemIdentifier() == QKToolbarSyncItemIdentifier) {
        const bool enabled = MainWindowCommands::validateSyncToolbarItem(state);
        item->setToolTip(MainWindowCommands::syncToolbarItemToolTip(enabled, state.syncServiceType));
        return enabled;
    }
    if (item->itemIdentifier() == QKToolbarMaskingItemIdentifier) {
        // The entry editor's rule for an item active in view mode only.
        item->setChecked(state.showProtectedFields);
        return MainWindowCommands::validateEntryToolbarItem(state, false, true);
    }
    return MainWindowCommands::validateToolbarItem(item->command(), state);
}

std::optional<bool> MainWindowToolbar::validatePasteboardToolbarItem(QKPasteboardToolbarItem* item) const
{
    return MainWindowCommands::validatePasteboardToolbarItem(item->command(), commandState());
}

MenuItemValidation MainWindowToolbar::validateMenuItem(const QString& command) const
{
    return MainWindowCommands::validateMenuItem(command, commandState());
}

bool MainWindowToolbar::validateUserInterfaceItem(const QString& command) const
{
    return MainWindowCommands::validateUserInterfaceItem(command, commandState());
}

// Begins with the caller's proposed state and replaces only what the rules decide. The kind of
// item selects the rule set.
ValidationState MainWindowToolbar::validateItem(const ValidatedItem& item, ValidationState proposed,
                                                QAction* menuItem) const
{
    switch (item.kind) {
    case ValidatedItem::Kind::MenuItem: {
        const MenuItemValidation answer = validateMenuItem(item.command);
        proposed.enabled = answer.state.enabled;
        proposed.hidden = answer.state.hidden;
        // An empty title means the rule has no opinion, and the proposed title stays. The check
        // mark below is treated the same way.
        if (!answer.state.title.isEmpty())
            proposed.title = answer.state.title;
        if (answer.state.check)
            proposed.check = answer.state.check;
        // The image is not carried in the returned state, so it is set directly on the action, if
        // the caller passed one.
        if (menuItem && !answer.imageName.isEmpty())
            menuItem->setIcon(QKImageLibrary::shared().icon(answer.imageName));
        return proposed;
    }
    case ValidatedItem::Kind::ToolbarItem: {
        // Only the command is known here, not the item, so the tool tip and check mark that
        // validateToolbarItem() maintains are left alone. One snapshot serves whichever rule
        // applies.
        const MainWindowCommandState state = commandState();
        proposed.enabled = isPasteboardCommand(item.command)
                               ? MainWindowCommands::validatePasteboardToolbarItem(item.command, state)
                               : MainWindowCommands::validateToolbarItem(item.command, state);
        return proposed;
    }
    // The two kinds above return by themselves; this one goes on to the general rule after the
    // switch.
    case ValidatedItem::Kind::Other:
        break;
    }
    proposed.enabled = validateUserInterfaceItem(item.command);
    return proposed;
}

void MainWindowToolbar::validateVisibleItems()
{
    // isHidden() reports only whether the toolbar itself was hidden. In a minimised window it is
    // not hidden in this sense, and its items are still kept up to date.
    if (!m_toolbar || m_toolbar->isHidden())
        return;
    for (QKToolbarItem* item : m_items)
        item->validate();
}

// Works at once, unlike scheduleValidation(), and reaches further: the command router is
// revalidated even when the toolbar is hidden or not yet installed.
void MainWindowToolbar::revalidateCommands()
{
    validateVisibleItems();
    CommandRouter::shared().revalidate();
}

} // namespace rr
