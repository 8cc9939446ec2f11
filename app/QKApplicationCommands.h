#pragma once

#include "platform/ui/ValidationState.h"

#include <QString>
#include <QStringList>

namespace rr {

// What the application's command rules look at, read in one go so that the rules below are
// plain functions a test can feed with any state.
struct QKApplicationCommandState {
    bool syncInProgress = false;
    bool sessionBlocksDatabaseOperations = false;
    bool applyingLargeChangeset = false;
    bool blockingOperation = false;
    bool locked = false;
    bool hasSyncKey = false;
};

namespace QKApplicationCommands {

// Whether the action may run while a sync runs or the session blocks database work.
bool isValidActionDuringSync(const QString& command, bool sessionBlocksDatabaseOperations);
// Menu items: enabled, and for the sync-key set-up item also hidden.
ValidationState validateMenuItem(const QString& command, const QKApplicationCommandState& state);
// Items validated through neither a menu nor the toolbar.
bool validateUserInterfaceItem(const QKApplicationCommandState& state);

} // namespace QKApplicationCommands

} // namespace rr
