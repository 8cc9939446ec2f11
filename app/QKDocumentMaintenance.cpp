// The vault document's maintenance commands: backups, compaction, the integrity check and the
// database information sheet.
#include "app/QKDocument.h"

#include "app/AppDelegate.h"
#include "app/GetInfoWindowController.h"
#include "app/QKIntegrityCheckWindow.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVDMIntegrityChecker.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace rr {

namespace {

const QString kQKIntegrityCheckHelpURLKey = QStringLiteral("QKIntegrityCheckHelpURLKey");

// Read anew at each call, so a changed preference counts from the next finished check on.
bool statisticsAllowed()
{
    return UserDefaults::standardUserDefaults().boolForKey(QKAnonymousStatisticsPreference);
}

} // namespace

// Commands

// Backups

BackupSheetController* QKDocument::backupSheetController()
{
    // Built on first use and then kept, with the document as parent and delegate; the delegate
    // role is what brings a revert back to backupSheetControllerDidRevertToBackup. The manager is
    // dereferenced here, so it must be set before the first call.
    if (!m_backupSheetController) {
        m_backupSheetController = new BackupSheetController(*m_veilDBManager, this);
        m_backupSheetController->setDelegate(this);
    }
    return m_backupSheetController;
}

void QKDocument::showBackups()
{
    // The scan comes before the buttons are set up, and both run on each call, so asking for
    // backups while the sheet is up refreshes it in place. The check after them keeps the same
    // sheet from being begun a second time.
    BackupSheetController* controller = backupSheetController();
    controller->scanBackupsDirectory();
    controller->setupButtons();
    if (SheetManager::shared().attachedSheet(windowForSheet()) == controller->sheet())
        return;
    SheetManager::shared().beginSheet(controller->sheet(), windowForSheet());
}

void QKDocument::backupSheetControllerDidRevertToBackup(BackupSheetController& controller)
{
    QVLog("User has reverted to backup, locking application");
    controller.dismiss();
    // An empty optional means there is nothing to restore: the sheet has been dismissed by then,
    // but no lock is requested.
    std::optional<BackupSheetController::PendingRestore> pending = controller.takePendingRestore();
    if (!pending)
        return;
    // The file is replaced once the lock has detached the sync session and closed the vault.
    VeilDBManager* manager = m_veilDBManager;
    // Holds the manager pointer and the moved-out restore, not the document, so the closure does
    // not depend on this object when the lock runs it. The manager must still exist at that point.
    auto restore = [manager, pending = std::move(*pending)] {
        BackupSheetController::restorePendingBackup(*manager, pending);
    };
    // With an app delegate the whole application is locked, otherwise just this document's
    // interface; the restore is the completion in both cases.
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->lockApplicationWithCompletion(std::move(restore));
    else
        lockInterfaceWithCompletion(std::move(restore));
}

// Compaction

QKCompactDatabaseWindowController* QKDocument::compactDatabaseWindowController()
{
    // What is stored here is a QKCompactDatabaseWindowController, which the static_cast in the
    // return relies on.
    if (!m_compactDatabaseWindowController) {
        auto* controller = new QKCompactDatabaseWindowController(*m_veilDBManager, this);
        controller->setDelegate(this);
        addWindowController(controller);
        m_compactDatabaseWindowController = controller;
    }
    return static_cast<QKCompactDatabaseWindowController*>(m_compactDatabaseWindowController.data());
}

void QKDocument::compactDatabase()
{
    QPointer<QKDocument> self(this);
    Dispatch::main([self] {
        if (!self)
            return;
        // The sheet is begun before the work starts, so it is already in place when
        // didCompleteCompactingWithResult delivers the outcome.
        QKCompactDatabaseWindowController* controller = self->compactDatabaseWindowController();
        SheetManager::shared().beginSheet(controller->sheet(), self->windowForSheet());
        controller->startCompacting();
    });
}

void QKDocument::didCompleteCompactingWithResult(const QVariantMap& result)
{
    QPointer<QKDocument> self(this);
    // The result is captured by value because the caller's reference may be gone when the main
    // queue gets here. The member is tested before the accessor is used, since the accessor would
    // build a new controller just to show an old result.
    Dispatch::main([self, result] {
        if (self && self->m_compactDatabaseWindowController)
            self->compactDatabaseWindowController()->showResult(result);
    });
}

void QKDocument::endSheetController(WindowController& controller)
{
    // The cast gives null for a missing window or one that is not a dialog, and then no sheet is
    // ended.
    if (auto* sheet = qobject_cast<QDialog*>(controller.window()))
        SheetManager::shared().endSheet(sheet, ModalResponse::OK);
}

// Integrity check

void QKDocument::integrityCheck()
{
    // The check passes through two delays, the session waiter and then the main queue. The
    // document can be closed during either, so it is held weakly and tested once the work really
    // begins.
    QPointer<QKDocument> self(this);
    QVSessionWaiter::waitWithWindow(windowForSheet(), L("Run Integrity Check"), [self] {
        Dispatch::main([self] {
            if (!self)
                return;
            QVStatisticsMessenger::postAction(QVStatisticsActionIntegrityCheck);
            // One checker serves all runs. The document owns it as parent and hears from it as
            // delegate: first integrityCheckDidStart, then status updates, then
            // integrityCheckerDidFinishFinding.
            if (!self->m_integrityChecker) {
                self->m_integrityChecker = new QVDMIntegrityChecker;
                self->m_integrityChecker->setParent(self);
                self->m_integrityChecker->setCipherManager(self->m_veilDBManager);
                self->m_integrityChecker->setDelegate(self);
            }
            // On the first run there is no window yet; integrityCheckDidStart builds it. Later
            // runs find the old one and show progress at once.
            if (self->m_integrityCheckWindow)
                self->m_integrityCheckWindow->setProgressRunning(true);
            self->m_integrityChecker->start();
        });
    });
}

void QKDocument::integrityCheckDidStart(QVDMIntegrityChecker& checker)
{
    (void)checker;
    // The buttons are connected only when the window is created. Connecting them on each run would
    // make one click call its handler several times.
    if (!m_integrityCheckWindow) {
        auto* window = new QKIntegrityCheckWindow;
        connect(window->dismissButton(), &QPushButton::clicked, this, &QKDocument::dismissIntegrityCheck);
        connect(window->helpButton(), &QPushButton::clicked, this, &QKDocument::showIntegrityCheckHelp);
        connect(window->viewLogButton(), &QPushButton::clicked, this,
                &QKDocument::integrityCheckViewLogButton);
        m_integrityCheckWindow = window;
    }
    QKIntegrityCheckWindow* window = m_integrityCheckWindow;
    // A repeated run may find the window still attached, or waiting behind another sheet;
    // beginning it again is right in neither case.
    if (SheetManager::shared().attachedSheet(windowForSheet()) != window &&
        !SheetManager::shared().isQueued(window))
        SheetManager::shared().beginSheet(window, windowForSheet());
    // Clears what the previous run left in the reused window. Dismiss stays disabled until
    // integrityCheckerDidFinishFinding enables it again.
    window->statusLabel()->setText(L("Starting Integrity Check..."));
    window->issuesTextView()->setPlainText(QString());
    window->setProgressRunning(true);
    window->dismissButton()->setEnabled(false);
}

void QKDocument::integrityCheckerUpdatedStatus(QVDMIntegrityChecker& checker, const QString& status)
{
    (void)checker;
    if (m_integrityCheckWindow)
        m_integrityCheckWindow->statusLabel()->setText(status);
}

void QKDocument::integrityCheckerDidFinishFinding(QVDMIntegrityChecker& checker,
                                                  const QList<QVDMIntegrityCheckResult>& results)
{
    (void)checker;
    QStringList issues;
    QVariantList failedResults;
    bool showLog = false;
    // Both lists grow together, one entry per failed check: three results with one passed give two
    // messages and two dictionaries. The log button depends on which check failed, not on how
    // many.
    for (const QVDMIntegrityCheckResult& result : results) {
        if (result.passed())
            continue;
        issues << result.message();
        failedResults << result.dictionary();
        if (result.name() == kQVDMIntegrityCheckIntegrityCheck)
            showLog = true;
    }
    if (QKIntegrityCheckWindow* window = m_integrityCheckWindow) {
        window->statusLabel()->setText(issues.isEmpty() ? L("Integrity Check is complete.")
                                                        : L("The following issues were identified:"));
        window->setProgressRunning(false);
        window->dismissButton()->setDefault(true);
        window->dismissButton()->setEnabled(true);
        window->issuesTextView()->setPlainText(issues.isEmpty() ? L("No problems were identified.")
                                                                : issues.join(QLatin1Char('\n')));
        window->viewLogButton()->setVisible(showLog);
    }
    // A check that finished after a lock has no data to reload.
    if (!issues.isEmpty() && !isApplicationLocked()) {
        // The handler is called directly instead of posting the notification, so this call refills
        // the AutoFill store, if there is one, without telling other observers.
        loadData();
        _databaseMutatedOutsideOfDataModelChanges(Notification(QKDatabaseMutatedOutsideOfModelNotification));
    }
    if (!statisticsAllowed())
        return;
    // Only names and counts of the failed checks, never their messages.
    if (issues.isEmpty())
        QVStatisticsMessenger::sharedMessenger()->postString(
            QVStatisticsMessenger::nameForStatisticsAction(QVStatisticsActionIntegrityCheckPassed), 3);
    else
        QVStatisticsMessenger::sharedMessenger()->postObject(
            {{QStringLiteral("action"),
              QVStatisticsMessenger::nameForStatisticsAction(QVStatisticsActionIntegrityCheckFoundIssues)},
             {QStringLiteral("issues"), failedResults}},
            3);
}

void QKDocument::dismissIntegrityCheck()
{
    if (m_integrityCheckWindow)
        SheetManager::shared().endSheet(m_integrityCheckWindow, ModalResponse::OK);
}

void QKDocument::showIntegrityCheckHelp()
{
    QVBundledURLHandler::sharedHandler().openURLForKey(kQKIntegrityCheckHelpURLKey);
}

void QKDocument::integrityCheckViewLogButton()
{
    // Serves as origin of the command and as parent of the alert, so the alert appears over the
    // check's window when there is one.
    QWidget* from = m_integrityCheckWindow ? static_cast<QWidget*>(m_integrityCheckWindow) : windowForSheet();
    if (CommandRouter::shared().perform(QStringLiteral("showSyncDebugLog"), this, from))
        return;
    auto* alert = new Alert(from);
    alert->setAlertStyle(Alert::Style::Informational);
    alert->setMessageText(L("The sync debug log is not available yet"));
    alert->setInformativeText(
        L("This version of Rurureru cannot show the log yet. Your vault was not changed."));
    alert->addButton(L("OK"));
    alert->beginSheetModalForWindow(from, {});
}

// Database information

GetInfoWindowController* QKDocument::getInfoWindowController() const
{
    return m_getInfoWindowController;
}

void QKDocument::getInfo()
{
    QPointer<QKDocument> self(this);
    QVSessionWaiter::waitWithWindow(windowForSheet(), L("Access Database Info"), [self] {
        Dispatch::main([self] {
            // The controller is not created on demand here: without one, the request ends quietly
            // after the wait.
            if (!self || !self->m_getInfoWindowController)
                return;
            QPointer<GetInfoWindowController> controller = self->m_getInfoWindowController.data();
            // Called to load the window before the statistics are updated; the returned pointer is
            // not needed.
            controller->window();
            // The sheet waits for the statistics, so it does not open with unfilled figures.
            // Document and controller are tested again afterwards, as either may have gone
            // meanwhile.
            controller->updateStatisticsWithCompletion([self, controller] {
                Dispatch::main([self, controller] {
                    if (!self || !controller)
                        return;
                    QDialog* sheet = controller->sheet();
                    if (SheetManager::shared().attachedSheet(self->windowForSheet()) != sheet &&
                        !SheetManager::shared().isQueued(sheet))
                        SheetManager::shared().beginSheet(sheet, self->windowForSheet());
                    // Runs even when the sheet was already attached or queued, after the first
                    // figures are in.
                    controller->startObservingChanges();
                });
            });
        });
    });
}

void QKDocument::dismissGetInfo()
{
    if (m_getInfoWindowController)
        m_getInfoWindowController->dismiss();
}

} // namespace rr
