/*
 * Decides from a command's name and a snapshot of the application's state whether the command may
 * run. A menu item first has to pass the gate for syncs and blocking work, then the rule for its
 * own name; a name without a rule is enabled exactly while the vault is unlocked. Nothing is kept
 * between calls.
 */
#include "app/QKApplicationCommands.h"

namespace rr::QKApplicationCommands {

namespace {

bool isOneOf(const QString& command, std::initializer_list<const char*> commands)
{
    for (const char* candidate : commands)
        if (command == QLatin1String(candidate))
            return true;
    return false;
}

} // namespace

bool isValidActionDuringSync(const QString& command, bool sessionBlocksDatabaseOperations)
{
    if (isOneOf(command, {"showRurureruDocumentation", "showGettingStarted", "joinMailingList",
                          "showHelpKeyboardShortcts", "showFetchlingSetup", "showReleaseNotesWindow",
                          "openCommunityForum", "emailSupport", "showAboutPanel", "showSyncDebugLog"}))
        return true;
    // Locking and quitting pass the gate when the session blocks database work, but not during a
    // sync that leaves the session free.
    if (isOneOf(command, {"toggleApplicationLock", "dismissLoginSheetAndQuit"}))
        return sessionBlocksDatabaseOperations;
    return false;
}

ValidationState validateMenuItem(const QString& command, const QKApplicationCommandState& state)
{
    ValidationState answer;
    const bool validDuringSync = isValidActionDuringSync(command, state.sessionBlocksDatabaseOperations);
    // A large changeset or a blocking operation disables even the help commands: showAboutPanel
    // stays enabled during a sync, but not while blockingOperation is set.
    if ((state.syncInProgress && !validDuringSync) ||
        (!state.syncInProgress && state.sessionBlocksDatabaseOperations && !validDuringSync) ||
        state.applyingLargeChangeset || state.blockingOperation) {
        answer.enabled = false;
        return answer;
    }
    if (isOneOf(command,
                {"checkForUpdates", "dismissLoginSheetAndQuit", "showMainWindow", "showRurureruDocumentation",
                 "showGettingStarted", "showHelp", "showHelpKeyboardShortcts", "joinMailingList",
                 "showAboutPanel", "openCommunityForum", "emailSupport"})) {
        answer.enabled = true;
    } else if (isOneOf(command, {"addNewDevice", "backupSyncKey", "showSyncInfo", "deleteSyncKey"})) {
        answer.enabled = state.hasSyncKey && !state.locked;
    } else if (command == QLatin1String("setupSyncKey")) {
        // While unlocked, this item and the four above exclude each other: without a key only
        // set-up is enabled, with a key only those four.
        answer.enabled = !state.hasSyncKey && !state.locked;
        answer.hidden = state.hasSyncKey || state.locked;
    } else {
        answer.enabled = !state.locked;
    }
    return answer;
}

bool validateUserInterfaceItem(const QKApplicationCommandState& state)
{
    return !state.locked && !state.applyingLargeChangeset;
}

} // namespace rr::QKApplicationCommands
