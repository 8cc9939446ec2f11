/*
 * Walks the user through creating a vault: welcome, master password, fingerprint, statistics,
 * breached passwords. m_currentStep holds the position, _nextStep picks what follows, and showStep
 * swaps that step's view into the stack. Vault creation leaves the main thread and returns through
 * a completion; m_creatingDatabase and m_hasDatabaseBeenCreated keep a second one from starting.
 * With cloud services registered, their pages replace the welcome view: a collected account name
 * still needs a typed password, while a scanned key brings its own. The delegate is told after the
 * last step.
 */
#include "app/QKSetupViewController.h"

#include "app/AppDelegate.h"
#include "app/AppKeys.h"
#include "app/QKDocument.h"
#include "app/QKSetupView.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionManager.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/QVBioAuth/QVBiometryStatus.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/MainWindowKeys.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/ModalResponse.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKButton.h"
#include "uikit/QKColor.h"
#include "uikit/QKSecondaryColorButton.h"
#include "uikit/QKSpinner.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace rr {

namespace {

const QString kTouchIDKeychainAccountName = QStringLiteral("QKTouchIDKeychainAccountName");
const QString kPreferenceEnablePwnedDetection = QStringLiteral("QKPreferenceEnablePwnedDetection");
const QString kStatisticsDetailsURLKey = QStringLiteral("QVAnonymousStatisticsDetailsURLKey");
const QString kPasswordReviewHelpURLKey = QStringLiteral("QKPasswordReviewHelpURLKey");
const QString kSyncKeyHelpURLKey = QStringLiteral("QKWelcomeViewSyncKeyHelpURLKey");
constexpr unsigned kStoreBuildVariant = 2;
// makeText measures label heights at this width and loadView fixes the container to it; if the two
// differed, wrapped text would be cut off or leave a gap.
constexpr int kContainerWidth = 440;

// Shared by the whole process, not by one controller: the static accessors use it, and
// enableStatistics reports its name later.
std::atomic<unsigned> s_abortLocation = 0;

std::shared_ptr<QKSetupCloudServices>& registeredCloudServices()
{
    // Built on first use, so registering services does not depend on the initialisation order of
    // other static objects.
    static std::shared_ptr<QKSetupCloudServices> services;
    return services;
}

QKDocument* vaultDocument()
{
    DocumentController* controller = DocumentController::shared();
    if (!controller)
        return nullptr;
    const QList<Document*> documents = controller->documents();
    // Only the first open document counts; qobject_cast gives null if it is of another type, the
    // same answer as for no document at all.
    return documents.isEmpty() ? nullptr : qobject_cast<QKDocument*>(documents.first());
}

// Spaces and tabs, as the platform's whitespace set has them (not line breaks).
bool isBlank(QChar character)
{
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

QLabel* makeText(const QString& text, QWidget* parent)
{
    return makeSetupText(text, kContainerWidth, parent);
}

QPushButton* makeLinkButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QKButton* makePrimaryButton(const QString& title, QWidget* parent)
{
    auto* button = new QKButton(title, parent);
    button->setCustomFontSize(15);
    // Return presses the step's button when it has the focus, as in a dialog.
    button->setAutoDefault(true);
    return button;
}

QKButton* makeSecondaryButton(const QString& title, QWidget* parent)
{
    auto* button = new QKSecondaryColorButton(title, parent);
    button->setCustomFontSize(15);
    return button;
}

// A step's view, hidden until shown: its title and explanation, then whatever the step adds.
QWidget* makeStepView(const QString& name, const QString& title, const QString& text, QWidget* parent,
                      QVBoxLayout** layout)
{
    auto* view = new QWidget(parent);
    view->setObjectName(name);
    *layout = new QVBoxLayout(view);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(12);
    (*layout)->addWidget(makeSetupTitle(title, view));
    (*layout)->addWidget(makeText(text, view));
    // Qt shows children together with their parent unless they were hidden explicitly, so waiting
    // steps would otherwise appear with the container.
    view->hide();
    return view;
}

} // namespace

// The services are taken at construction, so a controller keeps the ones it began with and
// setCloudServices affects those made later.
QKSetupViewController::QKSetupViewController(QObject* parent)
    : ViewController(QStringLiteral("QKSetupViewController"), parent), m_cloud(registeredCloudServices())
{
}

QKSetupViewController::~QKSetupViewController()
{
    // The account pages own their view; it only borrowed a parent here.
    if (m_accountTabViewController && m_accountTabViewController->view())
        m_accountTabViewController->view()->setParent(nullptr);
}

void QKSetupViewController::setCloudServices(std::shared_ptr<QKSetupCloudServices> services)
{
    registeredCloudServices() = std::move(services);
}

std::shared_ptr<QKSetupCloudServices> QKSetupViewController::cloudServices()
{
    return registeredCloudServices();
}

unsigned QKSetupViewController::abortLocation()
{
    return s_abortLocation;
}

void QKSetupViewController::setAbortLocation(unsigned location)
{
    s_abortLocation = location;
}

QString QKSetupViewController::abortLocationName()
{
    switch (s_abortLocation.load()) {
    case AbortNone:
        return QStringLiteral("none");
    case AbortIntro:
        return QStringLiteral("intro");
    case AbortAccount:
        return QStringLiteral("account");
    case AbortCompleted:
        return QStringLiteral("completed");
    default:
        return QStringLiteral("unknown");
    }
}

// ---------------------------------------------------------------------------------------------
// Views

QWidget* QKSetupViewController::loadView()
{
    auto* root = new QKSetupView;
    auto* outer = new QVBoxLayout(root);
    // One part of stretch above and two below put the container in the upper part of the window:
    // 600 spare pixels split into 200 and 400.
    outer->addStretch(1);

    m_containerView = new QWidget(root);
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerView->setFixedWidth(kContainerWidth);
    auto* containerLayout = new QVBoxLayout(m_containerView);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    m_stackView = new QWidget(m_containerView);
    m_stackView->setObjectName(QStringLiteral("stackView"));
    m_stackLayout = new QVBoxLayout(m_stackView);
    m_stackLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(m_stackView);

    // The steps are children of the container but in no layout of it; they wait there hidden until
    // _replaceContentViewWithView moves one into the stack.
    m_welcomeView = makeWelcomeView();
    m_masterPasswordView = makeMasterPasswordView();
    m_enableTouchIDView = makeTouchIDView();
    m_enableStatisticsView = makeStatisticsView();
    m_enablePwnedView = makePwnedView();

    outer->addWidget(m_containerView, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    return root;
}

// Returns the button as the type it was given and connects clicked to a member without arguments,
// so the signal's checked flag is dropped.
template <class Button>
Button* QKSetupViewController::addButton(QVBoxLayout* layout, Button* button, const char* name,
                                         void (QKSetupViewController::*action)(), Qt::Alignment alignment)
{
    button->setObjectName(QLatin1String(name));
    connect(button, &QPushButton::clicked, this, action);
    layout->addWidget(button, 0, alignment);
    return button;
}

QWidget* QKSetupViewController::makeWelcomeView()
{
    QVBoxLayout* layout = nullptr;
    QWidget* view = makeStepView(QStringLiteral("welcomeView"), tr("Welcome to Rurureru"),
                                 tr("Rurureru keeps your passwords in one encrypted vault on this computer. "
                                    "Choose a master password to create it; sync with your other devices can "
                                    "be set up later in Preferences."),
                                 m_containerView, &layout);
    m_skipSyncSetupButton = addButton(layout, makePrimaryButton(tr("Get Started"), view),
                                      "skipSyncSetupButton", &QKSetupViewController::skipSyncSetup);
    return view;
}

// Each entry exists twice, as a masked and a plain field of which one is shown. All four run
// controlTextDidChange, so copying or clearing text by code rechecks the pair just as typing does.
QWidget* QKSetupViewController::makeMasterPasswordView()
{
    QVBoxLayout* layout = nullptr;
    QWidget* view =
        makeStepView(QStringLiteral("masterPasswordView"), tr("Choose a Master Password"),
                     tr("The master password opens your vault. It cannot be recovered if you forget "
                        "it, so choose one you will remember."),
                     m_containerView, &layout);

    const auto makeField = [view](const char* name, const QString& placeholder, bool masked) {
        auto* field = new QLineEdit(view);
        field->setObjectName(QLatin1String(name));
        field->setPlaceholderText(placeholder);
        field->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        field->setAttribute(Qt::WA_InputMethodEnabled, !masked);
        return field;
    };
    m_passwordField = makeField("passwordField", tr("Master Password"), true);
    m_unmaskedPasswordField = makeField("unmaskedPasswordField", tr("Master Password"), false);
    m_confirmationField = makeField("confirmationField", tr("Confirm Master Password"), true);
    m_unmaskedConfirmationField =
        makeField("unmaskedConfirmationField", tr("Confirm Master Password"), false);
    for (QLineEdit* field :
         {m_passwordField, m_unmaskedPasswordField, m_confirmationField, m_unmaskedConfirmationField}) {
        layout->addWidget(field);
        connect(field, &QLineEdit::textChanged, this, &QKSetupViewController::controlTextDidChange);
    }
    // Return in the confirmation acts like the button, but without the button's enabled check;
    // setPassword validates the pair itself.
    connect(m_confirmationField, &QLineEdit::returnPressed, this, &QKSetupViewController::setPassword);
    connect(m_unmaskedConfirmationField, &QLineEdit::returnPressed, this,
            &QKSetupViewController::setPassword);
    m_unmaskedPasswordField->hide();
    m_unmaskedConfirmationField->hide();

    m_maskingButton = new QCheckBox(tr("Hide password"), view);
    m_maskingButton->setObjectName(QStringLiteral("maskingButton"));
    m_maskingButton->setChecked(true);
    connect(m_maskingButton, &QCheckBox::toggled, this, &QKSetupViewController::togglePasswordMasking);
    layout->addWidget(m_maskingButton);

    m_warningsTextView = new QTextEdit(view);
    m_warningsTextView->setObjectName(QStringLiteral("warningsTextView"));
    m_warningsTextView->setReadOnly(true);
    m_warningsTextView->setFrameShape(QFrame::NoFrame);
    m_warningsTextView->setFocusPolicy(Qt::NoFocus);
    // The fixed height keeps the controls below from moving as warnings come and go.
    m_warningsTextView->setFixedHeight(48);
    m_warningsTextView->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_warningsTextView);

    m_errorField = new QLabel(tr("Password is not valid, try again"), view);
    m_errorField->setObjectName(QStringLiteral("errorField"));
    m_errorField->setAlignment(Qt::AlignCenter);
    m_errorField->setStyleSheet(
        QStringLiteral("color: %1;").arg(QKColor::named(QStringLiteral("redAlertColor")).resolve().name()));
    m_errorField->hide();
    layout->addWidget(m_errorField);

    m_passwordButton = makePrimaryButton(tr("Create Vault"), view);
    m_passwordButton->setObjectName(QStringLiteral("passwordButton"));
    m_passwordButton->setEnabled(false);
    connect(m_passwordButton, &QPushButton::clicked, this, &QKSetupViewController::setPassword);
    layout->addWidget(m_passwordButton);

    m_spinningIndicator = new QKSpinner(view);
    m_spinningIndicator->setObjectName(QStringLiteral("spinningIndicator"));
    // A hidden widget normally gives up its room in the layout; with its size retained, the page
    // does not shift when creation starts.
    QSizePolicy keepsItsPlace = m_spinningIndicator->sizePolicy();
    keepsItsPlace.setRetainSizeWhenHidden(true);
    m_spinningIndicator->setSizePolicy(keepsItsPlace);
    m_spinningIndicator->hide();
    layout->addWidget(m_spinningIndicator, 0, Qt::AlignHCenter);
    return view;
}

QWidget* QKSetupViewController::makeTouchIDView()
{
    QVBoxLayout* layout = nullptr;
    QWidget* view =
        makeStepView(QStringLiteral("enableTouchIDView"), tr("Unlock with Your Fingerprint"),
                     tr("Rurureru can keep your master password in the keyring and unlock your vault "
                        "when you touch the fingerprint reader."),
                     m_containerView, &layout);
    m_enableTouchIDLoginButton =
        addButton(layout, makePrimaryButton(tr("Use Fingerprint"), view), "enableTouchIDLoginButton",
                  &QKSetupViewController::enableTouchIDLogin);
    m_disableTouchIDLoginButton =
        addButton(layout, makeSecondaryButton(tr("Not Now"), view), "disableTouchIDLoginButton",
                  &QKSetupViewController::disableTouchIDLogin);
    return view;
}

QWidget* QKSetupViewController::makeStatisticsView()
{
    QVBoxLayout* layout = nullptr;
    QWidget* view =
        makeStepView(QStringLiteral("enableStatisticsView"), tr("Help Improve Rurureru"),
                     tr("Rurureru can send anonymous usage statistics. They never contain anything "
                        "stored in your vault."),
                     m_containerView, &layout);
    m_enableStatisticsSwitch = new QCheckBox(tr("Send anonymous usage statistics"), view);
    m_enableStatisticsSwitch->setObjectName(QStringLiteral("enableStatisticsSwitch"));
    // Nothing is sent unless the user opts in.
    m_enableStatisticsSwitch->setChecked(false);
    layout->addWidget(m_enableStatisticsSwitch, 0, Qt::AlignHCenter);
    m_enableStatisticsButton = addButton(layout, makePrimaryButton(tr("Continue"), view),
                                         "enableStatisticsButton", &QKSetupViewController::enableStatistics);
    addButton(layout, makeLinkButton(tr("Learn More…"), view), "learnMoreButton",
              &QKSetupViewController::learnMore, Qt::AlignHCenter);
    return view;
}

QWidget* QKSetupViewController::makePwnedView()
{
    QVBoxLayout* layout = nullptr;
    QWidget* view =
        makeStepView(QStringLiteral("enablePwnedView"), tr("Check for Breached Passwords"),
                     tr("Rurureru can warn you when a password appears in a known data breach. Only "
                        "the first five characters of the password's hash leave this computer."),
                     m_containerView, &layout);
    m_enablePasswordReviewButton =
        addButton(layout, makePrimaryButton(tr("Check My Passwords"), view), "enablePasswordReviewButton",
                  &QKSetupViewController::enablePasswordReview);
    m_disablePasswordReviewButton =
        addButton(layout, makeSecondaryButton(tr("Not Now"), view), "disablePasswordReviewButton",
                  &QKSetupViewController::disablePasswordReview);
    addButton(layout, makeLinkButton(tr("Learn More…"), view), "learnMorePwnedButton",
              &QKSetupViewController::learnMorePwned, Qt::AlignHCenter);
    return view;
}

void QKSetupViewController::viewDidLoad()
{
    _stepWelcome();
    m_configuration = QVariantMap();
    m_warningsTextView->clear();
}

// ---------------------------------------------------------------------------------------------
// Steps

void QKSetupViewController::_replaceContentViewWithView(QWidget* view)
{
    // The stack holds one view at most, so its last item is the step being left. Asking for the
    // view already shown changes nothing, not even its parent.
    if (m_stackLayout->count() > 0) {
        QWidget* previous = m_stackLayout->itemAt(m_stackLayout->count() - 1)->widget();
        if (previous == view)
            return;
        m_stackLayout->removeWidget(previous);
        previous->hide();
        // The container owns the controller's own steps and takes them back for later use. The
        // account pages' view belongs to its controller, so it is let go with no parent; under the
        // container it would be deleted with it.
        const bool borrowed = m_accountTabViewController && previous == m_accountTabViewController->view();
        previous->setParent(borrowed ? nullptr : m_containerView.data());
    }
    // setParent hides a widget, so the explicit show below is needed even for a view that was
    // visible before.
    view->setParent(m_stackView);
    m_stackLayout->addWidget(view);
    view->show();
}

void QKSetupViewController::showStep(unsigned step, QWidget* view, QWidget* firstResponder)
{
    m_currentStep = step;
    _replaceContentViewWithView(view);
    if (firstResponder)
        firstResponder->setFocus(Qt::OtherFocusReason);
}

void QKSetupViewController::_stepWelcome()
{
    if (!m_cloud) {
        showStep(StepWelcome, m_welcomeView, m_skipSyncSetupButton);
        return;
    }
    // A fresh set of account pages each time the welcome step is shown.
    std::unique_ptr<LCAccountTabViewController> pages = m_cloud->makeAccountTabViewController();
    pages->setDelegate(this);
    pages->setShowsSetupNavigationControls(true);
    pages->setAccountSetupWillGenerateNewSyncKey(true);
    pages->showWelcome();
    // The old pages must outlive the swap, since their view still sits in the stack. As the member
    // already names the new set, _replaceContentViewWithView treats the old view as one of its own
    // and parks it under the container; the last line takes it out before the old controller is
    // destroyed.
    std::unique_ptr<LCAccountTabViewController> previous = std::move(m_accountTabViewController);
    m_accountTabViewController = std::move(pages);
    showStep(StepWelcome, m_accountTabViewController->view(), nullptr);
    if (previous && previous->view())
        previous->view()->setParent(nullptr);
}

void QKSetupViewController::_stepPassword()
{
    showStep(StepPassword, m_masterPasswordView, visiblePasswordField());
}

void QKSetupViewController::_stepTouchID()
{
    showStep(StepTouchID, m_enableTouchIDView, m_enableTouchIDLoginButton);
}

void QKSetupViewController::_stepStats()
{
    // In the store build variant the box is cleared on each showing, even if it had been ticked
    // before.
    const AppDelegate* application = AppDelegate::shared();
    if (application && application->buildVariant() == kStoreBuildVariant)
        m_enableStatisticsSwitch->setChecked(false);
    showStep(StepStatistics, m_enableStatisticsView, m_enableStatisticsSwitch);
}

void QKSetupViewController::_stepPwned()
{
    showStep(StepPwned, m_enablePwnedView, m_enablePasswordReviewButton);
}

void QKSetupViewController::_nextStep()
{
    unsigned step = m_currentStep;
    // The cloud pages put the setup in this state once they have collected an account name or a
    // scanned key. Before a vault exists it leads to the master password. After a scanned key has
    // created one, it counts as the finished password step, so the fingerprint or statistics step
    // follows.
    if (step == StepCloudAccountInProgress) {
        if (!m_hasDatabaseBeenCreated) {
            _stepPassword();
            return;
        }
        step = StepPassword;
    }
    switch (step) {
    case StepWelcome:
        _stepPassword();
        break;
    case StepPassword:
        if (QVBiometryStatus().isBiometricAuthAvailable())
            _stepTouchID();
        else
            _stepStats();
        break;
    case StepTouchID:
        _stepStats();
        break;
    case StepStatistics:
        _stepPwned();
        break;
    case StepPwned:
    case StepFinished:
        _finishSteps();
        break;
    default:
        break;
    }
}

void QKSetupViewController::_finishSteps()
{
    // Everything of this controller is settled before the delegate is called, and nothing is
    // touched afterwards.
    m_currentStep = StepFinished;
    clearPasswordFields();
    if (m_delegate)
        m_delegate->setupViewControllerDidFinish(this, m_configuration);
}

void QKSetupViewController::showSyncSetup()
{
    // Goes to the step after the current one, whatever that is; the fingerprint handlers end here
    // and so reach the statistics.
    _nextStep();
}

void QKSetupViewController::skipSyncSetup()
{
    // Skipping sync never skips the master password: without it there is no vault to finish with.
    if (!m_hasDatabaseBeenCreated) {
        // While a vault is being made the press is ignored, since the completion of that work
        // moves the setup on.
        if (!m_creatingDatabase)
            _stepPassword();
        return;
    }
    _finishSteps();
}

// ---------------------------------------------------------------------------------------------
// Master password

QLineEdit* QKSetupViewController::visiblePasswordField() const
{
    // The masking box decides which field of a pair counts. The hidden one can hold older text, so
    // the password is read through this function and the next.
    return m_maskingButton->isChecked() ? m_passwordField : m_unmaskedPasswordField;
}

QLineEdit* QKSetupViewController::visibleConfirmationField() const
{
    return m_maskingButton->isChecked() ? m_confirmationField : m_unmaskedConfirmationField;
}

bool QKSetupViewController::_meetsPasswordRequirements(const QString& text)
{
    // An empty text has no such character and fails, as does one of spaces and tabs alone; a
    // single letter with spaces around it passes.
    return std::any_of(text.cbegin(), text.cend(), [](QChar character) { return !isBlank(character); });
}

bool QKSetupViewController::_passwordsAreValid() const
{
    // The comparison is exact, so case and surrounding spaces matter: a confirmation with one
    // extra trailing space is refused.
    const QString password = visiblePasswordField()->text();
    const QString confirmation = visibleConfirmationField()->text();
    return _meetsPasswordRequirements(password) && _meetsPasswordRequirements(confirmation) &&
           password == confirmation;
}

void QKSetupViewController::controlTextDidChange()
{
    const bool valid = _passwordsAreValid();
    // During creation the button stays disabled whatever the fields hold;
    // setPasswordControlsEnabled decides again if creation fails.
    if (!m_creatingDatabase)
        m_passwordButton->setEnabled(valid);
    // The reason the button stays disabled, once typing more cannot mend it; gone once it is mended.
    const QString reason =
        passwordPairProblem(visiblePasswordField()->text(), visibleConfirmationField()->text());
    if (valid || reason.isEmpty()) {
        m_errorField->hide();
    } else {
        m_errorField->setText(reason);
        m_errorField->show();
    }
    _updatePasswordWarnings();
}

QString QKSetupViewController::passwordPairProblem(const QString& password, const QString& confirmation)
{
    // An empty text is not blank here, so a field nobody has typed in yet raises no complaint.
    const auto blank = [](const QString& text) {
        return !text.isEmpty() && !_meetsPasswordRequirements(text);
    };
    if (blank(password) || blank(confirmation))
        return tr("The password cannot be only spaces");
    // A confirmation that is the start of the password may still become right: for abcd, typing ab
    // gives no message, while abx or abcde does.
    if (!confirmation.isEmpty() && !password.startsWith(confirmation))
        return tr("The passwords do not match");
    return QString();
}

void QKSetupViewController::_updatePasswordWarnings()
{
    const QString password = visiblePasswordField()->text();
    if (password.isEmpty()) {
        m_warningsTextView->clear();
        return;
    }
    const QVariantMap strength = m_strengthMeter.strengthOfPassword(password);
    // A score of 4 or more removes the warning; lower scores show the meter's text if it has one.
    if (strength.value(QVPasswordStrengthScoreKey).toInt() > 3) {
        m_warningsTextView->clear();
        return;
    }
    const QString warning = strength.value(QVPasswordStrengthWarningTextKey).toString();
    if (warning.isEmpty())
        return;
    m_warningsTextView->setPlainText(warning);
    QPalette palette = m_warningsTextView->palette();
    palette.setColor(QPalette::Text,
                     QKColor::named(QStringLiteral("redAlertColor")).resolve(m_warningsTextView));
    m_warningsTextView->setPalette(palette);
}

void QKSetupViewController::togglePasswordMasking()
{
    // The box has already changed, so masked is the new state: the text moves from the fields
    // about to be hidden into those about to be shown. Each setText that changes a field reruns
    // controlTextDidChange, so the last such run sees the complete pair.
    const bool masked = m_maskingButton->isChecked();
    QLineEdit* shownPassword = masked ? m_passwordField : m_unmaskedPasswordField;
    QLineEdit* shownConfirmation = masked ? m_confirmationField : m_unmaskedConfirmationField;
    QLineEdit* hiddenPassword = masked ? m_unmaskedPasswordField : m_passwordField;
    QLineEdit* hiddenConfirmation = masked ? m_unmaskedConfirmationField : m_confirmationField;
    shownPassword->setText(hiddenPassword->text());
    shownConfirmation->setText(hiddenConfirmation->text());
    shownPassword->show();
    shownConfirmation->show();
    hiddenPassword->hide();
    hiddenConfirmation->hide();
    QWidget::setTabOrder(m_maskingButton, shownPassword);
}

void QKSetupViewController::clearPasswordFields()
{
    // The hidden pair is emptied too, as switching the mask leaves a copy of the password in it.
    for (QLineEdit* field :
         {m_passwordField, m_unmaskedPasswordField, m_confirmationField, m_unmaskedConfirmationField})
        if (field)
            field->clear();
}

void QKSetupViewController::setPasswordControlsEnabled(bool enabled)
{
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_passwordField, m_unmaskedPasswordField, m_confirmationField,
                                         m_unmaskedConfirmationField, m_maskingButton})
        control->setEnabled(enabled);
    m_passwordButton->setEnabled(enabled && _passwordsAreValid());
}

void QKSetupViewController::setPassword()
{
    // Return and the button both lead here; once creation has begun or succeeded, further presses
    // do nothing.
    if (m_creatingDatabase || m_hasDatabaseBeenCreated)
        return;
    if (!_passwordsAreValid()) {
        m_errorField->setText(tr("Password is not valid, try again"));
        m_errorField->show();
        return;
    }
    m_errorField->hide();
    m_spinningIndicator->show();
    m_spinningIndicator->startAnimation();
    setPasswordControlsEnabled(false);
    // The password is read from the shown field and copied before the work leaves this thread; the
    // fields stay filled until creation succeeds.
    const SecureString password = SecureString::fromQString(visiblePasswordField()->text());
    // The work may outlast the setup; the QPointer turns null then and the result is dropped.
    QPointer<QKSetupViewController> self(this);
    _createDatabaseWithPassword(password, false, [self](bool created) {
        if (self)
            self->didCreateDatabaseWithTypedPassword(created);
    });
}

void QKSetupViewController::didCreateDatabaseWithTypedPassword(bool created)
{
    m_spinningIndicator->stopAnimation();
    m_spinningIndicator->hide();
    if (!created) {
        // The user may try again; nothing was kept of the failed vault.
        setPasswordControlsEnabled(true);
        return;
    }
    // The flag is set when the cloud pages collected an account name. Storing the account entry
    // and the sync key needs the vault, so this could not happen earlier.
    if (m_initializeCloudAfterCreatingDatabase)
        initializeRurureruCloudAfterDatabase();
    clearPasswordFields();
    _nextStep();
}

// ---------------------------------------------------------------------------------------------
// The database

void QKSetupViewController::_createDatabaseWithPassword(const SecureString& password,
                                                        bool deferInstallingSampleData,
                                                        std::function<void(bool created)> completion)
{
    // Both ways of getting a vault come here: the typed password and the scanned one. The
    // completion is called with false after the user has seen the error, or with true once the
    // vault is open. Without a document it runs before this function returns, otherwise later on
    // the main queue.
    QPointer<QKDocument> document = vaultDocument();
    if (!document) {
        QVLog("First-run setup found no vault document to create the database in");
        Alert::fromError(
            Error(QKDocumentErrorDomain(), 2, tr("The vault could not be created."), tr("No vault is open.")),
            view()->window())
            ->runModal();
        completion(false);
        return;
    }
    // Set before the job is queued, so that a second request meanwhile is turned away by the
    // callers' checks.
    m_creatingDatabase = true;
    // A scanned key passes true here and a typed password false; the document is told before
    // creation starts.
    document->setDefersInstallingInitialDataOnDbCreation(deferInstallingSampleData);
    VeilDBManager* manager = &document->veilDBManager();
    QPointer<QKSetupViewController> self(this);
    // Serialised with the manager's other work, but off the main thread so that the window stays
    // responsive while the key is derived.
    Dispatch::global(Priority::High, [self, document, manager, password, completion = std::move(completion)] {
        bool created = false;
        Error error;
        // The block writes to locals by reference and created is read right after it, which relies
        // on inQueue returning only when the block has run.
        manager->inQueue([&] {
            created = manager->createRurureruDatabaseWithPassword(password, &error);
            if (created)
                QVSession::sharedSession().sessionClient().setSessionManager(
                    std::make_shared<QVSessionManager>(*manager));
        });
        Dispatch::main([self, document, created, error, completion] {
            // The flags change before the completion runs, because _nextStep reads
            // m_hasDatabaseBeenCreated. The completion is called even if the controller is gone,
            // and checks that for itself.
            if (self) {
                self->m_creatingDatabase = false;
                self->m_hasDatabaseBeenCreated = created;
            }
            if (!created) {
                QVLog(QStringLiteral("First-run setup could not create the vault: %1").arg(error.fullText()));
                Alert::fromError(error, self && self->isViewLoaded() ? self->view()->window() : nullptr)
                    ->runModal();
                completion(false);
                return;
            }
            // The application is unlocked and the sync services are started before the completion,
            // which may go on to store a scanned key or set up the account.
            if (AppDelegate* application = AppDelegate::shared())
                application->setIsLocked(false);
            if (document)
                document->initializeSyncServices();
            completion(true);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Fingerprint unlock

void QKSetupViewController::enableTouchIDLogin()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Switched on first and taken back on each failure below, so the setting stays on only when
    // the keyring has accepted the password.
    defaults.setBool(true, QKTouchIDEnabledKey);
    const bool optedIn = defaults.boolForKey(QKAnonymousStatisticsPreference);
    Error error;
    std::unique_ptr<QVKeychainItem> item = QVKeychainItem::initWithAccountName(
        kTouchIDKeychainAccountName, tr("Authenticate to enable fingerprint login for Rurureru"), &error);
    if (!item) {
        Alert::fromError(error, view()->window())->runModal();
        defaults.setBool(false, QKTouchIDEnabledKey);
        showSyncSetup();
        return;
    }
    QKDocument* document = vaultDocument();
    // The typed text has been cleared by now, and a scanned password was never in the fields, so
    // the manager's cached copy is stored.
    const SecureString password = document ? document->veilDBManager().cachedPassword() : SecureString();
    // An item left from an earlier setup is overwritten; only when none is found is a new one
    // added.
    int status = item->updatePassword(password);
    if (status == QVKeychainItem::statusItemNotFound)
        status = item->addPassword(password);
    if (status != QVKeychainItem::statusSuccess) {
        defaults.setBool(false, QKTouchIDEnabledKey);
        if (status != QVKeychainItem::statusUserCancelled)
            Alert::fromError(QVKeychainItem::errorMessageForStatus(status), view()->window())->runModal();
    } else if (optedIn) {
        QVStatisticsMessenger::postAction(QVStatisticsActionTouchIDEnabled);
    }
    // The setup goes on after a failure too, since fingerprint unlock is not needed for the vault.
    showSyncSetup();
}

void QKSetupViewController::disableTouchIDLogin()
{
    // Declining also removes a password that an earlier setup may have left in the keyring, so
    // that the setting and the stored item agree.
    UserDefaults::standardUserDefaults().setBool(false, QKTouchIDEnabledKey);
    Error error;
    std::unique_ptr<QVKeychainItem> item =
        QVKeychainItem::initWithAccountName(kTouchIDKeychainAccountName, QString(), &error);
    if (!item) {
        Alert::fromError(error, view()->window())->runModal();
        showSyncSetup();
        return;
    }
    const int status = item->removePassword();
    // Having nothing to remove is as good as a removal, and on a first setup it is the expected
    // answer.
    if (status == QVKeychainItem::statusSuccess || status == QVKeychainItem::statusItemNotFound)
        QVStatisticsMessenger::postAction(QVStatisticsActionTouchIDDisabled);
    else
        Alert::fromError(QVKeychainItem::errorMessageForStatus(status), view()->window())->runModal();
    showSyncSetup();
}

// ---------------------------------------------------------------------------------------------
// Statistics and password review

void QKSetupViewController::enableStatistics()
{
    // The Continue button comes here for both answers; the box decides. Refusal is written down as
    // false rather than left unset, and nothing is posted.
    if (m_enableStatisticsSwitch->isChecked()) {
        if (AppDelegate* application = AppDelegate::shared())
            application->enableStatistics();
        // The message names where the user left the cloud pages, for example intro after skipping
        // at the welcome tab.
        QVStatisticsMessenger::sharedMessenger()->postObject(
            {{QStringLiteral("action"),
              QVStatisticsMessenger::nameForStatisticsAction(QVStatisticsActionSetupStatistics)},
             {QStringLiteral("step"), abortLocationName()}},
            QVStatisticsMessageTypeAction);
    } else {
        UserDefaults::standardUserDefaults().setBool(false, QKAnonymousStatisticsPreference);
    }
    _nextStep();
}

void QKSetupViewController::disableStatistics()
{
    _nextStep();
}

void QKSetupViewController::learnMore()
{
    openHelpLinkOrShowAddress(kStatisticsDetailsURLKey, view()->window());
}

void QKSetupViewController::enablePasswordReview()
{
    UserDefaults::standardUserDefaults().setBool(true, kPreferenceEnablePwnedDetection);
    _nextStep();
}

void QKSetupViewController::disablePasswordReview()
{
    UserDefaults::standardUserDefaults().setBool(false, kPreferenceEnablePwnedDetection);
    _nextStep();
}

void QKSetupViewController::learnMorePwned()
{
    openHelpLinkOrShowAddress(kPasswordReviewHelpURLKey, view()->window());
}

// ---------------------------------------------------------------------------------------------
// Cloud account pages

void QKSetupViewController::accountSetupSkipButtonPressed(unsigned location)
{
    // Recorded now, used when the statistics step reports it. From the welcome step this leads to
    // the master password.
    setAbortLocation(location);
    _nextStep();
}

void QKSetupViewController::accountSetupCompletedContinueButtonPressed()
{
    // With the account in progress, _nextStep asks for a password if there is no vault yet and
    // otherwise goes past that step.
    setAbortLocation(AbortCompleted);
    _nextStep();
}

void QKSetupViewController::accountSetupShouldPersistAccountDetails(const QVRurureruCloudUser& user)
{
    // A copy waits here until the vault exists; initializeRurureruCloudAfterDatabase saves and
    // then drops it.
    m_cloudUserToPersist = user;
}

void QKSetupViewController::accountSetupCollectedUsername(const QString& username)
{
    // Both are set before the answer arrives, so a user who goes on without waiting still gets the
    // password step and the cloud set-up after it.
    m_currentStep = StepCloudAccountInProgress;
    m_initializeCloudAfterCreatingDatabase = true;
    if (!m_cloud)
        return;
    QPointer<QKSetupViewController> self(this);
    m_cloud->doesAccountExistForEmail(username, [self, username](bool exists, const Error& error) {
        // The hop to the main queue comes before any use of the controller, which may be gone by
        // then, as may its pages.
        Dispatch::main([self, username, exists, error] {
            if (!self || !self->m_accountTabViewController)
                return;
            // An existing account takes precedence. No account and no error opens the create page;
            // a failed check returns to the welcome page with the error, as nothing is known about
            // the address.
            if (exists) {
                self->_accountExistsAlreadyForUsername(username);
            } else if (error.isNull()) {
                self->m_accountTabViewController->showCreateAccountWithUsername(username);
            } else {
                QVLog(QStringLiteral(
                          "Unexpected error encountered while checking for a Rurureru Cloud account: %1")
                          .arg(error.fullText()));
                self->m_accountTabViewController->showWelcomeWithError(error);
            }
        });
    });
}

void QKSetupViewController::_accountExistsAlreadyForUsername(const QString& username)
{
    QPointer<QKSetupViewController> self(this);
    m_cloud->showAccountExistsSheet(view()->window(), username, [self](int response) {
        if (!self || !self->m_accountTabViewController)
            return;
        // Runs for each answer; after Cancel it is the only step, and the user can enter another
        // address.
        self->m_accountTabViewController->resetWelcomeControls();
        if (response == QKSetupCloudServices::AccountExistsSetUpLater) {
            self->accountSetupSkipButtonPressed(AbortIntro);
        } else if (response == QKSetupCloudServices::AccountExistsScanSyncKey) {
            Dispatch::main([self] {
                if (self && self->m_accountTabViewController)
                    self->m_accountTabViewController->showWelcomeSyncKeyScanning();
            });
        }
    });
}

void QKSetupViewController::accountSetupCollectedSyncKeyScanResult(const LCSyncKeyScanResult& result)
{
    m_currentStep = StepCloudAccountInProgress;
    if (m_creatingDatabase || m_hasDatabaseBeenCreated)
        return;
    QPointer<QKSetupViewController> self(this);
    _createDatabaseWithPassword(result.masterPassword, true, [self, result](bool created) {
        if (self && created)
            self->_setSyncKeyUsingScanResult(result);
    });
}

void QKSetupViewController::_setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result)
{
    if (!m_cloud)
        return;
    QPointer<QKSetupViewController> self(this);
    // The scan result is copied into both lambdas because the overwrite answer in
    // handleSyncKeyResult stores it again.
    m_cloud->setSyncKeyUsingScanResult(result, [self, result](bool success, const Error& error) {
        Dispatch::main([self, result, success, error] {
            if (self)
                self->handleSyncKeyResult(result, success, error);
        });
    });
}

void QKSetupViewController::handleSyncKeyResult(const LCSyncKeyScanResult& result, bool success,
                                                const Error& error)
{
    // There are four outcomes: success; a stored key that lacks a sign-in, which opens the sign-in
    // page; a different key already in place, which may be overwritten; and any other error, which
    // is shown before the setup goes on.
    if (success) {
        QVSyncConfiguration& configuration = RurureruSyncState::sharedState().syncConfiguration();
        configuration.setHasSyncKey(true);
        UserDefaults::standardUserDefaults().setObject(QKSyncTypeQuorvat, QKSyncTypePreferenceKey);
        configuration.setSyncServiceType(0);
        if (!m_accountTabViewController)
            return;
        if (!result.authorizationId.isEmpty())
            m_accountTabViewController->showSuccess();
        else
            m_accountTabViewController->showSuccessWithNoLCAccountInfo();
        return;
    }
    if (error.code() == QKSetupCloudServices::SyncKeyStoredButSignInFailed) {
        if (m_accountTabViewController)
            m_accountTabViewController->showSignInWithUsername(QString(), error);
        return;
    }
    if (error.code() != QKSetupCloudServices::SyncKeyDifferentKeyExists) {
        showErrorAndGoOnFromPasswordStep(error);
        return;
    }
    std::unique_ptr<Alert> alert = alertWithError(error, kSyncKeyHelpURLKey, view()->window());
    // The order counts: the second button added is the one the test below takes as consent. Any
    // other answer leaves the key and the page as they are.
    alert->addButton(tr("Cancel"));
    alert->addButton(tr("Overwrite"));
    if (alert->runModal() != ModalResponse::SecondButton)
        return;
    Error deleteError;
    if (!m_cloud || !m_cloud->deleteSyncKeyChangesetRemotesAndChangesetDb(&deleteError)) {
        showErrorAndGoOnFromPasswordStep(deleteError);
        return;
    }
    // Tries the same scan again now that the old key's data is gone; the answer comes back to
    // handleSyncKeyResult.
    _setSyncKeyUsingScanResult(result);
}

void QKSetupViewController::showErrorAndGoOnFromPasswordStep(const Error& error)
{
    Alert::fromError(error, view()->window())->runModal();
    // The vault exists when this is called, so the position is put back to the password step, and
    // _nextStep goes on to the fingerprint or the statistics.
    m_currentStep = StepPassword;
    _nextStep();
}

void QKSetupViewController::initializeRurureruCloudAfterDatabase()
{
    // Cleared first, so the cloud set-up is not repeated.
    m_initializeCloudAfterCreatingDatabase = false;
    QKDocument* document = vaultDocument();
    if (!m_cloud || !document)
        return;
    // Details are present only if the account pages handed over an account to keep. It gets a new
    // sync key, and the reminder to back it up only if that key was stored. A failure is just
    // logged, and the rest goes on.
    if (m_cloudUserToPersist) {
        m_cloud->saveEntryWithCloudUser(document->veilDBManager(), *m_cloudUserToPersist);
        m_cloudUserToPersist.reset();
        Error error;
        if (m_cloud->generateAndSetSyncKey(&error))
            m_cloud->setupBackupSyncKeyReminder();
        else
            QVLog(
                QStringLiteral("Error generating and setting a new Sync Key during Rurureru Cloud setup: %1")
                    .arg(error.fullText()));
    }
    m_cloud->cacheAccountId();
    // The callbacks below may run after the services are gone, so they hold no ownership and
    // polling is skipped then.
    std::weak_ptr<QKSetupCloudServices> services = m_cloud;
    m_cloud->initializeRurureruCloudService([services] {
        Dispatch::global(Priority::High, [services] {
            // Ending the session runs on the global queue, and polling starts back on the main
            // queue only after it returns.
            QVSession::sharedSession().endSession();
            Dispatch::main([services] {
                if (const auto cloud = services.lock())
                    cloud->startEndSessionPolling();
            });
        });
    });
}

} // namespace rr
