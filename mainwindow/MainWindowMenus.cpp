// The main window's menu bar and the lists' context menus.
#include "mainwindow/MainWindowMenus.h"

#include "platform/ui/CommandRouter.h"
#include "uikit/QKTableCommandMenu.h"
#include "uikit/QKTableView.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace rr {

// Safe to call again only as a no-op: the filled command table marks the work as done, and the
// early return then skips the list menus as well as the bar.
void MainWindowMenus::install(QMainWindow* window, QKTableView* entryList, QKTableView* sourceList)
{
    QMenuBar* bar = window->menuBar();
    // Tested before the first menu is added, since a second run would append a second File, Edit
    // and so on to the same bar.
    if (!m_items.isEmpty())
        return;
    CommandRouter& router = CommandRouter::shared();
    // Makes one item, binds it to its command and files it under that command for item(). The
    // table holds one action per command, so a command used for a second item here would replace
    // the first in the lookup. The action is returned for the rare caller that sets more on it.
    auto add = [&](QMenu* menu, const QString& title, const char* command,
                   const QKeySequence& shortcut = {}) {
        QAction* action = menu->addAction(title);
        // The default is an empty key sequence, which leaves the item without a shortcut.
        action->setShortcut(shortcut);
        router.bind(action, QString::fromLatin1(command), ValidatedItem::Kind::MenuItem);
        m_items.insert(QString::fromLatin1(command), action);
        return action;
    };

    // The ampersand marks the mnemonic letter, the one that opens the menu with Alt.
    QMenu* file = bar->addMenu(tr("&File"));
    // A standard key: Qt picks the platform's own binding, whereas the sequences built from
    // Qt::CTRL are spelled out here.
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
    add(edit, tr("Cut"), "cut", QKeySequence::Cut);
    add(edit, tr("Copy"), "copy", QKeySequence::Copy);
    add(edit, tr("Paste"), "paste", QKeySequence::Paste);
    add(edit, tr("Delete"), "delete", QKeySequence::Delete);
    edit->addSeparator();
    add(edit, tr("Find"), "activateSearchField", QKeySequence::Find);
    // Takes Alt as well, because plain Ctrl+F usually belongs to Find just above.
    add(edit, tr("Find in Note"), "activateSearchInNoteField", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));

    QMenu* view = bar->addMenu(tr("&View"));
    // Titles such as this one name only the starting state; the router retitles the item later.
    add(view, tr("Hide Toolbar"), "toggleToolbarShown");
    add(view, tr("Show Masked Fields"), "toggleAllMaskedFields",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    view->addSeparator();
    add(view, tr("Favorites"), "showFavoritesView", QKeySequence(Qt::CTRL | Qt::Key_1));
    add(view, tr("Recents"), "showRecentsView", QKeySequence(Qt::CTRL | Qt::Key_2));
    add(view, tr("Journal"), "showJournalView", QKeySequence(Qt::CTRL | Qt::Key_3));
    add(view, tr("History"), "showHistoryView", QKeySequence(Qt::CTRL | Qt::Key_4));
    view->addSeparator();
    add(view, tr("&Lookback"), "showLookbackWindow");

    // The mnemonic is N, as E already opens Edit on the same bar.
    QMenu* entry = bar->addMenu(tr("E&ntry"));
    add(entry, tr("Edit Entry"), "editEntry", QKeySequence(Qt::CTRL | Qt::Key_E));
    // Checkable so that the item can carry a tick for a record already marked; the entry list's
    // own menu does the same for this command.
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
    add(sync, tr("Start Sync"), "startSync");
    QMenu* operations = sync->addMenu(tr("Sync &Operation"));
    // Gives the submenu a name by which it can be found among the window's children, since m_items
    // holds actions only.
    operations->setObjectName(QStringLiteral("syncOperationMenu"));
    // Told apart by their tags; the vault document titles them and runs the operation.
    for (const auto& [title, tag] :
         {std::pair{"&Sync", 20}, {"&Restore", 21}, {"&Overwrite", 22}, {"&Merge…", 23}}) {
        // Bypasses add() because the four items share one command: filed under it, each would
        // replace the one before and only tag 23 would be left. As it is,
        // item("selectSyncOperation") returns nullptr.
        QAction* action = operations->addAction(tr(title));
        // The tag travels with the action, so a handler given the action can tell Restore (21)
        // from Merge (23) without reading its title, which may change.
        action->setData(tag);
        router.bind(action, QStringLiteral("selectSyncOperation"), ValidatedItem::Kind::MenuItem);
    }
    // Titled by the vault document after the chosen service and its account.
    add(sync, tr("&Unlink"), "unlinkCloudService");
    sync->addSeparator();
    add(sync, tr("Setup Sync &Key…"), "setupSyncKey");
    add(sync, tr("&Add a Device…"), "addNewDevice");
    add(sync, tr("&Backup Sync Key…"), "backupSyncKey");
    // L is the mnemonic because D belongs to the debug log in the same menu.
    add(sync, tr("De&lete Sync Key…"), "deleteSyncKey");
    sync->addSeparator();
    add(sync, tr("Sync &Information…"), "showSyncInfo");
    add(sync, tr("Sync &Debug Log"), "showSyncDebugLog");
    add(sync, tr("Sync &Preferences…"), "showSyncPreferences");
    sync->addSeparator();
    add(sync, tr("Sync Error…"), "presentAlertForHaltingError");
    add(sync, tr("Turn Off Automatic Sync"), "toggleRurureruCloudAutoSync");

    // Submenus are named here beside their parents. A menu added above has to join this list too,
    // or the router is not told to watch it.
    for (QMenu* menu : {file, import, exportMenu, edit, view, entry, category, sync, operations})
        router.watchMenu(menu);
    // Comes last and shares the guard at the top, so lists passed to a later call get no menus.
    installListMenus(entryList, sourceList);
}

void MainWindowMenus::installListMenus(QKTableView* entryList, QKTableView* sourceList)
{
    // Builds one list's menu from title and command pairs. A pair of null pointers becomes an
    // empty title with an empty command, which stands between groups of items.
    const auto install = [](QKTableView* list,
                            std::initializer_list<std::pair<const char*, const char*>> items) {
        // Checked for each list by itself: a null list, or one that already has a menu, is skipped
        // without holding back the other.
        if (!list || list->menu())
            return;
        QList<QKTableCommandMenuItem> menuItems;
        for (const auto& [title, command] : items)
            menuItems.append({title ? tr(title) : QString(), QString::fromLatin1(command ? command : "")});
        QMenu* menu = installTableCommandMenu(list, menuItems);
        // The items carry their command as object name, which is how the favourite item is found
        // after the menu is built. Every other action is set to not checkable.
        for (QAction* action : menu->actions())
            action->setCheckable(action->objectName() == QLatin1String("toggleFavoriteStatus"));
    };
    // The commands are the same strings the menu bar uses, so both places reach the same handlers.
    install(entryList, {{"Edit Entry", "editEntry"},
                        {"Favorite", "toggleFavoriteStatus"},
                        {"Move to Category…", "moveEntries"},
                        {nullptr, nullptr},
                        {"Copy", "copy"},
                        {"Cut", "cut"},
                        {"Paste", "paste"},
                        {nullptr, nullptr},
                        {"Delete", "delete"}});
    // Uses the same "delete" and "copy" as the entry list; which rows are meant depends on the
    // list the command is routed from.
    install(sourceList, {{"Edit Category…", "editCategory"},
                         {nullptr, nullptr},
                         {"Copy", "copy"},
                         {"Paste", "paste"},
                         {nullptr, nullptr},
                         {"Delete", "delete"}});
}

} // namespace rr
