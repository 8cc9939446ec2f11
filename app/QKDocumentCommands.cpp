/*
 * Runs the document's menu commands by name and decides which are enabled. performCommand looks
 * the name up in a table of member functions, except for the sync operation choice, which also
 * needs the sender's tag; validateItem answers for the same names from the lock, editing and sync
 * state. The second half joins the password reset sheet and the generator panel: each controller
 * is made on first use and calls back into this document. During a reset the sync session is
 * detached before the password changes and started again afterwards.
 */
#include "app/QKDocument.h"

#include "app/AppDelegate.h"
#include "editing/QVPasswordGeneratorPanelController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Semaphore.h"
#include "platform/ui/SheetManager.h"

#include <QAction>
#include <QApplication>
#include <memory>

namespace rr {

namespace {

using Command = void (QKDocument::*)();

const QHash<QString, Command>& documentCommands()
{
    // Built once, on the first call, and shared by respondsToCommand and performCommand, so a
    // command added here is both announced and runnable. Each entry must take no arguments.
    static const QHash<QString, Command> commands{
        {QStringLiteral("changePassword"), &QKDocument::changePassword},
        {QStringLiteral("showPasswordGenerator"), &QKDocument::showPasswordGenerator},
        {QStringLiteral("showPreferencePanel"), &QKDocument::showPreferencePanel},
        {QStringLiteral("showBackups"), &QKDocument::showBackups},
        {QStringLiteral("compactDatabase"), &QKDocument::compactDatabase},
        {QStringLiteral("integrityCheck"), &QKDocument::integrityCheck},
        {QStringLiteral("getInfo"), &QKDocument::getInfo},
        {QStringLiteral("dismissIntegrityCheck"), &QKDocument::dismissIntegrityCheck},
        {QStringLiteral("showIntegrityCheckHelp"), &QKDocument::showIntegrityCheckHelp},
        {QStringLiteral("integrityCheckViewLogButton"), &QKDocument::integrityCheckViewLogButton},
        {QStringLiteral("dismissGetInfo"), &QKDocument::dismissGetInfo},
        {QStringLiteral("showReleaseNotesWindow"), &QKDocument::showReleaseNotesWindow},
        {QStringLiteral("editTypes"), &QKDocument::editTypes},
        {QStringLiteral("showLookbackWindow"), &QKDocument::showLookbackWindow},
        {QStringLiteral("showFetchlingSetup"), &QKDocument::showFetchlingSetup},
        {QStringLiteral("startSync"), &QKDocument::startSync},
        {QStringLiteral("cancelSync"), &QKDocument::cancelSync},
        {QStringLiteral("showSyncInfo"), &QKDocument::showSyncInfo},
        {QStringLiteral("showSyncDebugLog"), &QKDocument::showSyncDebugLog},
        {QStringLiteral("showSyncPreferences"), &QKDocument::showSyncPreferences},
        {QStringLiteral("setupSyncKey"), &QKDocument::setupSyncKey},
        {QStringLiteral("addNewDevice"), &QKDocument::addNewDevice},
        {QStringLiteral("backupSyncKey"), &QKDocument::backupSyncKey},
        {QStringLiteral("deleteSyncKey"), &QKDocument::deleteSyncKey},
        {QStringLiteral("unlinkCloudService"), &QKDocument::unlinkCloudService},
    };
    return commands;
}

// Kept out of the table because its handler takes an int, which the table's function type can't
// hold.
const QString kSelectSyncOperation = QStringLiteral("selectSyncOperation");

// The operation submenu's items carry their tag (20 to 23) as the action's data.
int syncOperationTag(const QObject* sender)
{
    const auto* action = qobject_cast<const QAction*>(sender);
    // An action carrying 21 gives 21; a null sender, a sender that is no QAction or data that is
    // no number gives 0.
    return action ? action->data().toInt() : 0;
}

} // namespace

bool QKDocument::respondsToCommand(const QString& command) const
{
    return documentCommands().contains(command) || command == kSelectSyncOperation;
}

// An unknown name is ignored without a message. The sender matters only to the sync operation
// choice and may be null.
void QKDocument::performCommand(const QString& command, QObject* sender)
{
    if (command == kSelectSyncOperation) {
        selectSyncOperation(syncOperationTag(sender));
        return;
    }
    if (const auto found = documentCommands().constFind(command); found != documentCommands().constEnd())
        (this->*(*found))();
}

ValidationState QKDocument::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    // These two windows open whatever the state, even with the vault locked or a sync running, so
    // they are answered before any state is read.
    if (item.command == QLatin1String("showReleaseNotesWindow") ||
        item.command == QLatin1String("showFetchlingSetup")) {
        proposed.enabled = true;
        return proposed;
    }
    const AppDelegate* delegate = AppDelegate::shared();
    const EditWindowController* window = editWindowController();
    const bool busy = window && (window->applyingLargeChangeset() || window->blockingOperationInProgress());
    const bool syncing = syncInProgress() || QVSession::sharedSession().shouldBlockDatabaseOperations();
    // Sync commands follow their own rules and must leave here, since the general test below turns
    // everything off while a sync runs.
    if (isSyncCommand(item.command))
        return validateSyncItem(item, proposed);
    // Every condition must hold: an unlocked vault with a large changeset being applied still
    // disables the item. Without an application delegate its part of the test counts as passed.
    proposed.enabled = (!delegate || delegate->validateCommand(item.command, item.kind).enabled) &&
                       !isApplicationLocked() && m_veilDBManager->isDatabaseUnlocked() && !busy && !syncing;
    return proposed;
}

bool QKDocument::isValidActionDuringSync(const QString& command) const
{
    // Without a delegate the answer is no, the cautious choice, unlike in validateItem.
    const AppDelegate* delegate = AppDelegate::shared();
    return delegate && delegate->isValidActionDuringSync(command);
}

QKPasswordResetController* QKDocument::passwordResetController()
{
    if (!m_passwordResetController) {
        m_passwordResetController = new QKPasswordResetController(this);
        m_passwordResetController->setDelegate(this);
    }
    return m_passwordResetController;
}

void QKDocument::changePassword()
{
    QKPasswordResetController* controller = passwordResetController();
    // A second call while the sheet is up or the rekey is running must not reach resetFields,
    // which would clear what is being typed or used.
    if (SheetManager::shared().sheetParent(controller->sheet()) || controller->isRekeyUnderway())
        return;
    // The controller outlives a single use, so the manager is handed over and the fields are
    // emptied before each showing.
    controller->setVeilDBManager(m_veilDBManager);
    controller->resetFields();
    SheetManager::shared().beginSheet(controller->sheet(), windowForSheet());
}

void QKDocument::passwordResetControllerWillBeginReset(QKPasswordResetController& controller)
{
    (void)controller;
    // Uses the same database manager that changePassword gave the controller.
    _insertStagedAutoFillWebsitesUsingDM(*m_veilDBManager);
}

void QKDocument::passwordResetControllerWillResetPassword(QKPasswordResetController& controller)
{
    (void)controller;
    // The engine must have let go of the database before the file under it is replaced. An end
    // of the session that began after the waiting sheet gets the lock's bound, so that the sheet
    // never spins without end.
    QVSession& session = QVSession::sharedSession();
    // True means this call took the end-of-session semaphore and owes it a signal; false means the
    // wait ran out and the pending sync tasks were cancelled.
    const bool obtained = _waitForSessionEndOrCancel(
        Error(QVSessionClientErrorDomain, 0, L("Sync canceled for the password change"),
              L("The master password was changed while the previous sync was in progress")));
    // Shared ownership keeps the semaphore alive until both the waiting code here and the callback
    // that signals it have finished with it.
    auto detached = std::make_shared<Semaphore>(0);
    session.deleteAndQueueSessionAndDetach(true, [detached] { detached->signal(); });
    detached->wait();
    // Given back only if it was taken; a signal after a timeout would add a count that nobody took
    // and let a later wait through too early.
    if (obtained)
        session.endSessionSemaphore().signal();
}

void QKDocument::passwordResetControllerDidResetPassword(QKPasswordResetController& controller)
{
    (void)controller;
    // Counterpart of the detach made before the reset: without it no session would run after the
    // password change.
    QVSession::sharedSession().startSession();
}

QVPasswordGeneratorPanelController* QKDocument::passwordGeneratorController()
{
    if (!m_passwordGeneratorController) {
        m_passwordGeneratorController =
            new QVPasswordGeneratorPanelController(QStringLiteral("QVPasswordGeneratorPanel"), this);
        addWindowController(m_passwordGeneratorController);
    }
    return m_passwordGeneratorController;
}

bool QKDocument::isChoosingPassword() const
{
    // Reads the member, not passwordResetController(), so that merely asking doesn't create the
    // controller.
    if (m_passwordResetController && m_passwordResetController->sheet()->isVisible())
        return true;
    const EditWindowController* window = editWindowController();
    return window && window->isEditing();
}

void QKDocument::showPasswordGenerator()
{
    QVPasswordGeneratorPanelController* panel = passwordGeneratorController();
    panel->setDelegate(this);
    // Set anew at each showing, because the panel is kept between uses and its choose button
    // depends on whether a password is wanted now.
    panel->setEnableChooseSuggestion(isChoosingPassword());
    EditWindowController* main = editWindowController();
    panel->showWindowOn(main && main->isWindowLoaded() ? main->window() : QApplication::activeWindow());
    panel->updateInterface();
}

void QKDocument::passwordGeneratorPanelDidChoose(const QString& password)
{
    if (password.isEmpty())
        return;
    // The state is tested again because it may have changed since the panel opened. The reset
    // sheet comes before the edit window; if neither wants a password, the choice is dropped and
    // the panel still closes.
    if (m_passwordResetController && m_passwordResetController->sheet()->isVisible())
        m_passwordResetController->acceptSuggestion(password);
    else if (EditWindowController* window = editWindowController(); window && window->isEditing())
        window->acceptPasswordSuggestion(password);
    if (m_passwordGeneratorController)
        m_passwordGeneratorController->close();
}

} // namespace rr
