/*
 * Runs the flow that gives this device a sync key: make a new one, or import one by QR codes, word
 * list or file, then confirm and finish. Whatever the route, the key becomes an
 * LCSyncKeyScanResult and goes through attemptToSetSyncKeyUsingScanResult, which hands it to a
 * delegate or asks the context's store to keep it. A failure goes on to storeFailed and
 * showStoreAlert, which may clear the old key and start the attempt again. The success and refused
 * callbacks travel through all these steps, and QPointer guards drop answers that arrive after the
 * page has gone.
 */
#include "sync/QKSyncKeySetupPages.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/WindowController.h"
#include "sync/QKSyncKeyPageFactory.h"
#include "sync/QKSyncKeyQRPages.h"
#include "sync/QKSyncKeyStore.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKAnimatedCheckMarkView.h"
#include "uikit/QKButton.h"
#include "uikit/QKSpinner.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace rr {

namespace {

const QString kSyncSetupHelpURLKey = QStringLiteral("QKSyncSetupHelpURLKey");
constexpr int kNewKeyStatisticsAction = 108;

// Without a messenger the event is dropped silently, so callers need not check for one.
void postStatistic(int action)
{
    if (auto messenger = QVStatisticsMessenger::sharedMessenger())
        messenger->postString(QVStatisticsMessenger::nameForStatisticsAction(action), 3);
}

QLabel* wrappingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Gives null for a page whose view is not loaded yet. The const_cast is there because view()
// cannot be called on a const page.
QWidget* windowOf(const ViewController& page)
{
    return page.isViewLoaded() ? const_cast<ViewController&>(page).view()->window() : nullptr;
}

} // namespace

QKButton* makeSyncKeyButton(const QString& title, QWidget* parent)
{
    auto* button = new QKButton(title, parent);
    button->setCustomFontSize(15);
    button->setHorizontalTitlePadding(24);
    return button;
}

// Visibility and animation must change together: newSyncKey reads isAnimating() as its busy mark,
// so a spinner that was hidden but still running would block the next attempt.
void setSpinning(QKSpinner* spinner, bool spinning)
{
    spinner->setVisible(spinning);
    if (spinning)
        spinner->startAnimation();
    else
        spinner->stopAnimation();
}

// ---------------------------------------------------------------------------------------------
// Page bases

QKOnBoardThisDeviceNavigationContentViewController::QKOnBoardThisDeviceNavigationContentViewController(
    QString nibName, QKSyncKeySetupContextPtr context, QObject* parent)
    : QKNavigationContentViewController(std::move(nibName), parent), m_context(std::move(context))
{
}

// The pages of a flow share one window, so the title is set again on each appearance and follows
// the page that is on show.
void QKOnBoardThisDeviceNavigationContentViewController::viewDidAppear()
{
    if (QWidget* window = windowOf(*this))
        window->setWindowTitle(displayTitle());
}

// The window's controller decides what finishing means. If it implements
// QKOnBoardThisDeviceFinisher it is told and may do more than close; otherwise dynamic_cast gives
// null and the window is simply closed.
void QKOnBoardThisDeviceNavigationContentViewController::completedOnBoardingThisDevice()
{
    QWidget* window = windowOf(*this);
    if (auto* finisher = dynamic_cast<QKOnBoardThisDeviceFinisher*>(WindowController::controllerOf(window)))
        finisher->completedOnBoardingThisDevice();
    else if (window)
        window->close();
}

// Ends in one of three ways: the delegate takes the key, the lack of a store is reported as a
// failure, or the store answers later. The success callback runs once the key is stored or handed
// over, the refused one when the user dismisses the alert with nothing stored. Both may be empty,
// and neither runs if the page is destroyed before the store answers.
void QKOnBoardThisDeviceNavigationContentViewController::attemptToSetSyncKeyUsingScanResult(
    const LCSyncKeyScanResult& result, SuccessBlock success, SuccessBlock refused)
{
    // Here success means handed over, not stored. The hasSyncKey setting is therefore left alone,
    // and what becomes of the key is up to the delegate.
    if (m_syncKeyDelegate) {
        m_syncKeyDelegate->collectedSyncKeyScanResult(result);
        if (success)
            success();
        return;
    }
    // A missing store takes the same path as a store that refuses, so the user sees an alert and
    // the caller's refused callback still runs when it is dismissed.
    if (!m_context || !m_context->store) {
        storeFailed(Error(QVSessionSyncKeyHelper::kOnBoardErrorDomain,
                          QVSessionSyncKeyHelper::OnBoardErrorFailed, tr("Unable to store the Sync Key"),
                          tr("No vault is open.")),
                    result, std::move(success), std::move(refused));
        return;
    }
    QPointer<QKOnBoardThisDeviceNavigationContentViewController> self(this);
    m_context->store->setSyncKeyUsingScanResult(
        result, [self, result, success, refused](bool stored, const Error& error) {
            // The answer may come on another thread, but widgets and the QPointer test belong on
            // the main thread. The callbacks, result and error are copied into the task, as the
            // outer function has returned by then.
            Dispatch::main([self, result, success, refused, stored, error] {
                if (!self)
                    return;
                if (stored) {
                    RurureruSyncState::sharedState().syncConfiguration().setHasSyncKey(true);
                    if (success)
                        success();
                    return;
                }
                self->storeFailed(error, result, success, refused);
            });
        });
}

// Sorts out the one failure that leaves the key in place. When just the sign-in failed, the
// setting is updated as for a success, the technical reason goes to the log and the user gets a
// plainer text. Other errors pass through to the alert unchanged.
void QKOnBoardThisDeviceNavigationContentViewController::storeFailed(const Error& error,
                                                                     const LCSyncKeyScanResult& result,
                                                                     SuccessBlock success,
                                                                     SuccessBlock refused)
{
    Error shown = error;
    if (error.domain() == QVSessionSyncKeyHelper::kOnBoardErrorDomain &&
        error.code() == QVSessionSyncKeyHelper::OnBoardErrorStoredButSignInFailed) {
        RurureruSyncState::sharedState().syncConfiguration().setHasSyncKey(true);
        QVLog(QStringLiteral("Error generating access token from existing token %1")
                  .arg(error.localizedFailureReason()));
        // Domain and code must stay the same as in the original error, because showStoreAlert
        // tests them again to decide that this case ends in success.
        shown = Error(QVSessionSyncKeyHelper::kOnBoardErrorDomain,
                      QVSessionSyncKeyHelper::OnBoardErrorStoredButSignInFailed,
                      tr("Failed to login to Rurureru Cloud Account"),
                      tr("Sync Key successfully imported, but failed to login to Rurureru Cloud Account.\n"
                         "Please login to Rurureru Cloud manually."));
    }
    showStoreAlert(shown, result, std::move(success), std::move(refused));
}

// Shows the error as a sheet and turns the user's answer into the next step: overwrite and try
// again, go on as if stored, or report a refusal. It returns while the sheet is still open, so the
// outcome is known only in the callback.
void QKOnBoardThisDeviceNavigationContentViewController::showStoreAlert(const Error& error,
                                                                        const LCSyncKeyScanResult& result,
                                                                        SuccessBlock success,
                                                                        SuccessBlock refused)
{
    // An error code has meaning only within its domain, so both are compared. The same number from
    // another domain, such as that of a failed delete, gets the plain Ok button.
    const bool differentKey = error.domain() == QVSessionSyncKeyHelper::kOnBoardErrorDomain &&
                              error.code() == QVSessionSyncKeyHelper::OnBoardErrorDifferentKeyExists;
    const bool storedAnyway = error.domain() == QVSessionSyncKeyHelper::kOnBoardErrorDomain &&
                              error.code() == QVSessionSyncKeyHelper::OnBoardErrorStoredButSignInFailed;
    QVariantMap userInfo = error.userInfo();
    // The order of the titles matters: Cancel is the first button and Overwrite the second, which
    // is what the SecondButton test in the callback relies on. Swapping them would make Cancel
    // delete the old key. The insert also replaces recovery options that the error already
    // carried.
    userInfo.insert(Alert::RecoveryOptionsKey,
                    differentKey ? QStringList{tr("Cancel"), tr("Overwrite")} : QStringList{tr("Ok")});
    const Error withButtons(error.domain(), error.code(), error.localizedDescription(),
                            error.localizedFailureReason(), userInfo);
    QWidget* window = windowOf(*this);
    // Ownership is given up here because the alert has to live on after this function returns,
    // until the user answers.
    Alert* alert = alertWithError(withButtons, kSyncSetupHelpURLKey, window).release();
    alert->setObjectName(QStringLiteral("syncKeyStoreAlert"));
    QPointer<QKOnBoardThisDeviceNavigationContentViewController> self(this);
    alert->beginSheetModalForWindow(
        window, [self, differentKey, storedAnyway, result, success, refused](int code) {
            if (!self)
                return;
            // For example, a vault holding key A is offered key B: the store refuses, the user
            // picks Overwrite, the data of A is deleted, and the second attempt finds no other key
            // in its way and stores B.
            if (differentKey && code == ModalResponse::SecondButton) {
                Error deleteError;
                if (!self->m_context || !self->m_context->store ||
                    !self->m_context->store->deleteSyncKeyChangesetRemotesAndChangesetDb(&deleteError)) {
                    // Shown after this sheet has gone.
                    Dispatch::main([self, deleteError, result, success, refused] {
                        if (self)
                            self->showStoreAlert(deleteError, result, success, refused);
                    });
                    return;
                }
                // Cleared between deleting and storing, so that the setting is right even if the
                // second attempt fails. If it succeeds, the setting goes back to true there.
                RurureruSyncState::sharedState().syncConfiguration().setHasSyncKey(false);
                self->attemptToSetSyncKeyUsingScanResult(result, success, refused);
                return;
            }
            // The key is in place although the sign-in failed, so the flow goes on as after a
            // success. What remains is Cancel on the overwrite question and Ok on the other
            // errors, and both count as refused.
            if (storedAnyway) {
                if (success)
                    success();
            } else if (refused) {
                refused();
            }
        });
}

QKSyncKeySetterViewController::QKSyncKeySetterViewController(QString nibName, QObject* parent)
    : QKNavigationContentViewController(std::move(nibName), parent)
{
}

// ---------------------------------------------------------------------------------------------
// "Setup Your Sync Key"

QKOnBoardThisDeviceLandingViewController::QKOnBoardThisDeviceLandingViewController(
    QKSyncKeySetupContextPtr context, QObject* parent)
    : QKOnBoardThisDeviceNavigationContentViewController(QStringLiteral("Landing"), std::move(context),
                                                         parent)
{
    setHelpURL(QVBundledURLHandler::sharedHandler().URLforKey(kSyncSetupHelpURLKey));
    setDisplayBackButton(false);
}

// Builds both faces of the page in one layout: the two choices, and a success view that starts
// hidden. newSyncKey switches from one to the other, and viewWillAppear switches back.
QWidget* QKOnBoardThisDeviceLandingViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("onBoardThisDeviceLanding"));
    auto* layout = new QVBoxLayout(view);
    m_centerStackView = new QWidget(view);
    auto* center = new QVBoxLayout(m_centerStackView);
    center->addWidget(
        wrappingLabel(tr("Every device that syncs this vault uses the same Sync Key. Use the key "
                         "another device already has, or create a new one if this is your "
                         "first device."),
                      m_centerStackView));
    m_buttonStackView = new QWidget(view);
    auto* buttons = new QVBoxLayout(m_buttonStackView);
    m_haveButton = makeSyncKeyButton(tr("I Have a Sync Key"), m_buttonStackView);
    m_haveButton->setObjectName(QStringLiteral("haveSyncKeyButton"));
    m_newButton = makeSyncKeyButton(tr("Create a New Sync Key"), m_buttonStackView);
    m_newButton->setObjectName(QStringLiteral("newSyncKeyButton"));
    buttons->addWidget(m_haveButton);
    buttons->addWidget(m_newButton);
    m_spinner = new QKSpinner(view);
    m_spinner->hide();
    m_successView = new QWidget(view);
    m_successView->setObjectName(QStringLiteral("successGeneratedView"));
    auto* success = new QVBoxLayout(m_successView);
    m_checkMarkView = new QKAnimatedCheckMarkView(m_successView);
    m_checkMarkView->setMinimumSize(96, 96);
    success->addWidget(m_checkMarkView, 0, Qt::AlignHCenter);
    success->addWidget(wrappingLabel(tr("A new Sync Key was created for this vault. Next, back it up: other "
                                        "devices need it to sync."),
                                     m_successView));
    m_nextButton = makeSyncKeyButton(tr("Next"), m_successView);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    success->addWidget(m_nextButton, 0, Qt::AlignHCenter);
    m_successView->hide();
    layout->addStretch();
    layout->addWidget(m_centerStackView);
    layout->addWidget(m_buttonStackView, 0, Qt::AlignHCenter);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_successView);
    layout->addStretch();
    connect(m_haveButton, &QPushButton::clicked, this,
            &QKOnBoardThisDeviceLandingViewController::haveSyncKey);
    connect(m_newButton, &QPushButton::clicked, this, &QKOnBoardThisDeviceLandingViewController::newSyncKey);
    connect(m_nextButton, &QPushButton::clicked, this, &QKOnBoardThisDeviceLandingViewController::next);
    return view;
}

// The same page can be shown again after a key was made, so each appearance starts from the
// choices and not from the old success view.
void QKOnBoardThisDeviceLandingViewController::viewWillAppear()
{
    QKOnBoardThisDeviceNavigationContentViewController::viewWillAppear();
    m_centerStackView->show();
    m_buttonStackView->show();
    m_successView->hide();
}

// Swaps the whole flow for the import flow instead of pushing a page. The cancel button setting is
// copied first, because the new coordinator is given away in the last call.
void QKOnBoardThisDeviceLandingViewController::haveSyncKey()
{
    QKNavigationCoordinatorViewController* coordinator = navCoordinator();
    if (!coordinator)
        return;
    auto import = QKRescueCodeNavigationCoordinatorViewController::initFromStoryboard(context());
    import->setDisplayCancelButton(coordinator->displayCancelButton());
    coordinator->changeToNavCoordinator(std::move(import));
}

// Generates the key on a background queue, then returns to the main thread to store it through the
// common path. Until one of the two callbacks runs, the spinner turns and the buttons are
// disabled, so no second choice can be made meanwhile.
void QKOnBoardThisDeviceLandingViewController::newSyncKey()
{
    // The running spinner marks an attempt under way; a second call ends here, so two fresh keys
    // cannot compete for the same vault.
    if (m_spinner->isAnimating())
        return;
    setSpinning(m_spinner, true);
    m_buttonStackView->setEnabled(false);
    QPointer<QKOnBoardThisDeviceLandingViewController> self(this);
    // The background task merely carries self along and does not look inside it. The page is first
    // used back on the main thread, after the null test.
    Dispatch::global(Priority::High, [self] {
        const LCSyncKeyScanResult result =
            LCSyncKeyScanResult::withSyncKeyData(QVSessionSyncKeyHelper::generateSyncKey());
        Dispatch::main([self, result] {
            if (!self)
                return;
            // Both callbacks must stop the spinner and enable the buttons again. If one left this
            // out, the test at the top of newSyncKey would turn away later clicks.
            self->attemptToSetSyncKeyUsingScanResult(
                result,
                [self] {
                    if (!self)
                        return;
                    // Waits until the key is stored, since before that there is nothing to back
                    // up.
                    QKSyncKeyPageFactory::setupBackupReminder();
                    setSpinning(self->m_spinner, false);
                    self->m_buttonStackView->setEnabled(true);
                    self->m_centerStackView->hide();
                    self->m_buttonStackView->hide();
                    self->m_successView->show();
                    self->m_checkMarkView->animate();
                    self->m_nextButton->setFocus(Qt::OtherFocusReason);
                    postStatistic(kNewKeyStatisticsAction);
                },
                [self] {
                    // Nothing was stored: the choices stay.
                    if (self) {
                        // Reached when the user cancels the overwrite question or dismisses
                        // another error.
                        setSpinning(self->m_spinner, false);
                        self->m_buttonStackView->setEnabled(true);
                    }
                });
        });
    });
}

// Leads to the backup flow if the factory can make one. A null result is no error: the flow then
// goes straight to the completed page.
void QKOnBoardThisDeviceLandingViewController::next()
{
    QKNavigationCoordinatorViewController* coordinator = navCoordinator();
    if (!coordinator)
        return;
    if (auto backup = QKSyncKeyPageFactory::makeBackupCoordinator(context())) {
        coordinator->changeToNavCoordinator(std::move(backup));
        return;
    }
    coordinator->changeToNavCoordinator(
        QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController::initFromStoryboard(context()));
}

// ---------------------------------------------------------------------------------------------
// "Sync Key Captured"

QKSyncKeyCapturedViewController::QKSyncKeyCapturedViewController(QKSyncKeySetupContextPtr context,
                                                                 QObject* parent)
    : QKOnBoardThisDeviceNavigationContentViewController(QStringLiteral("SyncKeyCaptured"),
                                                         std::move(context), parent)
{
    setDisplayBackButton(false);
}

QWidget* QKSyncKeyCapturedViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("syncKeyCaptured"));
    auto* layout = new QVBoxLayout(view);
    m_checkMarkView = new QKAnimatedCheckMarkView(view);
    m_checkMarkView->setMinimumSize(96, 96);
    layout->addStretch();
    layout->addWidget(m_checkMarkView, 0, Qt::AlignHCenter);
    layout->addWidget(wrappingLabel(tr("The Sync Key was stored on this device. Syncing now brings in the "
                                       "entries of your other devices."),
                                    view));
    m_nextButton = makeSyncKeyButton(tr("Next"), view);
    m_nextButton->setObjectName(QStringLiteral("doneButton"));
    layout->addWidget(m_nextButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(m_nextButton, &QPushButton::clicked, this, &QKSyncKeyCapturedViewController::next);
    return view;
}

void QKSyncKeyCapturedViewController::viewWillAppear()
{
    QKOnBoardThisDeviceNavigationContentViewController::viewWillAppear();
    // The button is built with the title Next in loadView but reads Done by the time the page is
    // seen, so change the title here.
    m_nextButton->setText(tr("Done"));
}

void QKSyncKeyCapturedViewController::viewDidAppear()
{
    QKOnBoardThisDeviceNavigationContentViewController::viewDidAppear();
    // Done on appearance and not in loadView, because a widget takes the keyboard focus only in a
    // window that is on show.
    m_nextButton->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// "Import Sync Key"

QKRescueCodeLandingViewController::QKRescueCodeLandingViewController(QKSyncKeySetupContextPtr context,
                                                                     QObject* parent)
    : QKOnBoardThisDeviceNavigationContentViewController(QStringLiteral("Landing"), std::move(context),
                                                         parent)
{
    setHelpURL(QVBundledURLHandler::sharedHandler().URLforKey(kSyncSetupHelpURLKey));
}

// Defined here because destroying the smart pointers to the QR pages needs their full types, which
// come from QKSyncKeyQRPages.h. That header in turn includes the header of this class, so the
// types cannot be complete there.
QKRescueCodeLandingViewController::~QKRescueCodeLandingViewController() = default;

QWidget* QKRescueCodeLandingViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("rescueCodeLanding"));
    auto* layout = new QVBoxLayout(view);
    m_instructionLabel =
        wrappingLabel(tr("On the device that has the Sync Key, choose Sync ▸ Add a Device… and "
                         "scan its two QR codes here, or enter the key another way."),
                      view);
    m_scanButton = makeSyncKeyButton(tr("Scan QR Codes"), view);
    m_scanButton->setObjectName(QStringLiteral("scanSyncKeyButton"));
    m_wordListButton = makeSyncKeyButton(tr("Enter Word List"), view);
    m_wordListButton->setObjectName(QStringLiteral("wordListButton"));
    m_importFileButton = makeSyncKeyButton(tr("Import Sync Key File…"), view);
    m_importFileButton->setObjectName(QStringLiteral("importFileButton"));
    layout->addStretch();
    layout->addWidget(m_instructionLabel);
    for (QPushButton* button : {m_scanButton, m_wordListButton, m_importFileButton})
        layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch();
    // Only the ways this build has.
    m_wordListButton->setVisible(wordListPage() != nullptr);
    // Asking for a page also makes it, so the word list and file pages exist from the time this
    // view is loaded. If the factory returns null, the button is hidden and the next call asks the
    // factory again.
    m_importFileButton->setVisible(importFilePage() != nullptr);
    connect(m_scanButton, &QPushButton::clicked, this, &QKRescueCodeLandingViewController::scanSyncKey);
    connect(m_wordListButton, &QPushButton::clicked, this, &QKRescueCodeLandingViewController::showWordList);
    connect(m_importFileButton, &QPushButton::clicked, this,
            &QKRescueCodeLandingViewController::chooseSyncKeyImportFile);
    return view;
}

// Made on first use and then kept. This page owns it and lends the coordinator a plain pointer, as
// it does with its other pages, so it has to outlive their time on the stack. The delegate is set
// on each call, so a scan started from here reports back here.
QKQRScanViewController* QKRescueCodeLandingViewController::scanPage()
{
    if (!m_scanPage)
        m_scanPage = std::make_unique<QKQRScanViewController>(context());
    m_scanPage->setScanCaptureDelegate(this);
    return m_scanPage.get();
}

QKQRScanPasswordViewController* QKRescueCodeLandingViewController::passwordPage()
{
    if (!m_passwordPage) {
        // Created without a context: with this page as setter delegate, the decrypted key comes
        // back to setSyncKeyUsingScanResult and is stored there.
        m_passwordPage = std::make_unique<QKQRScanPasswordViewController>();
        m_passwordPage->setSyncKeySetterDelegate(this);
    }
    return m_passwordPage.get();
}

QKSyncKeyCapturedViewController* QKRescueCodeLandingViewController::capturedPage()
{
    if (!m_capturedPage)
        m_capturedPage = std::make_unique<QKSyncKeyCapturedViewController>(context());
    return m_capturedPage.get();
}

// The factory gets this page as the receiver, so a complete word list arrives in
// rescueWordListDidCaptureKey.
QKNavigationContentViewController* QKRescueCodeLandingViewController::wordListPage()
{
    if (!m_wordListPage)
        m_wordListPage = QKSyncKeyPageFactory::makeRescueWordlistPage(this, context());
    return m_wordListPage.get();
}

QKSyncKeySetterViewController* QKRescueCodeLandingViewController::importFilePage()
{
    if (!m_importFilePage) {
        m_importFilePage = QKSyncKeyPageFactory::makeImportFilePage(context());
        // Set once, when the page is made. From then on a key read from a file takes the same way
        // back as one from the password page.
        if (m_importFilePage)
            m_importFilePage->setSyncKeySetterDelegate(this);
    }
    return m_importFilePage.get();
}

void QKRescueCodeLandingViewController::scanSyncKey()
{
    if (navCoordinator())
        navCoordinator()->pushViewController(scanPage(), true);
}

// Called with the joined transfer string, which is still encrypted. The string is put into the
// password page before the push, so that the page has it when it appears.
void QKRescueCodeLandingViewController::capturedQRCode(const QString& transferString)
{
    QKQRScanPasswordViewController* page = passwordPage();
    page->setCapturedQRCodeString(transferString);
    if (navCoordinator())
        navCoordinator()->pushViewController(page, true);
    postStatistic(kQRCapturedStatisticsAction);
}

void QKRescueCodeLandingViewController::setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result)
{
    storeAndConfirm(result);
}

// The QR, file and word list routes meet here. No refused callback is passed, so after a refusal
// the user stays on the current page and can try again.
void QKRescueCodeLandingViewController::storeAndConfirm(const LCSyncKeyScanResult& result)
{
    QPointer<QKRescueCodeLandingViewController> self(this);
    // Read before the attempt, because the callback may run much later. If a delegate took the
    // key, this page cannot say that it was stored, so the confirmation is left out.
    const bool handedOn = syncKeyDelegate() != nullptr;
    attemptToSetSyncKeyUsingScanResult(result, [self, handedOn] {
        if (self && !handedOn)
            self->showCapturedConfirmation();
    });
}

void QKRescueCodeLandingViewController::showWordList()
{
    if (QKNavigationContentViewController* page = wordListPage(); page && navCoordinator())
        navCoordinator()->pushViewController(page, true);
}

void QKRescueCodeLandingViewController::rescueWordListDidCaptureKey(const SecureBytes& key)
{
    storeAndConfirm(LCSyncKeyScanResult::withSyncKeyData(key));
    // Counts the captured list, whether or not the key is then stored: the store may still be at
    // work when this runs.
    postStatistic(kWordListStatisticsAction);
}

// Just picks the file. The import itself is in importSyncKeyFileAtURL, which can also be called
// with a known address and no panel.
void QKRescueCodeLandingViewController::chooseSyncKeyImportFile()
{
    QFileDialog dialog(windowOf(*this), tr("Choose Sync Key file to import"), QDir::homePath());
    dialog.setObjectName(QStringLiteral("syncKeyOpenPanel"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, tr("Import Sync Key"));
    dialog.setNameFilters({tr("Sync Key (*.synckey)"), tr("Text (*.txt)")});
    // exec() blocks until the panel closes. Cancelling changes nothing, and ExistingFile mode
    // limits the choice to one file, so the first entry is the whole selection.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    importSyncKeyFileAtURL(QUrl::fromLocalFile(dialog.selectedFiles().constFirst()));
}

void QKRescueCodeLandingViewController::importSyncKeyFileAtURL(const QUrl& url)
{
    QKSyncKeySetterViewController* page = importFilePage();
    if (!page || !navCoordinator())
        return;
    // The address goes in before the push, so that the page already knows its file when it
    // appears.
    page->setImportFileURL(url);
    navCoordinator()->pushViewController(page, true);
}

void QKRescueCodeLandingViewController::showCapturedConfirmation()
{
    QKSyncKeyCapturedViewController* page = capturedPage();
    if (!navCoordinator())
        return;
    QPointer<QKSyncKeyCapturedViewController> captured(page);
    // The animation starts in the completion of the push. The check mark is made in loadView, so
    // it may not exist earlier, and the user would miss the start of the animation during the
    // transition. The page may also have gone by then, hence the QPointer.
    navCoordinator()->pushViewController(page, true, [captured] {
        if (captured)
            captured->checkMarkView()->animate();
    });
}

// ---------------------------------------------------------------------------------------------
// "Sync Key Setup Complete"

QKCompletedSyncKeyOnBoardingLandingViewController::QKCompletedSyncKeyOnBoardingLandingViewController(
    QKSyncKeySetupContextPtr context, QObject* parent)
    : QKOnBoardThisDeviceNavigationContentViewController(QStringLiteral("Landing"), std::move(context),
                                                         parent)
{
    setDisplayBackButton(false);
}

// The tags are the positions of the link titles in loadView: 0 is User Guide, 1 is Sync Setup and
// 2 is Fetchling. Change both places together. Another tag, such as 3, gives an empty key, which
// clickedInfoLink ignores.
QString QKCompletedSyncKeyOnBoardingLandingViewController::helpURLKeyForLinkTag(int tag)
{
    switch (tag) {
    case 0:
        return QStringLiteral("QKUserGuidemacOSURLKey");
    case 1:
        return kSyncSetupHelpURLKey;
    case 2:
        return QStringLiteral("QKFetchlingLearnMoreURLKey");
    default:
        return {};
    }
}

QWidget* QKCompletedSyncKeyOnBoardingLandingViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("completedSyncKeyOnBoarding"));
    auto* layout = new QVBoxLayout(view);
    auto* text = new QTextBrowser(view);
    text->setObjectName(QStringLiteral("instructionTextView"));
    // Without this, QTextBrowser would try to load a clicked address as its own next document
    // instead of passing it to the system's browser.
    text->setOpenExternalLinks(true);
    text->setFrameShape(QFrame::NoFrame);
    // Addresses in the text become links.
    const QString address = QVBundledURLHandler::sharedHandler().URLforKey(kSyncSetupHelpURLKey).toString();
    // One arg() call fills both places marked %1, the link target and the visible text. The
    // address is escaped first because it lands in HTML: a query such as a=1&b=2 has to be written
    // a=1&amp;b=2.
    text->setHtml(
        tr("<p>This device has its Sync Key. Choose a sync service in Preferences ▸ Sync, then start "
           "a sync from the Sync menu.</p><p>More about syncing: <a href=\"%1\">%1</a></p>")
            .arg(address.toHtmlEscaped()));
    layout->addWidget(text, 1);
    auto* links = new QWidget(view);
    auto* linkLayout = new QHBoxLayout(links);
    const QStringList titles{tr("User Guide"), tr("Sync Setup"), tr("Fetchling")};
    for (int tag = 0; tag < titles.size(); ++tag) {
        auto* button = new QPushButton(titles.at(tag), links);
        button->setFlat(true);
        QFont font = button->font();
        font.setUnderline(true);
        button->setFont(font);
        button->setProperty("tag", tag);
        // The tag is captured by value, so each button keeps its own number; a reference would
        // point to a loop variable that is gone when the click comes.
        connect(button, &QPushButton::clicked, this, [this, tag] { clickedInfoLink(tag); });
        linkLayout->addWidget(button);
    }
    layout->addWidget(links);
    m_doneButton = makeSyncKeyButton(tr("Done"), view);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    layout->addWidget(m_doneButton, 0, Qt::AlignHCenter);
    connect(m_doneButton, &QPushButton::clicked, this,
            &QKCompletedSyncKeyOnBoardingLandingViewController::done);
    return view;
}

void QKCompletedSyncKeyOnBoardingLandingViewController::viewDidAppear()
{
    QKOnBoardThisDeviceNavigationContentViewController::viewDidAppear();
    m_doneButton->setFocus(Qt::OtherFocusReason);
}

void QKCompletedSyncKeyOnBoardingLandingViewController::clickedInfoLink(int tag)
{
    const QString key = helpURLKeyForLinkTag(tag);
    if (!key.isEmpty())
        openHelpLinkOrShowAddress(key, windowOf(*this));
}

// ---------------------------------------------------------------------------------------------
// Coordinators

QKOnBoardThisDeviceNavigationCoordinatorViewController::
    QKOnBoardThisDeviceNavigationCoordinatorViewController(QKSyncKeySetupContextPtr context, QObject* parent)
    : QKNavigationCoordinatorViewController(QStringLiteral("QKOnBoardThisDevice"), parent),
      m_context(std::move(context))
{
}

std::unique_ptr<QKNavigationContentViewController>
QKOnBoardThisDeviceNavigationCoordinatorViewController::makeLandingViewController()
{
    // The context is copied and not moved, so that the coordinator keeps its own for later use.
    // The landing page passes it on to the flows that follow.
    return std::make_unique<QKOnBoardThisDeviceLandingViewController>(m_context);
}

QKOnBoardThisDeviceLandingViewController*
QKOnBoardThisDeviceNavigationCoordinatorViewController::landingPage()
{
    // The cast is unchecked and holds because makeLandingViewController makes exactly this type.
    // Change the two together.
    return static_cast<QKOnBoardThisDeviceLandingViewController*>(landingViewController());
}

void QKOnBoardThisDeviceNavigationCoordinatorViewController::viewDidLoad()
{
    setDisplayBackButton(false);
}

// Going back has to update the Back button, which must not show on the landing page. With landing,
// A and B on the stack, popping B leaves A on top and the button stays; popping A leaves the
// landing page and hides it.
void QKOnBoardThisDeviceNavigationCoordinatorViewController::popTopViewControllerWithCompletion(
    Completion completion)
{
    QPointer<QKOnBoardThisDeviceNavigationCoordinatorViewController> self(this);
    QKNavigationCoordinatorViewController::popTopViewControllerWithCompletion([self, completion] {
        // Decided in the completion, when the page below has become the top one; before the pop
        // the answer would be for the page that is leaving. The caller's completion runs
        // afterwards, even if this coordinator has gone.
        if (self)
            self->setDisplayBackButton(self->topViewController() != self->landingViewController());
        if (completion)
            completion();
    });
}

QKRescueCodeNavigationCoordinatorViewController::QKRescueCodeNavigationCoordinatorViewController(
    QKSyncKeySetupContextPtr context)
    : QKNavigationCoordinatorViewController(QStringLiteral("RescueCode")), m_context(std::move(context))
{
}

std::unique_ptr<QKRescueCodeNavigationCoordinatorViewController>
QKRescueCodeNavigationCoordinatorViewController::initFromStoryboard(QKSyncKeySetupContextPtr context)
{
    return std::make_unique<QKRescueCodeNavigationCoordinatorViewController>(std::move(context));
}

std::unique_ptr<QKNavigationContentViewController>
QKRescueCodeNavigationCoordinatorViewController::makeLandingViewController()
{
    // This landing page owns the scan, password, word list, file and confirmation pages, so the
    // import flow's pages live as long as it does.
    return std::make_unique<QKRescueCodeLandingViewController>(m_context);
}

QKRescueCodeLandingViewController* QKRescueCodeNavigationCoordinatorViewController::landingPage()
{
    // Relies on makeLandingViewController above making this very type, as static_cast does not
    // check it.
    return static_cast<QKRescueCodeLandingViewController*>(landingViewController());
}

QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController::
    QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController(QKSyncKeySetupContextPtr context)
    : QKNavigationCoordinatorViewController(QStringLiteral("CompletedSyncKeyOnBoarding")),
      m_context(std::move(context))
{
}

// Returns an owning pointer that the caller moves into changeToNavCoordinator, so the flow now on
// show gives way to the completed page.
std::unique_ptr<QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController>
QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController::initFromStoryboard(
    QKSyncKeySetupContextPtr context)
{
    return std::make_unique<QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController>(
        std::move(context));
}

std::unique_ptr<QKNavigationContentViewController>
QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController::makeLandingViewController()
{
    // The last page of the set-up, reached from the new-key page when there is no backup flow to
    // go through first.
    return std::make_unique<QKCompletedSyncKeyOnBoardingLandingViewController>(m_context);
}

} // namespace rr
