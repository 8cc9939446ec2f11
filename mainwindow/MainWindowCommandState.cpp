/*
 * Decides for each main window command whether it is enabled, hidden, checked or renamed, working
 * only from a MainWindowCommandState snapshot. Menu items, toolbar items and the remaining items
 * enter through separate functions that share small predicates such as windowBusy and isEntry.
 * Each function returns at the first rule that applies, so the order of the checks is part of the
 * result. A command that no rule names ends up enabled once the general checks pass, except in
 * validatePasteboardToolbarItem, which refuses it.
 */
#include "mainwindow/MainWindowCommandState.h"

#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/foundation/Localization.h"

#include <QSet>
#include <algorithm>

namespace rr {

namespace {

constexpr int kFirstCategoryRow = 5;

bool oneOf(const QString& command, std::initializer_list<const char*> commands)
{
    // Whole names are compared, case included, so a misspelt name in a rule fails silently and the
    // command falls through to the next one.
    return std::any_of(commands.begin(), commands.end(),
                       [&](const char* name) { return command == QLatin1String(name); });
}

// Editing is always allowed in this build; kept as a name so the rules read as written.
constexpr bool canEdit = true;

bool windowBusy(const MainWindowCommandState& state)
{
    // A running sync does not count as busy: validateMenuItem tests it separately, because some
    // commands stay allowed then.
    return state.applyingLargeChangeset || state.blockingOperation;
}

bool isEntry(const MainWindowCommandState& state)
{
    // An empty optional never equals 0, so having no record shown also answers false.
    return state.selectedEntryKind == 0;
}

bool editorAllows(const MainWindowCommandState& state, const QString& command)
{
    // Only the enabled flag of the editor's answer is used; a title or hidden flag it sets is
    // dropped here.
    return !state.entryEditorValidates || state.entryEditorValidates(command).enabled;
}

// Deleting a category needs a selection made only of category rows.
bool onlyCategoriesSelected(const MainWindowCommandState& state)
{
    // none_of is true for an empty list, so an empty selection has to be refused first. Rows 5 and
    // 7 together pass, rows 3 and 7 do not.
    if (state.selectedSourceRows.isEmpty())
        return false;
    return std::none_of(state.selectedSourceRows.begin(), state.selectedSourceRows.end(),
                        [](int row) { return row < kFirstCategoryRow; });
}

MenuItemValidation enabled(bool isEnabled)
{
    MenuItemValidation result;
    result.state.enabled = isEnabled;
    return result;
}

MenuItemValidation hiddenAndDisabled()
{
    MenuItemValidation result;
    result.state.enabled = false;
    result.state.hidden = true;
    return result;
}

MenuItemValidation validateQuickLook(const MainWindowCommandState& state)
{
    const auto& field = state.quickLookField;
    // The test for a value comes before the dereference and must stay there. A note is refused by
    // its kind, 1, while an image, 2, is refused only through its field.
    if (!state.selectedEntryKind || *state.selectedEntryKind == 1 || !field || field->isNote ||
        field->valueIsEmpty)
        return hiddenAndDisabled();
    MenuItemValidation result = enabled(true);
    result.state.title = L("Magnify %1").arg(field->labelName);
    return result;
}

MenuItemValidation validateFavoriteToggle(const MainWindowCommandState& state)
{
    if (!state.hasSelectedEntryRow && !state.hasClickedEntryRow)
        return enabled(false);
    // With three target rows, 0 favourites give Off, 3 give On, and 1 or 2 give Mixed. Testing for
    // 0 first matters for an empty list, where 0 also equals the size and would otherwise read as
    // On.
    const auto favorites = std::count(state.targetRowsFavorite.begin(), state.targetRowsFavorite.end(), true);
    MenuItemValidation result = enabled(canEdit);
    if (favorites == 0)
        result.state.check = ValidationState::Check::Off;
    else if (favorites == state.targetRowsFavorite.size())
        result.state.check = ValidationState::Check::On;
    else
        result.state.check = ValidationState::Check::Mixed;
    return result;
}

MenuItemValidation validateCloudCommand(const QString& command, const MainWindowCommandState& state)
{
    if (command == QLatin1String("presentAlertForHaltingError")) {
        if (state.syncServiceType != 0 || !state.hasHaltingError)
            return hiddenAndDisabled();
        MenuItemValidation result = enabled(true);
        result.imageName = QStringLiteral("lcloud.status.error.red");
        return result;
    }
    if (state.syncServiceType != 0)
        return hiddenAndDisabled();
    MenuItemValidation result = enabled(true);
    // Title and image describe what choosing the item leads to, not the present state: with
    // automatic sync on, the item reads Turn Off and carries the offline image.
    result.state.title = state.autoSyncEnabled ? L("Turn Off Automatic Sync") : L("Turn On Automatic Sync");
    result.imageName = state.autoSyncEnabled ? QStringLiteral("lcloud.status.offline")
                                             : QStringLiteral("lcloud.status.okay");
    return result;
}

// The rows of the table that hold whether or not the main window is in front.
std::optional<MenuItemValidation> validateWindowIndependentCommand(const QString& command,
                                                                   const MainWindowCommandState& state)
{
    if (oneOf(command, {"showExport", "showExportHelp", "showHelp", "showExportFavorites", "showExportImages",
                        "showExportFavoritesImages", "changeExportFormat"}))
        return enabled(true);
    // These two depend on the selected rows, so they want the main window in front after all.
    // Without this rule they would reach the closing enabled(true) of validateRecordCommand and be
    // offered with nothing selected.
    if (oneOf(command, {"showExportSelectedEntries", "showExportSelectedEntriesImages"}))
        return enabled(state.hasSelectedEntryRow && state.mainWindowFrontmost);
    if (oneOf(command, {"showCSVImportChooser", "showRurureruImportChooser", "showLastPassChooser",
                        "show1PasswordCSVChooser", "show1PasswordPUXChooser", "showKeeperChooser",
                        "showKeepassChooser", "showEnpassChooser", "showRoboformChooser",
                        "showMsecureChooser", "showBitwardenChooser", "showDashlaneImportChooser",
                        "showPasswordBossImportChooser", "showImportHelp"}))
        return enabled(canEdit);
    if (oneOf(command, {"presentAlertForHaltingError", "toggleRurureruCloudAutoSync"}))
        return validateCloudCommand(command, state);
    // No value means that no rule here knows the command, which differs from a disabled answer:
    // validateMenuItem goes on to its later checks.
    return std::nullopt;
}

MenuItemValidation validateRecordCommand(const QString& command, const MainWindowCommandState& state)
{
    if (command == QLatin1String("showQuickLook"))
        return validateQuickLook(state);
    if (oneOf(command, {"toggleMasking", "launchField", "toggleAllMaskedFields"})) {
        // The editor names the field and hides what does not apply to it.
        MenuItemValidation result;
        if (state.entryEditorValidates && isEntry(state))
            result.state = state.entryEditorValidates(command);
        // For a note or an image the editor was not asked, so this line is what turns the item
        // off, whatever the default state holds.
        result.state.enabled = result.state.enabled && isEntry(state);
        return result;
    }
    if (command == QLatin1String("showEntryInfoWindow"))
        return enabled(state.selectedEntryKind.has_value());
    // Only a shown note has a text to find in.
    if (command == QLatin1String("activateSearchInNoteField"))
        return enabled(state.selectedEntryKind == DMEntryTypeNote);
    if (oneOf(command, {"addEntry", "addNote", "addCategory"}))
        return enabled(canEdit);
    if (command == QLatin1String("removeCategory"))
        return enabled(onlyCategoriesSelected(state) && canEdit);
    if (command == QLatin1String("editCategory"))
        return enabled(state.categorySelected() && canEdit);
    // A right-clicked row is enough for the menu, whereas the toolbar's editEntry rule insists on
    // a selected one.
    if (command == QLatin1String("editEntry"))
        return enabled((state.hasSelectedEntryRow || state.hasClickedEntryRow) && canEdit);
    if (oneOf(command, {"addFieldOrAttachment", "removeFieldOrAttachments"})) {
        const bool adds = command == QLatin1String("addFieldOrAttachment");
        // Adding needs no target. Removing needs one only on the Attachments tab; for fields this
        // stays true and the decision is left to editorAllows.
        const bool hasTargets = adds || !state.attachmentsTabSelected || state.attachmentsHaveTargets;
        MenuItemValidation result =
            enabled(editorAllows(state, command) && (!isEntry(state) || canEdit) && hasTargets);
        if (state.attachmentsTabSelected)
            result.state.title = adds ? L("Add Attachment") : L("Remove Attachment");
        else
            result.state.title = adds ? L("Add Field") : L("Remove Field");
        return result;
    }
    if (command == QLatin1String("toggleFavoriteStatus"))
        return validateFavoriteToggle(state);
    // With fewer than two categories there is nowhere to move an entry. The favourite list serves
    // only as a count of the target rows here; its flags play no part.
    if (command == QLatin1String("moveEntries"))
        return enabled(state.categoryCount >= 2 && !state.targetRowsFavorite.isEmpty() && canEdit);
    // Commands without a rule, such as showFavoritesView, end here enabled, so a new command with
    // a condition needs its own line above.
    return enabled(true);
}

} // namespace

bool MainWindowCommandState::categorySelected() const
{
    // With nothing selected sourceRow() is -1, which is below 5 and needs no check of its own.
    // Only the first selected row counts: rows 6 and 2 in that order pass here, though
    // onlyCategoriesSelected refuses them.
    return sourceRow() >= kFirstCategoryRow;
}

namespace MainWindowCommands {

bool validateToolbarItem(const QString& command, const MainWindowCommandState& state)
{
    if (state.setupMode || windowBusy(state))
        return false;
    if (state.locked)
        return false;
    if (command == QLatin1String("lockApplication"))
        return true;
    // Either list can supply the target; the delete handler in the command table then chooses
    // between the entry and the category.
    if (command == QLatin1String("delete"))
        return state.hasSelectedEntryRow || state.categorySelected();
    if (command == QLatin1String("editEntry"))
        return state.hasSelectedEntryRow;
    return true;
}

bool validatePasteboardToolbarItem(const QString& command, const MainWindowCommandState& state)
{
    using FirstResponder = MainWindowCommandState::FirstResponder;
    if (state.locked || state.setupMode || windowBusy(state))
        return false;
    if (command == QLatin1String("copy")) {
        // The focused attachments view decides alone, even when fields are selected as well.
        if (state.firstResponder == FirstResponder::AttachmentsView)
            return state.attachmentsAllowCopy;
        if (state.fieldsSelected)
            return true;
        // With the fields table focused but no field selected, the answer stops here; falling
        // through would offer to copy the whole entry or category instead.
        if (state.firstResponder == FirstResponder::FieldsTable)
            return false;
        return state.hasSelectedEntryRow || state.categorySelected();
    }
    if (command == QLatin1String("paste")) {
        if (state.firstResponder == FirstResponder::AttachmentsView)
            return state.attachmentsAllowPaste;
        // Blocked database operations hold back only the pasting of records; attachments have
        // already been answered above.
        if (state.sessionBlocksDatabaseOperations)
            return false;
        return state.recordPasteboardReadable;
    }
    return false;
}

bool validateSyncToolbarItem(const MainWindowCommandState& state)
{
    if (state.locked || state.setupMode || state.applyingLargeChangeset)
        return false;
    // No manual sync for the cloud (it syncs by itself), the phone (it starts syncs) or no service.
    if (state.syncServiceType == -1 || state.syncServiceType == 0 || state.syncServiceType == 1)
        return false;
    // startSync has no rule of its own there, so this adds the general checks, among them the
    // blocking operation that is not tested above.
    return validateToolbarItem(QStringLiteral("startSync"), state);
}

QString syncToolbarItemToolTip(bool enabled, int syncServiceType)
{
    if (enabled)
        return L("Start sync");
    // Once disabled, the text depends on the service type alone: 0 and 1 have their own
    // explanation, and any other value, -1 included, gets the last one.
    if (syncServiceType == 0)
        return L("Rurureru Cloud Sync is enabled, no need to trigger sync manually");
    if (syncServiceType == 1)
        return L(
            "Start sync command is disabled for Desktop WiFi, initiate sync from Rurureru on your mobile "
            "device or switch your sync method in Preferences");
    return L("Sync is currently disabled, open Preferences to enable");
}

bool validateEntryToolbarItem(const MainWindowCommandState& state, bool activeOnEditOnly,
                              bool activeOnViewOnly)
{
    if (!isEntry(state) || state.applyingLargeChangeset)
        return false;
    // When both flags are set, edit-only wins; when neither is, the item is active in both modes.
    if (activeOnEditOnly)
        return state.isEditing;
    if (activeOnViewOnly)
        return !state.isEditing;
    return true;
}

MenuItemValidation validateMenuItem(const QString& command, const MainWindowCommandState& state)
{
    // Answered before every other check, so the toolbar can be shown or hidden even while the
    // window is locked, busy or syncing.
    if (command == QLatin1String("toggleToolbarShown")) {
        MenuItemValidation result = enabled(true);
        result.state.title = state.toolbarVisible ? L("Hide Toolbar") : L("Show Toolbar");
        return result;
    }
    if (windowBusy(state))
        return enabled(false);
    // During a sync a command needs the explicit consent of validDuringSync; when that function is
    // not set, all commands that get this far are refused.
    if ((state.syncInProgress || state.sessionBlocksDatabaseOperations) &&
        !(state.validDuringSync && state.validDuringSync(command)))
        return enabled(false);
    if (command == QLatin1String("addImage"))
        return hiddenAndDisabled();
    if (state.locked)
        return enabled(false);
    // Has to come before the frontmost check, or import and export would be disabled whenever
    // another window is in front.
    if (std::optional<MenuItemValidation> result = validateWindowIndependentCommand(command, state))
        return *result;
    if (!state.mainWindowFrontmost)
        return enabled(false);
    return validateRecordCommand(command, state);
}

bool validateUserInterfaceItem(const QString& command, const MainWindowCommandState& state)
{
    if (windowBusy(state))
        return false;
    if (oneOf(command, {"addEntry", "addNote"}))
        return canEdit;
    if (command == QLatin1String("removeCategory"))
        return onlyCategoriesSelected(state) && canEdit;
    // Right-clicked rows do not count here, unlike in the menu rule for editEntry.
    if (oneOf(command, {"removeEntry", "editEntry"}))
        return state.hasSelectedEntryRow && canEdit;
    if (command == QLatin1String("editCategory"))
        return state.categorySelected() && canEdit;
    if (command == QLatin1String("addFieldOrAttachment"))
        return isEntry(state) && canEdit;
    if (oneOf(command, {"getInfo", "editTypes"}))
        return !state.locked;
    if (command == QLatin1String("showBackups"))
        return false;
    if (command == QLatin1String("toggleAllMaskedFields"))
        return isEntry(state);
    return true;
}

} // namespace MainWindowCommands

} // namespace rr
