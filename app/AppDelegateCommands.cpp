// The application's own commands (Quit, Lock), which every window reaches at the end of its
// responder chain.
#include "app/AppDelegate.h"

#include "app/QKDocument.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "mainwindow/EditWindowController.h"
#include "sync/QVSyncController.h"

namespace rr {

bool AppDelegate::respondsToCommand(const QString& command) const
{
    return command == QuitCommand || command == LockCommand;
}

void AppDelegate::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    if (command == QuitCommand)
        dismissLoginSheetAndQuit();
    else if (command == LockCommand)
        toggleApplicationLock();
}

bool AppDelegate::isValidActionDuringSync(const QString& command)
{
    // Of this delegate's commands, only Quit and Lock, and only while the session blocks
    // database work (a sync that waits for the lock to finish).
    if (command == QuitCommand || command == LockCommand)
        return QVSession::sharedSession().shouldBlockDatabaseOperations();
    return false;
}

ValidationState AppDelegate::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    const QString& command = item.command;
    const bool blocksDatabase = QVSession::sharedSession().shouldBlockDatabaseOperations();
    const bool syncing = QVSyncController::sharedController()->syncInProgress();
    proposed.enabled = false;
    if ((syncing || blocksDatabase) && !isValidActionDuringSync(command))
        return proposed;
    QKDocument* document = vaultDocument();
    if (EditWindowController* window = document ? document->editWindowController() : nullptr)
        if (window->applyingLargeChangeset() || window->blockingOperationInProgress())
            return proposed;
    if (command == QuitCommand)
        proposed.enabled = true;
    else if (command == LockCommand)
        proposed.enabled = !isLocked();
    return proposed;
}

} // namespace rr
