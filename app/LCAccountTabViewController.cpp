/*
 * Builds the pages of the account set-up and the container that switches between them in a stacked
 * widget. User actions travel outwards: a page calls the container, directly or through a function
 * member the container has filled in, and the container passes the choice to its delegate. Results
 * travel inwards through the container's show methods, which prepare a page and make it current.
 * The welcome and success pages refresh their controls when shown, so the order of preparing and
 * selecting a page matters. The sheet for an account that already exists is a separate dialog
 * outside the stack.
 */
#include "app/LCAccountTabViewController.h"

#include "app/LCAccountWindowController.h"
#include "app/QKSetupView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/SheetManager.h"
#include "sync/QKSyncKeyQRPages.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKAnimatedCheckMarkView.h"
#include "uikit/QKButton.h"
#include "uikit/QKNavigationCoordinatorViewController.h"
#include "uikit/QKSpinner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace rr {

namespace {

// Keys handed to openHelpLinkOrShowAddress, not addresses themselves.
const QString kLearnMoreURLKey = QStringLiteral("QKRurureruCloudLearnMoreURLKey");
const QString kSyncKeyHelpURLKey = QStringLiteral("QKWelcomeViewSyncKeyHelpURLKey");
const QString kSyncSetupHelpURLKey = QStringLiteral("QKSyncSetupHelpURLKey");
const QString kErrorStyle = QStringLiteral("color: #c0392b;");
constexpr int kContentWidth = 420;

QLabel* makeText(const QString& text, QWidget* parent)
{
    return makeSetupText(text, kContentWidth, parent);
}

QKButton* makePrimaryButton(const QString& title, const char* name, QWidget* parent)
{
    auto* button = new QKButton(title, parent);
    button->setObjectName(QLatin1String(name));
    button->setCustomFontSize(15);
    button->setMinimumWidth(150);
    // Return presses it when it has the focus, as in a dialog.
    button->setAutoDefault(true);
    return button;
}

// The other choices: plain buttons, whose mnemonics show and work.
QPushButton* makeButton(const QString& title, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// A flat button with a pointing hand, so it looks like a link yet takes the keyboard focus and
// emits clicked like the other buttons.
QPushButton* makeLink(const QString& title, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString normalizedEmail(const QLineEdit* field)
{
    return field->text().trimmed().toLower();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Welcome tab

LCWelcomeViewController::LCWelcomeViewController(LCAccountTabContainer& container,
                                                 QKSyncKeySetupContextPtr context, QWidget* parent)
    : QWidget(parent), m_container(container), m_context(std::move(context))
{
    // The controls get this page as parent and are deleted with it. Object names are set so that
    // they can be found from outside.
    setObjectName(QStringLiteral("LCWelcomeViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(makeSetupTitle(tr("Welcome to Rurureru"), this));
    layout->addWidget(makeText(tr("Rurureru Cloud keeps your vault in sync on all your devices, sealed with "
                                  "your Sync Key before it leaves this computer. Type your email address to "
                                  "create an account or to use the one you have."),
                               this));
    emailField = new QLineEdit(this);
    emailField->setObjectName(QStringLiteral("emailField"));
    emailField->setPlaceholderText(tr("Email address"));
    layout->addWidget(emailField);
    errorLabel = new QLabel(this);
    errorLabel->setObjectName(QStringLiteral("errorLabel"));
    errorLabel->setWordWrap(true);
    errorLabel->setAlignment(Qt::AlignCenter);
    errorLabel->setStyleSheet(kErrorStyle);
    // Takes no room in the layout until showError has something to say.
    errorLabel->hide();
    layout->addWidget(errorLabel);

    auto* row = new QHBoxLayout;
    continueButton = makePrimaryButton(tr("Continue"), "continueButton", this);
    spinner = new QKSpinner(this);
    spinner->setObjectName(QStringLiteral("spinner"));
    row->addStretch(1);
    row->addWidget(continueButton);
    row->addWidget(spinner);
    row->addStretch(1);
    layout->addLayout(row);

    layout->addWidget(makeText(tr("Already syncing on another computer? Show its Sync Key with Add a "
                                  "Device… there and scan it here."),
                               this));
    auto* scanRow = new QHBoxLayout;
    scanButton = makeButton(tr("S&can Sync Key…"), "scanButton", this);
    helpButton = makeLink(tr("What is the Sync Key?"), "helpButton", this);
    scanRow->addStretch(1);
    scanRow->addWidget(scanButton);
    scanRow->addWidget(helpButton);
    scanRow->addStretch(1);
    layout->addLayout(scanRow);

    auto* bottom = new QHBoxLayout;
    learnMoreButton = makeLink(tr("About Rurureru Cloud"), "learnMoreButton", this);
    skipButton = makeButton(tr("Set Up &Later"), "skipButton", this);
    bottom->addWidget(learnMoreButton);
    bottom->addStretch(1);
    bottom->addWidget(skipButton);
    layout->addLayout(bottom);

    connect(emailField, &QLineEdit::textChanged, this, &LCWelcomeViewController::controlTextDidChange);
    // Return in the field obeys the button's state, so it does nothing for an incomplete address
    // or while a set-up is already running.
    connect(emailField, &QLineEdit::returnPressed, this, [this] {
        if (continueButton->isEnabled())
            cloudSetup();
    });
    connect(continueButton, &QPushButton::clicked, this, &LCWelcomeViewController::cloudSetup);
    connect(scanButton, &QPushButton::clicked, this, &LCWelcomeViewController::scanSyncKey);
    connect(skipButton, &QPushButton::clicked, this, [this] { m_container.skipButtonPressed(); });
    connect(learnMoreButton, &QPushButton::clicked, this,
            [this] { openHelpLinkOrShowAddress(kLearnMoreURLKey, window()); });
    connect(helpButton, &QPushButton::clicked, this,
            [this] { openHelpLinkOrShowAddress(kSyncKeyHelpURLKey, window()); });
}

LCWelcomeViewController::~LCWelcomeViewController()
{
    // The scan window is created without a parent, so deleting this page would not delete it. The
    // pointer is null once the window has gone by itself.
    if (m_syncKeyScanWindow)
        delete m_syncKeyScanWindow.data();
}

// Each showing starts afresh: no spinner, an empty field and a disabled button. An error or a
// typed address set before the page is shown would therefore not last.
void LCWelcomeViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    skipButton->setVisible(m_showsSetupNavigationControls);
    setBusy(false);
    emailField->clear();
    // Clearing a field that is already empty emits no textChanged, so the button is disabled here
    // explicitly.
    continueButton->setEnabled(false);
    // Passed to the main queue so that the focus is set after this show event has been handled;
    // the guarded pointer covers a page deleted in between.
    Dispatch::main([field = QPointer<QLineEdit>(emailField)] {
        if (field)
            field->setFocus();
    });
}

// Leaves continueButton alone: callers disable it when work starts and let controlTextDidChange
// decide about it when work ends.
void LCWelcomeViewController::setBusy(bool busy)
{
    if (busy) {
        spinner->show();
        spinner->startAnimation();
    } else {
        spinner->stopAnimation();
        spinner->hide();
    }
    // Read-only and not disabled, so the address stays legible and the field keeps the focus.
    emailField->setReadOnly(busy);
}

void LCWelcomeViewController::controlTextDidChange()
{
    const QString email = normalizedEmail(emailField);
    // Three characters is the shortest form with something on both sides of the at sign, as in
    // "a@b"; "a@" is turned down before the validator is asked.
    continueButton->setEnabled(email.size() >= 3 && validateEmailAddress(email));
    // An error belongs to the address that caused it, so the first edit removes it.
    errorLabel->hide();
}

// Repeats the check of controlTextDidChange, so that no caller can submit an invalid address. The
// page then stays busy until showError, resetControls or another showing releases it.
void LCWelcomeViewController::cloudSetup()
{
    const QString email = normalizedEmail(emailField);
    if (email.size() < 3 || !validateEmailAddress(email))
        return;
    errorLabel->hide();
    setBusy(true);
    continueButton->setEnabled(false);
    m_container.setupWithUsername(email);
}

void LCWelcomeViewController::presentSyncKeyScanning()
{
    // One scan at a time: while the window exists, a further request does nothing. The pointer is
    // empty again after the window is deleted, and scanning can start anew.
    if (m_syncKeyScanWindow)
        return;
    auto* sheet = new QKNavigationWindow;
    sheet->setObjectName(QStringLiteral("syncKeyScanWindow"));
    sheet->setWindowTitle(tr("Scan Sync Key"));
    sheet->resize(600, 480);
    std::unique_ptr<QKRescueCodeNavigationCoordinatorViewController> coordinator =
        QKRescueCodeNavigationCoordinatorViewController::initFromStoryboard(m_context);
    // Taken before the coordinator is moved into the sheet. From then on the sheet owns it, and
    // this plain pointer serves only for the set-up below.
    QKRescueCodeNavigationCoordinatorViewController* import = coordinator.get();
    import->setDisplayCancelButton(true);
    sheet->setContentViewController(std::move(coordinator));
    import->instantiateLandingViewController();
    QKRescueCodeLandingViewController* landing = import->landingPage();
    // The key comes here instead of being stored: there is no vault yet to store it in.
    landing->setSyncKeyDelegate(this);
    QKQRScanViewController* camera = landing->scanPage();
    // The camera page is pushed over the landing page at once. Without a back button the user
    // cannot step back to that page and leaves by Cancel instead.
    camera->setDisplayBackButton(false);
    import->pushViewController(camera, false);
    sheet->setWindowFilePath(QString());
    m_syncKeyScanWindow = sheet;
    // Runs however the sheet ended, so a cancelled scan releases the window as well. Deletion is
    // deferred because the window may still be handling the event that closed it.
    SheetManager::shared().beginSheet(sheet, window(), [sheet = QPointer<QKNavigationWindow>(sheet)](int) {
        if (sheet)
            sheet->deleteLater();
    });
}

// Receives the scanned key from the landing page, closes the scan window and shows the page as
// busy while the container passes the key on.
void LCWelcomeViewController::collectedSyncKeyScanResult(const LCSyncKeyScanResult& result)
{
    if (m_syncKeyScanWindow)
        SheetManager::shared().endSheet(m_syncKeyScanWindow, QDialog::Accepted);
    errorLabel->hide();
    setBusy(true);
    continueButton->setEnabled(false);
    // After the sheet has gone: the set-up shows alerts of its own on this window.
    QPointer<LCWelcomeViewController> self(this);
    // The result is copied into the closure, as the reference may not outlive this call.
    Dispatch::main([self, result] {
        if (self)
            self->m_container.setupWithSyncKeyScanResult(result);
    });
}

void LCWelcomeViewController::showError(const Error& error)
{
    setBusy(false);
    errorLabel->setText(error.localizedDescription());
    errorLabel->show();
    // Enables Continue again if the address still in the field is valid, so the user can retry
    // without typing. It also hides the error label, which is why the label is shown once more
    // afterwards.
    controlTextDidChange();
    errorLabel->show();
}

// Ends the busy state without an error and keeps the typed address, for a set-up that was broken
// off and can be tried again.
void LCWelcomeViewController::resetControls()
{
    setBusy(false);
    controlTextDidChange();
}

// ---------------------------------------------------------------------------------------------
// Success tab

LCSuccessViewController::LCSuccessViewController(LCAccountTabContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("LCSuccessViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    checkMarkView = new QKAnimatedCheckMarkView(this);
    checkMarkView->setObjectName(QStringLiteral("checkMarkView"));
    checkMarkView->setFixedSize(72, 72);
    layout->addWidget(checkMarkView, 0, Qt::AlignHCenter);
    // Both texts start empty because showEvent chooses them by whether account details are
    // missing.
    titleTextField = makeSetupTitle(QString(), this);
    titleTextField->setObjectName(QStringLiteral("titleTextField"));
    detailTextField = makeText(QString(), this);
    detailTextField->setObjectName(QStringLiteral("detailTextField"));
    layout->addWidget(titleTextField);
    layout->addWidget(detailTextField);
    auto* row = new QHBoxLayout;
    skipButton = makeButton(tr("Skip"), "skipButton", this);
    continueSetupButton = makePrimaryButton(tr("Continue"), "continueSetupButton", this);
    row->addStretch(1);
    row->addWidget(continueSetupButton);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(skipButton, 0, Qt::AlignRight);
    connect(continueSetupButton, &QPushButton::clicked, this,
            [this] { m_container.continueButtonPressed(); });
    connect(skipButton, &QPushButton::clicked, this, [this] { m_container.skipButtonPressed(); });
}

// The texts and buttons follow flags that may change after construction, so they are set at each
// showing. The flags must be in place before the page is selected.
void LCSuccessViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    skipButton->setVisible(m_showsSetupNavigationControls);
    continueSetupButton->setVisible(m_showsSetupNavigationControls);
    // Here only a key was imported, so the text must not claim that syncing is active; the detail
    // line is emptied in case an earlier showing filled it.
    if (m_accountMissing) {
        titleTextField->setText(tr("Sync Key Successfully Imported"));
        detailTextField->clear();
    } else {
        titleTextField->setText(tr("Rurureru Cloud is Ready"));
        detailTextField->setText(tr("Rurureru Cloud has been activated!"));
    }
    if (QWidget* top = window()) {
        top->raise();
        top->activateWindow();
    }
    checkMarkView->animate();
    // Outside the set-up the button is hidden and could not take the focus.
    if (m_showsSetupNavigationControls)
        Dispatch::main([button = QPointer<QKButton>(continueSetupButton)] {
            if (button)
                button->setFocus();
        });
}

// ---------------------------------------------------------------------------------------------
// Account-exists sheet

LCAccountExistsWindowController::LCAccountExistsWindowController(const QString& email, QWidget* parent)
    : QDialog(parent)
{
    // Each button leads to a handler of this dialog, and the dialog itself does not touch the
    // account pages.
    setObjectName(QStringLiteral("LCAccountExistsWindow"));
    setWindowTitle(tr("Rurureru Cloud Account"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    auto* title = makeSetupTitle(tr("You Already Have an Account"), this);
    layout->addWidget(title);
    auto* text = makeText(tr("%1 has a Rurureru Cloud account. To use it on this computer, open Add a "
                             "Device… on a computer that syncs with it and scan the Sync Key it shows.")
                              .arg(email),
                          this);
    text->setObjectName(QStringLiteral("accountExistsText"));
    text->setMinimumWidth(380);
    layout->addWidget(text);
    auto* learnMoreButton = makeLink(tr("Learn More"), "learnMoreButton", this);
    layout->addWidget(learnMoreButton, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    auto* cancelButton = makeButton(tr("Cancel"), "cancelButton", this);
    auto* laterButton = makeButton(tr("Set Up &Later"), "setupLaterButton", this);
    QKButton* scanButton = makePrimaryButton(tr("Scan Sync Key…"), "scanSyncKeyButton", this);
    // Return in the dialog picks scanning, the way the text above recommends.
    scanButton->setDefault(true);
    row->addWidget(cancelButton);
    row->addStretch(1);
    row->addWidget(laterButton);
    row->addWidget(scanButton);
    layout->addLayout(row);
    connect(cancelButton, &QPushButton::clicked, this, &LCAccountExistsWindowController::cancel);
    connect(laterButton, &QPushButton::clicked, this, &LCAccountExistsWindowController::setupLater);
    connect(scanButton, &QPushButton::clicked, this, &LCAccountExistsWindowController::scanSyncKey);
    connect(learnMoreButton, &QPushButton::clicked, this, &LCAccountExistsWindowController::learnMore);
}

void LCAccountExistsWindowController::learnMore()
{
    openHelpLinkOrShowAddress(kSyncSetupHelpURLKey, this);
}

// ---------------------------------------------------------------------------------------------
// Tab container

LCAccountTabContainer::LCAccountTabContainer(QKSyncKeySetupContextPtr context)
{
    // Created without a parent. Whoever places the view in a window may become its owner, so it is
    // held through a guarded pointer.
    m_view = new QStackedWidget;
    m_view->setObjectName(QStringLiteral("LCAccountTabViewController"));
    m_create = new LCCreateAccountViewController(m_view);
    m_signIn = new LCSignInViewController(m_view);
    m_success = new LCSuccessViewController(*this, m_view);
    m_welcome = new LCWelcomeViewController(*this, std::move(context), m_view);
    // The order of adding fixes the page indexes: create 0, sign-in 1, success 2, welcome 3.
    // skipButtonPressed compares these with the Tab constants, so both must be changed together.
    // The first page added is current until another is selected.
    m_view->addWidget(m_create);
    m_view->addWidget(m_signIn);
    m_view->addWidget(m_success);
    m_view->addWidget(m_welcome);
    // The set-up makes the sync key itself once the vault exists.
    m_create->setPresentedIndependently(false);

    // The empty name leaves the address on the target page as it is; the null error passed to the
    // sign-in page likewise sets no message.
    m_signIn->showCreateAccount = [this] { showCreateAccountWithUsername(QString()); };
    m_signIn->signInComplete = [this] { showSuccess(); };
    m_signIn->skipButtonPressed = [this] { skipButtonPressed(); };
    m_create->showSignIn = [this] { showSignInWithUsername(QString(), Error()); };
    m_create->createAccountComplete = [this] { showSuccess(); };
    m_create->skipButtonPressed = [this] { skipButtonPressed(); };
    // The delegate is looked up when the account is created, so it can be set or replaced after
    // construction.
    m_create->cloudAccountCreated = [this](const QVRurureruCloudUser& user) {
        if (m_delegate)
            m_delegate->accountSetupShouldPersistAccountDetails(user);
    };
}

LCAccountTabContainer::~LCAccountTabContainer()
{
    // Deletes the pages along with the stack. If a parent widget has already deleted the view, the
    // pointer is null and nothing happens.
    delete m_view.data();
}

QWidget* LCAccountTabContainer::view()
{
    return m_view;
}

// The success and welcome pages read the flag in showEvent, so a change made while one of them is
// visible takes effect at its next showing.
void LCAccountTabContainer::setShowsSetupNavigationControls(bool shows)
{
    m_create->setShowsSetupNavigationControls(shows);
    m_signIn->setShowsSetupNavigationControls(shows);
    m_success->setShowsSetupNavigationControls(shows);
    m_welcome->setShowsSetupNavigationControls(shows);
}

void LCAccountTabContainer::select(QWidget* tab)
{
    m_view->setCurrentWidget(tab);
}

int LCAccountTabContainer::selectedTab() const
{
    return m_view->currentIndex();
}

void LCAccountTabContainer::showWelcome()
{
    select(m_welcome);
}

void LCAccountTabContainer::showWelcomeWithError(const Error& error)
{
    // The page is selected first, since its show event empties the field and an edit hides the
    // error. If it was already current there is no such event, and the typed address stays for
    // correction.
    showWelcome();
    m_welcome->showError(error);
}

void LCAccountTabContainer::showWelcomeSyncKeyScanning()
{
    // Does not switch pages, so the scan sheet opens over the window whichever page is current.
    m_welcome->presentSyncKeyScanning();
}

void LCAccountTabContainer::resetWelcomeControls()
{
    m_welcome->resetControls();
}

// A given username replaces the address on the page before it is shown; an empty one keeps what is
// there.
void LCAccountTabContainer::showCreateAccountWithUsername(const QString& username)
{
    if (!username.isEmpty())
        m_create->setCloudUserEmail(username);
    select(m_create);
}

void LCAccountTabContainer::showSignInWithUsername(const QString& username, const Error& error)
{
    if (!username.isEmpty())
        m_signIn->setCloudUserEmail(username);
    // A null error means the user came by choice, and no message is set. Address and error are
    // both in place before the page appears.
    if (!error.isNull())
        m_signIn->setAuthError(error);
    select(m_signIn);
}

void LCAccountTabContainer::showSuccess()
{
    select(m_success);
}

void LCAccountTabContainer::showSuccessWithNoLCAccountInfo()
{
    // Set before the page is selected because its show event picks the texts from this flag. It is
    // not reset here, so later showings keep the import text.
    m_success->setRurureruCloudAccountMissing(true);
    showSuccess();
}

void LCAccountTabContainer::skipButtonPressed()
{
    if (!m_delegate)
        return;
    const int tab = selectedTab();
    // Tells the delegate how far the user got: the welcome page gives AbortIntro, create and
    // sign-in give AbortAccount, and the success page gives AbortNone, as there is nothing left to
    // abort.
    const unsigned location = tab == TabWelcome ? LCAccountTabViewControllerDelegate::AbortIntro
                              : tab == TabCreateAccount || tab == TabSignIn
                                  ? LCAccountTabViewControllerDelegate::AbortAccount
                                  : LCAccountTabViewControllerDelegate::AbortNone;
    m_delegate->accountSetupSkipButtonPressed(location);
}

void LCAccountTabContainer::continueButtonPressed()
{
    if (m_delegate)
        m_delegate->accountSetupCompletedContinueButtonPressed();
}

// The welcome page calls this with the trimmed, lower-case and validated address. The delegate
// decides what follows and answers through the show methods or resetWelcomeControls.
void LCAccountTabContainer::setupWithUsername(const QString& username)
{
    if (m_delegate)
        m_delegate->accountSetupCollectedUsername(username);
}

void LCAccountTabContainer::setupWithSyncKeyScanResult(const LCSyncKeyScanResult& result)
{
    if (m_delegate)
        m_delegate->accountSetupCollectedSyncKeyScanResult(result);
}

} // namespace rr
