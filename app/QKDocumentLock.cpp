#include "app/QKDocument.h"

#include "app/AppDelegate.h"
#include "app/QKTypesSheetController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/MainWindowImportExport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/RecordPasteboard.h"
#include "platform/ui/SheetManager.h"
#include "platform/ui/WindowController.h"

#include <algorithm>

namespace rr {

namespace {

// Short slices, so that the bound follows the injectable clock rather than the wall clock.
constexpr int kWaitSliceMs = 50;

bool waitForSessionEnd(Semaphore& semaphore)
{
    const qint64 deadline = Clock::current().monotonicMs() + QKDocument::kSessionEndWaitMs;
    for (;;) {
        const qint64 left = deadline - Clock::current().monotonicMs();
        if (left <= 0)
            return false;
        if (semaphore.wait(int(std::min<qint64>(left, kWaitSliceMs))))
            return true;
    }
}

// Runs on a global queue and needs no document: the database is closed even when the document
// went away meanwhile.
void detachSessionAndCloseDatabase(std::function<void()> completion)
{
    QVSession& session = QVSession::sharedSession();
    const bool obtained = QKDocument::_waitForSessionEndOrCancel(
        Error(QVSessionClientErrorDomain, 0, L("Sync canceled from lock"),
              L("Rurureru locked while the previous sync was in progress")));
    // The session lets go of the database (after any cancelled end has returned) before it closes.
    session.deleteAndQueueSessionAndDetach(true, [&session, obtained, completion = std::move(completion)] {
        VeilDBManager& manager = VeilDBManager::sharedManager();
        manager.closeAnnouncedDatabase();
        manager.setCachedPassword(std::nullopt);
        RecordPasteboard::named(EditWindowController::RecordPasteboardName).clear();
        if (obtained)
            session.endSessionSemaphore().signal();
        Dispatch::main([] {
            if (AppDelegate* delegate = AppDelegate::shared())
                delegate->_replyToApplicationShouldTerminate();
        });
        if (completion)
            completion();
    });
}

} // namespace

bool QKDocument::_waitForSessionEndOrCancel(const Error& timeoutError)
{
    QVSession& session = QVSession::sharedSession();
    if (waitForSessionEnd(session.endSessionSemaphore()))
        return true;
    session.setLastError(timeoutError);
    session.invalidateAndCancelPendingTasks();
    return false;
}

void QKDocument::lockInterfaceWithCompletion(std::function<void()> completion)
{
    stopEndSessionPolling();
    _stopSyncServiceAndCloseOpenWindows();
    QPointer<QKDocument> self(this);
    auto detach = [self, completion = std::move(completion)]() mutable {
        if (self) {
            self->_deleteAndQueueSessionDetachWithCompletion(std::move(completion));
            return;
        }
        VeilDBManager::sharedManager().announceClose();
        Dispatch::global(Priority::High, [completion] { detachSessionAndCloseDatabase(completion); });
    };
    EditWindowController* window = editWindowController();
    if (window && window->isEditing())
        window->endEditingWithCompletion(std::move(detach));
    else
        detach();
}

void QKDocument::stopEndSessionPolling()
{
    if (m_pollingEndSessionTimer && m_pollingEndSessionTimer->isActive())
        m_pollingEndSessionTimer->stop();
}

void QKDocument::_stopSyncServiceAndCloseOpenWindows()
{
    if (m_syncController) {
        if (m_syncController->serverEnabled())
            m_syncController->stopSyncService();
        m_syncController->stopObservingNotifications();
    }
    QPointer<QKDocument> self(this);
    Dispatch::main([self] {
        if (self)
            self->_closeOpenWindows();
    });
}

void QKDocument::_closeAndDrop(QPointer<WindowController>& controller)
{
    if (!controller)
        return;
    controller->close();
    if (controller->parent() == this)
        controller->deleteLater();
    controller = nullptr;
}

void QKDocument::_closeOpenWindows()
{
    // Kept with its settings; only its window goes.
    if (m_passwordGeneratorController)
        m_passwordGeneratorController->close();
    _closeAndDrop(m_lookbackWindowController);
    _closeAndDrop(m_releaseNotesWindowController);
    // On the labels sheet: it goes before the labels sheet does.
    _closeAndDrop(m_mergeLabelsWindowController);
    _closeAndDrop(m_compactDatabaseWindowController);
    _closeAndDrop(m_onBoardThisDeviceWC);
    _closeAndDrop(m_syncKeyFileWC);
    _closeAndDrop(m_syncInfoWC);
    _closeAndDrop(m_syncDebugLogWC);
    // Kept: the next Preferences command shows the same window.
    if (m_preferenceController)
        m_preferenceController->close();
    _closeAndDrop(m_onBoardWindowController);
    _closeAndDrop(m_backupSyncKeyWC);
    if (m_hotKeyPanelController)
        m_hotKeyPanelController->close();
    // Kept with the document: the next Edit Labels shows the same sheet.
    if (m_typesSheetController && m_typesSheetController->isWindowLoaded() &&
        SheetManager::shared().sheetParent(m_typesSheetController->sheet()))
        dismissTypesSheet();
    QVSessionWaiter::closeWaitingSheetAndClearFinishEndingSessionBlock();
}

void QKDocument::_deleteAndQueueSessionDetachWithCompletion(std::function<void()> completion)
{
    // Announced before the login view shows: an unlock from it waits for this close.
    VeilDBManager::sharedManager().announceClose();
    std::function<void()> waitForOperations;
    if (EditWindowController* window = editWindowController()) {
        window->lockWindow();
        waitForOperations = MainWindowImportExport::waitForOperationsOf(*window);
    }
    _drainData();
    // A running import or export holds the vault on its worker: it finishes (an import commits or
    // rolls back whole) before the vault closes. Nothing new starts once the login view shows.
    Dispatch::global(Priority::High,
                     [waitForOperations = std::move(waitForOperations), completion = std::move(completion)] {
                         if (waitForOperations)
                             waitForOperations();
                         detachSessionAndCloseDatabase(completion);
                     });
}

void QKDocument::_drainData()
{
    setTypes({});
    m_categories.clear();
}

void QKDocument::lockAndClose()
{
    NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    QPointer<QKDocument> self(this);
    auto closeDocument = [self] {
        Dispatch::main([self] {
            if (self)
                self->close();
        });
    };
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->lockApplicationWithCompletion(closeDocument);
    else
        lockInterfaceWithCompletion(closeDocument);
}

} // namespace rr
