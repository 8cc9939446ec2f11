// The main window's toolbar, its menu bar, and the rules that enable, hide and retitle their
// commands. The rules themselves are in MainWindowCommandState; this file reads the window's
// state for them and routes the commands.
#include "mainwindow/EditWindowController.h"

#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QKQuickLookWindowController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVAppVersion.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/QKSearchToolbarItem.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/RecordPasteboard.h"
#include "uikit/QKImageLibrary.h"
#include "uikit/QKTableCommandMenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>

namespace rr {

namespace {

using Handler = std::function<void(EditWindowController&)>;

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

// The commands the main window carries out itself. Those whose feature is not part of this
// build yet say so rather than doing nothing.
const QHash<QString, Handler>& commandHandlers()
{
    static const QHash<QString, Handler> handlers = [] {
        QHash<QString, Handler> table{
            {QStringLiteral("showCSVImportChooser"), &EditWindowController::showCSVImportChooser},
            {QStringLiteral("showRurureruImportChooser"), &EditWindowController::showRurureruImportChooser},
            {QStringLiteral("showLastPassChooser"), &EditWindowController::showLastPassChooser},
            {QStringLiteral("show1PasswordCSVChooser"), &EditWindowController::show1PasswordCSVChooser},
            {QStringLiteral("show1PasswordPUXChooser"), &EditWindowController::show1PasswordPUXChooser},
            {QStringLiteral("showKeeperChooser"), &EditWindowController::showKeeperChooser},
            {QStringLiteral("showKeepassChooser"), &EditWindowController::showKeepassChooser},
            {QStringLiteral("showEnpassChooser"), &EditWindowController::showEnpassChooser},
            {QStringLiteral("showRoboformChooser"), &EditWindowController::showRoboformChooser},
            {QStringLiteral("showMsecureChooser"), &EditWindowController::showMsecureChooser},
            {QStringLiteral("showBitwardenChooser"), &EditWindowController::showBitwardenChooser},
            {QStringLiteral("showDashlaneImportChooser"), &EditWindowController::showDashlaneImportChooser},
            {QStringLiteral("showPasswordBossImportChooser"),
             &EditWindowController::showPasswordBossImportChooser},
            {QStringLiteral("showImportHelp"), &EditWindowController::showImportHelp},
            {QStringLiteral("showExport"), &EditWindowController::showExport},
            {QStringLiteral("showExportFavorites"), &EditWindowController::showExportFavorites},
            {QStringLiteral("showExportSelectedEntries"), &EditWindowController::showExportSelectedEntries},
            {QStringLiteral("showExportImages"), &EditWindowController::showExportImages},
            {QStringLiteral("showExportFavoritesImages"), &EditWindowController::showExportFavoritesImages},
            {QStringLiteral("showExportSelectedEntriesImages"),
             &EditWindowController::showExportSelectedEntriesImages},
            {QStringLiteral("showExportHelp"), &EditWindowController::showExportHelp},
            {QStringLiteral("changeExportFormat"), &EditWindowController::changeExportFormat},
            {QStringLiteral("editEntry"), [](EditWindowController& window) { window.editEntry(); }},
            {QStringLiteral("addEntry"), &EditWindowController::addEntry},
            {QStringLiteral("addNote"), &EditWindowController::addNote},
            {QStringLiteral("addCategory"), &EditWindowController::addCategory},
            {QStringLiteral("editCategory"), [](EditWindowController& window) { window.editCategory(); }},
            {QStringLiteral("removeCategory"), &EditWindowController::removeCategory},
            {QStringLiteral("removeEntry"), &EditWindowController::removeEntry},
            {QStringLiteral("toggleFavoriteStatus"), &EditWindowController::toggleFavoriteStatus},
            {QStringLiteral("moveEntries"), &EditWindowController::moveEntries},
            {QStringLiteral("showEntryInfoWindow"), &EditWindowController::showEntryInfoWindow},
            {QStringLiteral("showQuickLook"), &EditWindowController::showQuickLook},
            {QStringLiteral("toggleMasking"), &EditWindowController::toggleMasking},
            {QStringLiteral("launchField"), &EditWindowController::launchField},
            {QStringLiteral("addFieldOrAttachment"), &EditWindowController::addFieldOrAttachment},
            {QStringLiteral("removeFieldOrAttachments"), &EditWindowController::removeFieldOrAttachments},
            {QStringLiteral("addImage"), &EditWindowController::addImage},
            // Reached when neither list has the focus (a toolbar button): the list the command
            // acts on is the one the toolbar's rules name.
            {QStringLiteral("delete"),
             [](EditWindowController& window) {
                 if (window.canEditEntry())
                     window.removeEntry();
                 else
                     window.removeCategory();
             }},
            {QStringLiteral("copy"),
             [](EditWindowController& window) {
                 // A selected field is what the toolbar's rules copy first.
                 if (window.entryViewController()->copySelectedField())
                     return;
                 QKTableView* list = window.canEditEntry() ? window.entriesView() : window.categoriesView();
                 if (list)
                     list->performCommand(QStringLiteral("copy"), nullptr);
             }},
            {QStringLiteral("paste"),
             [](EditWindowController& window) {
                 QKTableView* entries = window.entriesView();
                 QKTableView* list = entries && window.tableViewValidatePasteAction(entries)
                                         ? entries
                                         : window.categoriesView();
                 if (list)
                     list->performCommand(QStringLiteral("paste"), nullptr);
             }},
            {QStringLiteral("toggleToolbarShown"), &EditWindowController::toggleToolbarShown},
            {QStringLiteral("activateSearchField"), &EditWindowController::activateSearchField},
            {QStringLiteral("toggleAllMaskedFields"),
             [](EditWindowController& window) {
                 if (window.selectedEntry() && window.selectedEntry()->type() == DMEntryTypeEntry)
                     window.entryViewController()->toggleAllMaskedFields();
                 window.validateVisibleToolbarItems();
             }},
            {QStringLiteral("lockApplication"),
             [](EditWindowController& window) {
                 if (window.loginDelegate())
                     window.loginDelegate()->lockApplication();
             }},
        };
        return table;
    }();
    return handlers;
}

// Commands of the window whose feature comes later, with the name the alert gives them.
const QHash<QString, const char*>& laterCommands()
{
    static const QHash<QString, const char*> commands{
        {QStringLiteral("presentAlertForHaltingError"), "Showing the sync error"},
        {QStringLiteral("toggleRurureruCloudAutoSync"), "Switching automatic sync"},
    };
    return commands;
}

bool isPasteboardCommand(const QString& command)
{
    return command == QLatin1String("copy") || command == QLatin1String("paste");
}

// Whether the widget is the view or one of its children (a table's viewport, an editor).
bool isInside(const QWidget* widget, const QWidget* view)
{
    return widget && view && (widget == view || view->isAncestorOf(widget));
}

QList<int> selectedRows(const QKTableView* list)
{
    QList<int> rows;
    if (!list)
        return rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Identifier lists

QStringList EditWindowController::toolbarAllowedItemIdentifiers()
{
    return {QKToolbarLockItemIdentifier,         QKToolbarSyncItemIdentifier,
            QKToolbarAddCategoryItemIdentifier,  QKToolbarRemoveDocumentItemIdentifier,
            QKToolbarAddDocumentItemIdentifier,  QKToolbarCopyDocumentItemIdentifier,
            QKToolbarPasteItemIdentifier,        QKToolbarGeneratorItemIdentifier,
            QKToolbarMaskingItemIdentifier,      QKToolbarSearchItemIdentifier,
            QKToolbarNoteItemIdentifier,         QKToolbarIntegrityCheckItemIdentifier,
            QKToolbarFlexibleSpaceItemIdentifier};
}

QStringList EditWindowController::_currentDefaultToolbarItems()
{
    return {QKToolbarLockItemIdentifier,           QKToolbarSyncItemIdentifier,
            QKToolbarRemoveDocumentItemIdentifier, QKToolbarAddCategoryItemIdentifier,
            QKToolbarAddDocumentItemIdentifier,    QKToolbarCopyDocumentItemIdentifier,
            QKToolbarPasteItemIdentifier,          QKToolbarFlexibleSpaceItemIdentifier,
            QKToolbarGeneratorItemIdentifier,      QKToolbarMaskingItemIdentifier,
            QKToolbarSearchItemIdentifier};
}

QStringList EditWindowController::_legacyDefaultToolbarItems()
{
    return {QKToolbarLockItemIdentifier,           QKToolbarSyncItemIdentifier,
            QKToolbarRemoveDocumentItemIdentifier, QKToolbarAddCategoryItemIdentifier,
            QKToolbarAddDocumentItemIdentifier,    QKToolbarNoteItemIdentifier,
            QKToolbarFlexibleSpaceItemIdentifier,  QKToolbarCopyDocumentItemIdentifier,
            QKToolbarPasteItemIdentifier,          QKToolbarGeneratorItemIdentifier,
            QKToolbarMaskingItemIdentifier,        QKToolbarSearchItemIdentifier};
}

QStringList EditWindowController::toolbarDefaultItemIdentifiersForSetupVersion(const QString& setupVersion)
{
    if (setupVersion.isEmpty())
        return _legacyDefaultToolbarItems();
    const QVAppVersion stored = QVAppVersion::versionWithString(setupVersion);
    if (stored.isSmallerThan(QVAppVersion::versionWithString(QStringLiteral("5.0.0"))))
        return _legacyDefaultToolbarItems();
    return _currentDefaultToolbarItems();
}

QStringList EditWindowController::toolbarDefaultItemIdentifiers() const
{
    return toolbarDefaultItemIdentifiersForSetupVersion(
        UserDefaults::standardUserDefaults().stringForKey(QKSetupVersionKey));
}

// ---------------------------------------------------------------------------------------------
// Items

QKToolbarItem* EditWindowController::toolbarItemForItemIdentifier(const QString& identifier,
                                                                  bool willBeInsertedIntoToolbar)
{
    const auto found = itemDescriptions().constFind(identifier);
    if (found == itemDescriptions().constEnd()) {
        QVLog(QStringLiteral("Unrecognized toolbar item identifier '%1' requested, this may be a bug")
                  .arg(identifier));
        return nullptr;
    }
    const ItemDescription& description = *found;
    QKToolbarItem* item = nullptr;
    if (identifier == QKToolbarCopyDocumentItemIdentifier || identifier == QKToolbarPasteItemIdentifier) {
        auto* pasteboardItem = new QKPasteboardToolbarItem(identifier);
        pasteboardItem->setItemType(identifier == QKToolbarPasteItemIdentifier
                                        ? QKPasteboardToolbarItem::Paste
                                        : QKPasteboardToolbarItem::Copy);
        pasteboardItem->setPasteboardDelegate(this);
        item = pasteboardItem;
    } else if (identifier == QKToolbarSearchItemIdentifier) {
        item = new QKSearchToolbarItem(identifier);
    } else {
        item = new QKToolbarItem(identifier);
    }
    item->setLabel(tr(description.label));
    item->setPaletteLabel(tr(description.paletteLabel));
    if (*description.toolTip)
        item->setToolTip(tr(description.toolTip));
    item->setCommand(QString::fromLatin1(description.command));
    if (*description.imageName) {
        const QIcon bundled =
            QKImageLibrary::shared().toolbarIcon(QString::fromLatin1(description.imageName));
        item->setIcon(*description.themeIcon
                          ? QIcon::fromTheme(QString::fromLatin1(description.themeIcon), bundled)
                          : bundled);
    }
    if (identifier != QKToolbarCopyDocumentItemIdentifier && identifier != QKToolbarPasteItemIdentifier)
        item->setDelegate(this);

    if (identifier == QKToolbarSyncItemIdentifier) {
        // Command+Control+S on the other platform; Ctrl+Alt is the nearest pair free on desktops.
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    } else if (identifier == QKToolbarMaskingItemIdentifier) {
        item->setCheckable(true);
    } else if (identifier == QKToolbarSearchItemIdentifier && willBeInsertedIntoToolbar) {
        static_cast<QKSearchToolbarItem*>(item)->setSearchField(m_searchField);
    }
    if (identifier != QKToolbarSearchItemIdentifier) {
        connect(item, &QAction::triggered, this, [this, item] { performToolbarItem(item); });
    }
    return item;
}

QKToolbarItem* EditWindowController::toolbarItem(const QString& identifier) const
{
    for (QKToolbarItem* item : m_toolbarItems)
        if (item->itemIdentifier() == identifier)
            return item;
    return nullptr;
}

QKSearchToolbarItem* EditWindowController::searchToolbarItem() const
{
    return qobject_cast<QKSearchToolbarItem*>(toolbarItem(QKToolbarSearchItemIdentifier));
}

void EditWindowController::installToolbar()
{
    if (m_toolbar)
        return;
    m_toolbar = new QToolBar(tr("Toolbar"), m_window);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // The menu item shows and hides it; the toolbar's own context menu would bypass that.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);

    for (const QString& identifier : toolbarDefaultItemIdentifiers()) {
        if (identifier == QKToolbarFlexibleSpaceItemIdentifier) {
            auto* space = new QWidget(m_toolbar);
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            m_toolbar->addWidget(space);
            continue;
        }
        if (QKToolbarItem* item = toolbarItemForItemIdentifier(identifier, true)) {
            item->setParent(m_toolbar);
            m_toolbar->addAction(item);
            m_toolbarItems.append(item);
        }
    }

    QObject* context = &m_toolbarValidationContext;
    auto schedule = [this] { scheduleToolbarValidation(); };
    connect(m_categoriesView, &QKTableView::selectionDidChange, context, schedule);
    connect(m_entriesView, &QKTableView::selectionDidChange, context, schedule);
    if (QKFieldsTableView* fields = entryViewController()->fieldsView())
        connect(fields, &QKTableView::selectionDidChange, context, schedule);
    // Copy depends on which view has the focus.
    connect(qApp, &QApplication::focusChanged, context, schedule);
    NotificationCenter::defaultCenter().addObserver(
        context, QVSyncConfigurationChangeNotification, nullptr, [this, context](const Notification&) {
            QMetaObject::invokeMethod(
                context, [this] { revalidateCommands(); }, Qt::QueuedConnection);
        });
}

void EditWindowController::scheduleToolbarValidation()
{
    if (m_toolbarValidationScheduled)
        return;
    m_toolbarValidationScheduled = true;
    QMetaObject::invokeMethod(
        &m_toolbarValidationContext,
        [this] {
            m_toolbarValidationScheduled = false;
            validateVisibleToolbarItems();
        },
        Qt::QueuedConnection);
}

void EditWindowController::updateToolbarShown()
{
    if (!m_toolbar)
        return;
    m_toolbar->setVisible(m_toolbarShownByUser && !isShowingLoginView());
    revalidateCommands();
}

void EditWindowController::toggleToolbarShown()
{
    m_toolbarShownByUser = !m_toolbarShownByUser;
    updateToolbarShown();
}

void EditWindowController::performToolbarItem(QKToolbarItem* item)
{
    // The state may have changed since the item was last validated.
    item->validate();
    if (!item->isEnabled())
        return;
    QWidget* firstResponder = m_window->focusWidget() ? m_window->focusWidget() : m_window;
    Responder* target = CommandRouter::shared().targetForCommand(item->command(), firstResponder);
    if (!target) {
        showNotAvailableYet(item->label());
        return;
    }
    target->performCommand(item->command(), item);
}

// ---------------------------------------------------------------------------------------------
// Menu bar

void EditWindowController::installMenuBar()
{
    QMenuBar* bar = m_window->menuBar();
    if (!m_menuItems.isEmpty())
        return;
    CommandRouter& router = CommandRouter::shared();
    auto add = [&](QMenu* menu, const QString& title, const char* command,
                   const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(title);
        action->setShortcut(shortcut);
        router.bind(action, QString::fromLatin1(command), ValidatedItem::Kind::MenuItem);
        m_menuItems.insert(QString::fromLatin1(command), action);
        return action;
    };

    QMenu* file = bar->addMenu(tr("&File"));
    add(file, tr("New Entry"), "addEntry", QKeySequence::New);
    add(file, tr("New Note"), "addNote", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    add(file, tr("New Category"), "addCategory");
    file->addSeparator();
    QMenu* import = file->addMenu(tr("Import"));
    add(import, tr("Rurureru CSV…"), "showRurureruImportChooser");
    add(import, tr("CSV File…"), "showCSVImportChooser");
    add(import, tr("1Password CSV…"), "show1PasswordCSVChooser");
    add(import, tr("1Password 1PUX…"), "show1PasswordPUXChooser");
    add(import, tr("Bitwarden…"), "showBitwardenChooser");
    add(import, tr("Dashlane…"), "showDashlaneImportChooser");
    add(import, tr("Enpass…"), "showEnpassChooser");
    add(import, tr("KeePass…"), "showKeepassChooser");
    add(import, tr("Keeper…"), "showKeeperChooser");
    add(import, tr("LastPass…"), "showLastPassChooser");
    add(import, tr("mSecure…"), "showMsecureChooser");
    add(import, tr("PasswordBoss…"), "showPasswordBossImportChooser");
    add(import, tr("RoboForm…"), "showRoboformChooser");
    import->addSeparator();
    add(import, tr("Import Help"), "showImportHelp");
    QMenu* exportMenu = file->addMenu(tr("Export"));
    add(exportMenu, tr("All Entries…"), "showExport");
    add(exportMenu, tr("Favorites…"), "showExportFavorites");
    add(exportMenu, tr("Selected Entries…"), "showExportSelectedEntries");
    exportMenu->addSeparator();
    add(exportMenu, tr("All Attachments…"), "showExportImages");
    add(exportMenu, tr("Attachments of Favorites…"), "showExportFavoritesImages");
    add(exportMenu, tr("Attachments of Selected Entries…"), "showExportSelectedEntriesImages");
    exportMenu->addSeparator();
    add(exportMenu, tr("Export Help"), "showExportHelp");
    // The vault document carries these out.
    file->addSeparator();
    add(file, tr("Backups…"), "showBackups");
    add(file, tr("Compact Database"), "compactDatabase");
    add(file, tr("Integrity Check"), "integrityCheck");
    add(file, tr("Database Info…"), "getInfo");

    QMenu* edit = bar->addMenu(tr("&Edit"));
    add(edit, tr("Undo"), "undo", QKeySequence::Undo);
    add(edit, tr("Redo"), "redo", QKeySequence::Redo);
    edit->addSeparator();
    add(edit, tr("Copy"), "copy", QKeySequence::Copy);
    add(edit, tr("Paste"), "paste", QKeySequence::Paste);
    add(edit, tr("Delete"), "delete", QKeySequence::Delete);
    edit->addSeparator();
    add(edit, tr("Find"), "activateSearchField", QKeySequence::Find);

    QMenu* view = bar->addMenu(tr("&View"));
    add(view, tr("Hide Toolbar"), "toggleToolbarShown");
    add(view, tr("Show Masked Fields"), "toggleAllMaskedFields",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    view->addSeparator();
    add(view, tr("&Lookback"), "showLookbackWindow");

    QMenu* entry = bar->addMenu(tr("E&ntry"));
    add(entry, tr("Edit Entry"), "editEntry", QKeySequence(Qt::CTRL | Qt::Key_E));
    add(entry, tr("Favorite"), "toggleFavoriteStatus")->setCheckable(true);
    add(entry, tr("Move to Category…"), "moveEntries");
    entry->addSeparator();
    add(entry, tr("Add Field or Attachment"), "addFieldOrAttachment");
    add(entry, tr("Remove Field or Attachment"), "removeFieldOrAttachments");
    add(entry, tr("Add Image…"), "addImage");
    add(entry, tr("Edit &Labels…"), "editTypes");
    entry->addSeparator();
    add(entry, tr("Show Field"), "toggleMasking");
    add(entry, tr("Open Field"), "launchField");
    add(entry, tr("Magnify"), "showQuickLook");
    add(entry, tr("Entry Info"), "showEntryInfoWindow", QKeySequence(Qt::CTRL | Qt::Key_I));

    QMenu* category = bar->addMenu(tr("&Category"));
    add(category, tr("Edit Category…"), "editCategory");
    add(category, tr("Delete Category"), "removeCategory");

    QMenu* sync = bar->addMenu(tr("&Sync"));
    add(sync, tr("Sync Error…"), "presentAlertForHaltingError");
    add(sync, tr("Turn Off Automatic Sync"), "toggleRurureruCloudAutoSync");

    for (QMenu* menu : {file, import, exportMenu, edit, view, entry, category, sync})
        router.watchMenu(menu);
    installListMenus();
}

void EditWindowController::installListMenus()
{
    const auto install = [](QKTableView* list,
                            std::initializer_list<std::pair<const char*, const char*>> items) {
        if (!list || list->menu())
            return;
        QList<QKTableCommandMenuItem> menuItems;
        for (const auto& [title, command] : items)
            menuItems.append({title ? tr(title) : QString(), QString::fromLatin1(command ? command : "")});
        QMenu* menu = installTableCommandMenu(list, menuItems);
        for (QAction* action : menu->actions())
            action->setCheckable(action->objectName() == QLatin1String("toggleFavoriteStatus"));
    };
    install(m_entriesView, {{"Edit Entry", "editEntry"},
                            {"Favorite", "toggleFavoriteStatus"},
                            {"Move to Category…", "moveEntries"},
                            {nullptr, nullptr},
                            {"Copy", "copy"},
                            {"Cut", "cut"},
                            {"Paste", "paste"},
                            {nullptr, nullptr},
                            {"Delete", "delete"}});
    install(m_categoriesView, {{"Edit Category…", "editCategory"},
                               {nullptr, nullptr},
                               {"Copy", "copy"},
                               {"Paste", "paste"},
                               {nullptr, nullptr},
                               {"Delete", "delete"}});
}

// ---------------------------------------------------------------------------------------------
// Validation

MainWindowCommandState EditWindowController::commandState() const
{
    using FirstResponder = MainWindowCommandState::FirstResponder;
    MainWindowCommandState state;
    state.locked = isShowingLoginView() || (m_loginDelegate && m_loginDelegate->isApplicationLocked());
    state.setupMode = m_setupNewDatabase;
    state.applyingLargeChangeset = m_applyingLargeChangeset;
    state.blockingOperation = blockingOperationInProgress();
    state.syncInProgress = m_loginDelegate && m_loginDelegate->syncInProgress();
    state.sessionBlocksDatabaseOperations = QVSession::sharedSession().shouldBlockDatabaseOperations();
    if (LoginDelegate* delegate = m_loginDelegate)
        state.validDuringSync = [delegate](const QString& command) {
            return delegate->isValidActionDuringSync(command);
        };
    // A sheet of the main window leaves it the main window; any other window in front does not.
    const QWidget* active = QApplication::activeWindow();
    const QWidget* activeOwner =
        active && active->parentWidget() ? active->parentWidget()->window() : nullptr;
    // Nor does the large-type window, which only shows a value of the main window's record.
    const QWidget* largeType =
        quickLookWC() && quickLookWC()->isWindowLoaded() ? quickLookWC()->window() : nullptr;
    state.mainWindowFrontmost = !active || active == m_window || active == largeType ||
                                (activeOwner == m_window && active->windowModality() == Qt::WindowModal);
    state.toolbarVisible = m_toolbarShownByUser;
    state.isEditing = isEditing();

    state.selectedSourceRows = selectedRows(m_categoriesView);
    state.categoryCount = int(categories().size());
    state.hasSelectedEntryRow = canEditEntry();
    state.hasClickedEntryRow = m_entriesView && m_entriesView->clickedRow() >= 0;
    // The records a record command would act on, in the list the entry list shows.
    if (m_entriesView)
        for (const DMEntryPtr& entry : entriesAtIndexes(_targetIndexSetForTableView(m_entriesView)))
            state.targetRowsFavorite.append(entry->is_favorite());
    if (selectedEntry())
        state.selectedEntryKind = selectedEntry()->type();

    const QKFieldsTableView* fields =
        entryViewController()->isViewLoaded() ? entryViewController()->fieldsView() : nullptr;
    if (fields && isInside(m_window ? m_window->focusWidget() : nullptr, fields))
        state.firstResponder = FirstResponder::FieldsTable;
    attachmentsCommandState(state);
    if (fields && fields->selectionModel()->hasSelection())
        state.fieldsSelected = true;
    // The right-clicked field, else the selected one.
    if (const DMFieldPtr field = fields ? entryViewController()->commandField() : nullptr)
        state.quickLookField = MainWindowCommandState::QuickLookField{field->labelName(), field->isNote(),
                                                                      field->value().isEmpty()};
    state.showProtectedFields = entryViewController()->showProtectedFields();
    QPointer<QKEntryViewController> editor = entryViewController();
    state.entryEditorValidates = [editor](const QString& command) {
        if (!editor)
            return ValidationState{};
        return editor->validateItem({command, ValidatedItem::Kind::MenuItem, {}}, {});
    };

    state.recordPasteboardReadable =
        RecordPasteboard::named(RecordPasteboardName)
            .canReadObjects(
                {QStringLiteral("QString"), QStringLiteral("DMEntry"), QStringLiteral("DMCategory")});
    const QVSyncConfiguration& sync = RurureruSyncState::sharedState().syncConfiguration();
    state.syncServiceType = sync.syncServiceType();
    state.hasHaltingError = !sync.haltingError().isNull();
    state.autoSyncEnabled = sync.isEnabled();
    return state;
}

std::optional<bool> EditWindowController::validateToolbarItem(QKToolbarItem* item)
{
    const MainWindowCommandState state = commandState();
    if (item->itemIdentifier() == QKToolbarSyncItemIdentifier)
        return MainWindowCommands::validateSyncToolbarItem(state);
    if (item->itemIdentifier() == QKToolbarMaskingItemIdentifier) {
        // The entry editor's rule for an item active in view mode only.
        item->setChecked(state.showProtectedFields);
        return MainWindowCommands::validateEntryToolbarItem(state, false, true);
    }
    return MainWindowCommands::validateToolbarItem(item->command(), state);
}

std::optional<bool> EditWindowController::validatePasteboardToolbarItem(QKPasteboardToolbarItem* item)
{
    return MainWindowCommands::validatePasteboardToolbarItem(item->command(), commandState());
}

MenuItemValidation EditWindowController::validateMenuItem(const QString& command) const
{
    return MainWindowCommands::validateMenuItem(command, commandState());
}

bool EditWindowController::validateUserInterfaceItem(const QString& command) const
{
    return MainWindowCommands::validateUserInterfaceItem(command, commandState());
}

void EditWindowController::validateVisibleToolbarItems()
{
    if (!m_toolbar || m_toolbar->isHidden())
        return;
    for (QKToolbarItem* item : m_toolbarItems)
        item->validate();
}

void EditWindowController::revalidateCommands()
{
    validateVisibleToolbarItems();
    CommandRouter::shared().revalidate();
}

// ---------------------------------------------------------------------------------------------
// Routing

bool EditWindowController::respondsToCommand(const QString& command) const
{
    return commandHandlers().contains(command) || laterCommands().contains(command);
}

void EditWindowController::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    if (const auto handler = commandHandlers().constFind(command); handler != commandHandlers().constEnd()) {
        (*handler)(*this);
        return;
    }
    if (const auto later = laterCommands().constFind(command); later != laterCommands().constEnd())
        showNotAvailableYet(tr(*later));
}

ValidationState EditWindowController::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    switch (item.kind) {
    case ValidatedItem::Kind::MenuItem: {
        const MenuItemValidation answer = validateMenuItem(item.command);
        proposed.enabled = answer.state.enabled;
        proposed.hidden = answer.state.hidden;
        if (!answer.state.title.isEmpty())
            proposed.title = answer.state.title;
        if (answer.state.check)
            proposed.check = answer.state.check;
        if (QAction* action = menuItem(item.command); action && !answer.imageName.isEmpty())
            action->setIcon(QKImageLibrary::shared().icon(answer.imageName));
        return proposed;
    }
    case ValidatedItem::Kind::ToolbarItem: {
        const MainWindowCommandState state = commandState();
        proposed.enabled = isPasteboardCommand(item.command)
                               ? MainWindowCommands::validatePasteboardToolbarItem(item.command, state)
                               : MainWindowCommands::validateToolbarItem(item.command, state);
        return proposed;
    }
    case ValidatedItem::Kind::Other:
        break;
    }
    proposed.enabled = validateUserInterfaceItem(item.command);
    return proposed;
}

} // namespace rr
