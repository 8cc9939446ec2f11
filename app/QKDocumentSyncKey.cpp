// The sync-key windows of the vault document: set-up on this device, adding a device, deletion.
#include "app/QKDocument.h"

#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "sync/QKSyncKeyPageFactory.h"
#include "sync/QKSyncKeyQRPages.h"
#include "uikit/HelpLinkAlerts.h"

namespace rr {

namespace {

// Deletion is counted in steps. A question that is cancelled leaves 113 alone, Learn More gives
// 113 then 117, and a completed deletion gives 113 then 114. A deletion that fails also leaves 113
// alone, since 114 is posted only after the store has reported success.
constexpr int kDeleteAskedStatisticsAction = 113;
constexpr int kDeletedStatisticsAction = 114;
constexpr int kDeleteLearnMoreStatisticsAction = 117;

// Posts nothing when there is no shared messenger, so callers need no check of their own.
void postStatistic(int action)
{
    if (auto messenger = QVStatisticsMessenger::sharedMessenger())
        messenger->postString(QVStatisticsMessenger::nameForStatisticsAction(action), 3);
}

} // namespace

// Kept above the main window: the main window comes forward for its own notices.
void QKDocument::showOverMainWindow(WindowController& controller)
{
    // The document may have no main window at this point; the controller's window is then shown on
    // its own instead of not at all.
    EditWindowController* main = editWindowController();
    if (main && main->window())
        controller.showWindowOn(main->window());
    else
        controller.showWindow();
}

// Built on the first call and then shared by the set-up, file import, add-device and backup
// windows of this document. The context holds only a plain pointer to the store, which the
// document owns through m_syncKeyStore, so a copy of the context must not be used for store work
// once the document is gone.
QKSyncKeySetupContextPtr QKDocument::syncKeySetupContext()
{
    if (!m_syncKeySetupContext) {
        // The store comes first because the context borrows its address.
        m_syncKeyStore = std::make_unique<QKVaultSyncKeyStore>(*m_veilDBManager);
        auto context = std::make_shared<QKSyncKeySetupContext>();
        context->store = m_syncKeyStore.get();
        m_syncKeySetupContext = context;
    }
    return m_syncKeySetupContext;
}

// Makes the controller when the field is empty and returns the same one afterwards. The field is a
// QPointer, so it reads as null once the controller has been deleted, and the next call makes a
// new one. The cast holds because this method puts no other type into the field.
QKOnBoardThisDeviceWindowController* QKDocument::onBoardThisDeviceWindowController()
{
    if (!m_onBoardThisDeviceWC) {
        auto* controller = new QKOnBoardThisDeviceWindowController(syncKeySetupContext(), this);
        m_onBoardThisDeviceWC = controller;
        addWindowController(controller);
    }
    return static_cast<QKOnBoardThisDeviceWindowController*>(m_onBoardThisDeviceWC.data());
}

// Follows the same pattern as onBoardThisDeviceWindowController, with its own field, so both
// windows can exist side by side on one shared context.
QKOnBoardAnotherDeviceWindowController* QKDocument::onBoardAnotherDeviceWindowController()
{
    if (!m_onBoardWindowController) {
        auto* controller = new QKOnBoardAnotherDeviceWindowController(syncKeySetupContext(), this);
        m_onBoardWindowController = controller;
        addWindowController(controller);
    }
    return static_cast<QKOnBoardAnotherDeviceWindowController*>(m_onBoardWindowController.data());
}

// Needs an unlocked database and otherwise returns without a message.
void QKDocument::setupSyncKeyAndSync(bool syncAfter)
{
    if (!m_veilDBManager->isDatabaseUnlocked())
        return;
    QKOnBoardThisDeviceWindowController* controller = onBoardThisDeviceWindowController();
    QWidget* window = controller->window();
    window->setWindowFilePath(QString());
    window->setWindowTitle(L("Setup Sync Key"));
    // The controller is reused between calls, so the flag is written each time; a true from an
    // earlier call would otherwise still hold when the window is opened again with false.
    controller->setShouldSyncAfter(syncAfter);
    controller->setDelegate(this);
    setWindowFrameCenteredOnMainWindow(window);
    window->setWindowFilePath(QString());
    showOverMainWindow(*controller);
}

// Uses its own field, apart from the ordinary set-up window, so opening a key file leaves that
// window as it is. A locked database ends the call before the earlier import window is closed.
void QKDocument::showSyncKeyImportWindowForFile(const QUrl& file)
{
    if (!m_veilDBManager->isDatabaseUnlocked())
        return;
    // One window per opened file; an earlier one goes.
    _closeAndDrop(m_syncKeyFileWC);
    auto* controller = new QKOnBoardThisDeviceWindowController(syncKeySetupContext(), this);
    m_syncKeyFileWC = controller;
    // Mode and file are set before window() is called, so that they are in place by the time the
    // window is loaded.
    controller->setWindowDisplayMode(QKOnBoardThisDeviceWindowController::DisplayFileImport);
    controller->setImportFileURL(file);
    controller->setShouldSyncAfter(false);
    controller->setDelegate(this);
    QWidget* window = controller->window();
    window->setWindowFilePath(QString());
    window->setWindowTitle(L("Setup Sync Key"));
    setWindowFrameCenteredOnMainWindow(window);
    showOverMainWindow(*controller);
}

// There must already be a sync key to hand to the other device; without one nothing opens.
void QKDocument::addNewDevice()
{
    if (!QVSessionSyncKeyHelper::syncKeyExists(*m_veilDBManager))
        return;
    WindowController* controller = onBoardAnotherDeviceWindowController();
    QWidget* window = controller->window();
    window->setWindowFilePath(QString());
    window->setWindowTitle(L("Add a Device"));
    setWindowFrameCenteredOnMainWindow(window);
    showOverMainWindow(*controller);
}

// Acts only when a sync was asked for and the key really exists, so a set-up that ended without a
// key changes nothing. After that the service type decides: Wi-Fi shows a notice, none does
// nothing more, and any other service starts a sync from here.
void QKDocument::completedOnBoardingThisDeviceAndSyncAfter(bool syncAfter)
{
    if (!syncAfter || !QVSessionSyncKeyHelper::syncKeyExists(*m_veilDBManager))
        return;
    QVSyncConfiguration& configuration = RurureruSyncState::sharedState().syncConfiguration();
    // Recorded before the branches, so the shared configuration already reports the key when
    // startSync runs.
    configuration.setHasSyncKey(true);
    // With Wi-Fi the user starts the sync on the mobile device, so this branch explains the steps
    // and returns without calling startSync.
    if (configuration.syncServiceType() == QVSyncConfiguration::ServiceWiFi) {
        std::unique_ptr<Alert> alert =
            alertWithHelpURLKey(QStringLiteral("QKPostSetupSyncRestoreHelpKey"), windowForSheet());
        alert->setAlertStyle(Alert::Style::Informational);
        alert->setMessageText(L("Start sync using Rurureru on your mobile device"));
        alert->setInformativeText(
            L("Rurureru has started a local sync service. To restore your data from iOS or "
              "Android, launch Rurureru on that device, tap on Sync, then tap Start to "
              "launch sync."));
        alert->addButton(L("Dismiss"));
        alert->runModal();
        return;
    }
    if (configuration.syncServiceType() != QVSyncConfiguration::ServiceNone)
        startSync();
}

// Asks first and deletes from the sheet's callback, so a return from this method says nothing
// about whether the key was deleted.
void QKDocument::deleteSyncKey()
{
    postStatistic(kDeleteAskedStatisticsAction);
    QWidget* window = windowForSheet();
    // Made on the heap with the window as parent, unlike the modal alerts here that a unique_ptr
    // holds: the answer comes through a callback, and a local alert could be gone by then.
    auto* alert = new Alert(window);
    alert->setObjectName(QStringLiteral("deleteSyncKeyAlert"));
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(L("Are you sure you want to delete your Sync Key?"));
    alert->setInformativeText(
        L("A single Sync Key is required between all Rurureru instances in order to sync."));
    // The order of these calls fixes the codes tested below: Delete is FirstButton, Learn More is
    // SecondButton. Moving a button means changing the callback with it.
    alert->addButton(L("Delete Sync Key"));
    alert->addButton(L("Learn More"));
    alert->addButton(L("Cancel"));
    // The document can be closed while the sheet is up, so the callbacks hold a guarded pointer
    // and test it before use.
    QPointer<QKDocument> self(this);
    alert->beginSheetModalForWindow(window, [self](int code) {
        if (!self)
            return;
        if (code == ModalResponse::SecondButton) {
            openHelpLinkOrShowAddress(QStringLiteral("QVDeleteSyncKeyHelpURLKey"), self->windowForSheet());
            postStatistic(kDeleteLearnMoreStatisticsAction);
            return;
        }
        // Cancel and any other way of ending the sheet keep the key.
        if (code != ModalResponse::FirstButton)
            return;
        QVSessionWaiter::waitWithWindow(self->windowForSheet(), L("Delete Sync Key"), [self] {
            // Checked again here because the document may have closed, or the vault been locked,
            // since the question was put.
            if (!self || !self->m_veilDBManager->isDatabaseUnlocked())
                return;
            Error error;
            // On failure the error is logged and shown, and the flag, the windows and the backup
            // reminder stay as they were, since the key may still be there.
            if (!self->syncKeySetupContext()->store->deleteSyncKeyChangesetRemotesAndChangesetDb(&error)) {
                QVLog(QStringLiteral("Deleting the sync key failed: %1").arg(error.localizedFailureReason()));
                std::unique_ptr<Alert> failed = Alert::fromError(error, self->windowForSheet());
                failed->runModal();
                return;
            }
            RurureruSyncState::sharedState().syncConfiguration().setHasSyncKey(false);
            // The open sync windows were made for the key just deleted, so they go too; their
            // accessors make new ones when next asked.
            self->resetSyncKeyWindows();
            QKSyncKeyPageFactory::removeBackupReminder();
            postStatistic(kDeletedStatisticsAction);
        });
    });
}

} // namespace rr
