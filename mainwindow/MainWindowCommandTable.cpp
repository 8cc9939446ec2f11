// What each of the main window's own commands does, looked up by name.
#include "mainwindow/MainWindowCommandTable.h"

#include "editing/QKEntryViewController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/LoginDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "uikit/QKTableView.h"

#include <QCoreApplication>
#include <QHash>
#include <functional>

namespace rr {

namespace {

using Handler = std::function<void(EditWindowController&)>;

// The commands the main window carries out itself. Those whose feature is not part of this
// build yet say so rather than doing nothing.
const QHash<QString, Handler>& commandHandlers()
{
    // Built once, on the first call, and shared by all windows: a handler receives its window as
    // an argument and captures none. Initialisation of a local static is thread-safe in C++, but
    // the handlers themselves act on widgets and belong on the GUI thread.
    static const QHash<QString, Handler> handlers = [] {
        // Pointers to member functions fit beside the lambdas because std::function calls them on
        // the window it is given. Names must match exactly, and if one is listed twice the later
        // row replaces the earlier without a warning.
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
                 // When canEditEntry holds, the entry goes and the category is left alone, even if
                 // a category row is selected too. The order matters, since the other branch acts
                 // on a whole category.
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
                 // Reached only when no field was copied. The choice between the lists is the same
                 // as for delete, and a list that does not exist yet makes the command do nothing.
                 QKTableView* list = window.canEditEntry() ? window.entriesView() : window.categoriesView();
                 if (list)
                     list->performCommand(QStringLiteral("copy"), nullptr);
             }},
            {QStringLiteral("paste"),
             [](EditWindowController& window) {
                 QKTableView* entries = window.entriesView();
                 // Unlike copy, paste does not go by the selection: the entry list is asked
                 // whether it accepts the paste, and the category list is the fallback, without
                 // being asked. The null test comes first because entries is passed on to the
                 // validation.
                 QKTableView* list = entries && window.tableViewValidatePasteAction(entries)
                                         ? entries
                                         : window.categoriesView();
                 if (list)
                     list->performCommand(QStringLiteral("paste"), nullptr);
             }},
            {QStringLiteral("toggleToolbarShown"), &EditWindowController::toggleToolbarShown},
            {QStringLiteral("activateSearchField"), &EditWindowController::activateSearchField},
            {QStringLiteral("activateSearchInNoteField"), &EditWindowController::activateSearchInNoteField},
            {QStringLiteral("showFavoritesView"), &EditWindowController::showFavoritesView},
            {QStringLiteral("showRecentsView"), &EditWindowController::showRecentsView},
            {QStringLiteral("showJournalView"), &EditWindowController::showJournalView},
            {QStringLiteral("showHistoryView"), &EditWindowController::showHistoryView},
            {QStringLiteral("toggleAllMaskedFields"),
             [](EditWindowController& window) {
                 // Nothing may be selected, and a note or an image is left untouched; this matches
                 // isEntry in the menu rules.
                 if (window.selectedEntry() && window.selectedEntry()->type() == DMEntryTypeEntry)
                     window.entryViewController()->toggleAllMaskedFields();
                 // Runs even when nothing was toggled, so the toolbar items are brought up to date
                 // in either case.
                 window.validateVisibleToolbarItems();
             }},
            {QStringLiteral("presentAlertForHaltingError"),
             [](EditWindowController& window) { window.syncStatus().presentAlertForHaltingError(); }},
            {QStringLiteral("toggleRurureruCloudAutoSync"),
             [](EditWindowController&) {
                 // The configuration follows the setting, and the session pushes again once it is on.
                 UserDefaults::standardUserDefaults().setBool(
                     !RurureruSyncState::sharedState().syncConfiguration().isEnabled(),
                     QVBackgroundSyncShouldPushKey);
             }},
            {QStringLiteral("lockApplication"),
             [](EditWindowController& window) {
                 // Without a login delegate the command does nothing, yet perform still reports it
                 // as carried out.
                 if (window.loginDelegate())
                     window.loginDelegate()->lockApplication();
             }},
        };
        return table;
    }();
    // The reference stays valid until the program ends, so callers may keep iterators into the
    // table between calls.
    return handlers;
}

// Commands of the window whose feature comes later, with the name the alert gives them.
const QHash<QString, const char*>& laterCommands()
{
    // Empty at present, so contains depends on the handlers alone and the second lookup in perform
    // finds nothing. The values are plain pointers and must be string literals or live as long as
    // the table. They are translated only when used, so a text added here has to be marked with
    // QT_TRANSLATE_NOOP for lupdate to collect it.
    static const QHash<QString, const char*> commands{};
    return commands;
}

} // namespace

bool MainWindowCommandTable::contains(const QString& command)
{
    // True means that perform has an answer: either a handler to run or a name for the alert.
    return commandHandlers().contains(command) || laterCommands().contains(command);
}

QString MainWindowCommandTable::perform(EditWindowController& window, const QString& command)
{
    // Comparing iterators from two calls works only because commandHandlers returns the same hash
    // each time. The validation rules are not consulted here; a handler that is found runs at
    // once.
    if (const auto handler = commandHandlers().constFind(command); handler != commandHandlers().constEnd()) {
        (*handler)(window);
        // An empty string means that there is nothing to announce, not that the handler succeeded,
        // since handlers return nothing.
        return {};
    }
    // A command in both tables never gets this far, so giving it a handler is enough to stop the
    // alert.
    if (const auto later = laterCommands().constFind(command); later != laterCommands().constEnd())
        return QCoreApplication::translate("MainWindowCommandTable", *later);
    // An unknown command gives the same empty string as one that was carried out; a caller that
    // must tell them apart has to ask contains first.
    return {};
}

} // namespace rr
