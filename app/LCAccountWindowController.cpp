/*
 * Signs a user in to the cloud or registers a new account, and hosts both forms in one window
 * beside a page for signing out and deleting data. The forms know nothing of their host: they
 * report through callback members that the host fills in, and LCAccountTabView uses these to
 * switch pages. Network answers come back in callbacks, which go through the main queue before
 * touching widgets and hold the form by QPointer, since it may be closed by then. A successful
 * sign-in or registration also makes the cloud the sync service. A new account is handed on to be
 * stored in the unlocked vault.
 */
#include "app/LCAccountWindowController.h"

#include "app/AppDelegate.h"
#include "app/QKDocument.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/QVPasswords/QVPasswordGenerator.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Workspace.h"
#include "uikit/QKMaskToggleView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace rr {

namespace {

QString normalized(const QLineEdit* field)
{
    return field->text().trimmed().toLower();
}

// The label starts hidden, so a form shows no empty message line. Callers set a text and then call
// show(). The parent owns the label.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& style = {})
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setStyleSheet(style);
    label->hide();
    return label;
}

// At rest the bar has the range 0 to 1 and is empty; spin() switches it between that state and the
// busy one.
QProgressBar* makeSpinner(QWidget* parent)
{
    auto* spinner = new QProgressBar(parent);
    spinner->setObjectName(QStringLiteral("spinner"));
    spinner->setRange(0, 1);
    spinner->setTextVisible(false);
    spinner->setMaximumHeight(6);
    return spinner;
}

void spin(QProgressBar* spinner, bool on)
{
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator. Going
    // back to 0..1 with the value 0 stops it and leaves it empty.
    spinner->setRange(0, on ? 0 : 1);
    spinner->setValue(0);
}

// After a sign-in the vault syncs through the cloud.
void makeCloudTheSyncService()
{
    // The choice is kept in two places, the stored preference and the shared sync configuration.
    // Change them together, or the two will name different services.
    UserDefaults::standardUserDefaults().setObject(QKSyncTypeQuorvat, QKSyncTypePreferenceKey);
    RurureruSyncState::sharedState().syncConfiguration().setSyncServiceType(
        QVSyncConfiguration::ServiceCloud);
}

// The label's mnemonic goes to the field the user types the password into.
QLabel* passwordLabel(QKMaskToggleView* view, QWidget* parent)
{
    auto* label = new QLabel(QObject::tr("&Password:"), parent);
    // QFormLayout sets a buddy by itself only for labels it makes from a string, and would then
    // pick the whole mask view. The label is therefore built by hand and tied to the inner text
    // field.
    label->setBuddy(view->activeTextField());
    return label;
}

const QString kErrorStyle = QStringLiteral("color: #c0392b;");

} // namespace

bool validateEmailAddress(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    return text.size() <= 254 && pattern.match(text).hasMatch();
}

// ---------------------------------------------------------------------------------------------
// Sign-in form

LCSignInViewController::LCSignInViewController(QWidget* parent) : QWidget(parent)
{
    // Builds the password and e-mail link tabs over a shared spinner, message labels and button
    // row. Nothing is sent from here; the requests start in signIn() and signInWithCredentials().
    setObjectName(QStringLiteral("LCSignInViewController"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Sign in to Rurureru Cloud"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(title);

    signInSwitcherTabView = new QTabWidget(this);
    signInSwitcherTabView->setObjectName(QStringLiteral("signInSwitcherTabView"));
    auto* passwordTab = new QWidget;
    passwordTab->setObjectName(QStringLiteral("1"));
    auto* passwordForm = new QFormLayout(passwordTab);
    emailField = new QLineEdit(passwordTab);
    emailField->setObjectName(QStringLiteral("emailField"));
    emailField->setPlaceholderText(tr("name@example.com"));
    maskToggleView = new QKMaskToggleView(passwordTab);
    maskToggleView->setObjectName(QStringLiteral("maskToggleView"));
    maskToggleView->setPlaceholderString(tr("Password"));
    // As the delegate, the form gets the Return key of the password field in
    // maskViewReturnKeyPressed(), so that field needs no returnPressed connection below.
    maskToggleView->setDelegate(this);
    passwordForm->addRow(tr("&Email:"), emailField);
    passwordForm->addRow(passwordLabel(maskToggleView, passwordTab), maskToggleView);
    auto* linkTab = new QWidget;
    linkTab->setObjectName(QStringLiteral("2"));
    auto* linkForm = new QFormLayout(linkTab);
    magicLinkEmailField = new QLineEdit(linkTab);
    magicLinkEmailField->setObjectName(QStringLiteral("magicLinkEmailField"));
    magicLinkEmailField->setPlaceholderText(tr("name@example.com"));
    linkForm->addRow(tr("E&mail:"), magicLinkEmailField);
    linkForm->addRow(new QLabel(tr("We will e-mail you a link that signs this computer in."), linkTab));
    // The order of the tabs matters: validate(), signIn(), showEvent() and the button text all
    // compare the current index with 0 for the password and 1 for the link.
    signInSwitcherTabView->addTab(passwordTab, tr("Password"));
    signInSwitcherTabView->addTab(linkTab, tr("Email Link"));
    layout->addWidget(signInSwitcherTabView);

    spinner = makeSpinner(this);
    layout->addWidget(spinner);
    signingInLabel = makeLabel(this, "signingInLabel");
    errorLabel = makeLabel(this, "errorLabel", kErrorStyle);
    layout->addWidget(signingInLabel);
    layout->addWidget(errorLabel);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    skipButton = new QPushButton(tr("Skip"), this);
    skipButton->setObjectName(QStringLiteral("skipButton"));
    auto* createInstead = new QPushButton(tr("Create &Account…"), this);
    createInstead->setObjectName(QStringLiteral("showCreateAccountInstead"));
    submitButton = new QPushButton(tr("Sign In"), this);
    submitButton->setObjectName(QStringLiteral("submitButton"));
    submitButton->setDefault(true);
    buttons->addWidget(skipButton);
    buttons->addWidget(createInstead);
    buttons->addStretch(1);
    buttons->addWidget(submitButton);
    layout->addLayout(buttons);

    // The button and the Return key in either address field share one slot, which picks the kind
    // of sign-in from the tab that is open.
    connect(submitButton, &QPushButton::clicked, this, &LCSignInViewController::signIn);
    connect(magicLinkEmailField, &QLineEdit::returnPressed, this, &LCSignInViewController::signIn);
    connect(emailField, &QLineEdit::returnPressed, this, &LCSignInViewController::signIn);
    // The callback is looked up at the click, not at connection time, so the host may set it after
    // construction or leave it empty.
    connect(skipButton, &QPushButton::clicked, this, [this] {
        if (skipButtonPressed)
            skipButtonPressed();
    });
    connect(createInstead, &QPushButton::clicked, this, [this] {
        if (showCreateAccount)
            showCreateAccount();
    });
    connect(signInSwitcherTabView, &QTabWidget::currentChanged, this,
            [this](int index) { submitButton->setText(index == 0 ? tr("Sign In") : tr("Send Email Link")); });
}

// Settings made by the host before the form appears take effect here: the Skip button, a preset
// address and an earlier sign-in error. An empty preset leaves the typed address alone.
void LCSignInViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    skipButton->setVisible(m_showsSetupNavigationControls);
    if (!m_cloudUserEmail.isEmpty())
        emailField->setText(m_cloudUserEmail);
    if (!m_authError.isNull()) {
        errorLabel->setText(m_authError.localizedDescription());
        errorLabel->show();
    }
    QWidget* first = signInSwitcherTabView->currentIndex() == 0 ? emailField : magicLinkEmailField;
    // Focus is set in a later turn of the main queue, once this show event has been handled. The
    // QPointer covers a form that is destroyed in between.
    Dispatch::main([first = QPointer<QWidget>(first)] {
        if (first)
            first->setFocus();
    });
}

void LCSignInViewController::maskViewReturnKeyPressed(QLineEdit* sender)
{
    (void)sender;
    signIn();
}

// Checks the fields of the open tab and reports the first problem. Although const, it writes the
// text into errorLabel, but leaves showing it to the caller. On the password tab a missing
// password is reported before a malformed address: "foo" with no password gives "Password is
// required", and with one "Invalid email address".
bool LCSignInViewController::validate(QString* errorText) const
{
    QString text;
    if (signInSwitcherTabView->currentIndex() == 0) {
        const QString email = normalized(emailField);
        if (email.isEmpty())
            text = tr("Email address is required");
        else if (maskToggleView->activeTextField()->text().isEmpty())
            text = tr("Password is required");
        else if (!validateEmailAddress(email))
            text = tr("Invalid email address");
    } else {
        const QString email = normalized(magicLinkEmailField);
        if (email.isEmpty())
            text = tr("Email address is required");
        else if (!validateEmailAddress(email))
            text = tr("Invalid email address");
    }
    errorLabel->setText(text);
    if (errorText)
        *errorText = text;
    return text.isEmpty();
}

// Ties the submit button to the spinner, so a second request can't be started from the button
// while one is running. Both kinds of sign-in call it with false when their answer arrives.
void LCSignInViewController::setBusy(bool busy)
{
    submitButton->setEnabled(!busy);
    spin(spinner, busy);
}

// Messages of the last attempt are cleared first. After a failed check the button is enabled again
// at once, since no callback will follow to do it.
void LCSignInViewController::signIn()
{
    errorLabel->hide();
    signingInLabel->hide();
    submitButton->setEnabled(false);
    if (!validate(nullptr)) {
        errorLabel->show();
        submitButton->setEnabled(true);
        return;
    }
    // The link tab ends here: asking for a link signs nobody in, so signInComplete isn't called.
    // The token from a link takes the other way, through signInWithCredentials().
    if (signInSwitcherTabView->currentIndex() == 1) {
        spin(spinner, true);
        signingInLabel->setText(tr("Sending Email link"));
        signingInLabel->show();
        QPointer<LCSignInViewController> self(this);
        QVCloudClient::sharedClient().sendMagicLinkForEmail(
            normalized(magicLinkEmailField), [self](const QVCloudResult& result) {
                // The result is copied into the block because the reference passed to the callback
                // need not outlive it. The form is checked inside the block, on the queue where it
                // would be destroyed.
                Dispatch::main([self, result] {
                    if (!self)
                        return;
                    self->setBusy(false);
                    if (result.success) {
                        self->signingInLabel->setText(tr("Link sent, check your Email"));
                        return;
                    }
                    self->signingInLabel->hide();
                    // An error without a description still gives the user a message: "Failed to
                    // send Email link:Unknown Error".
                    const QString reason = result.error.localizedDescription().isEmpty()
                                               ? tr("Unknown Error")
                                               : result.error.localizedDescription();
                    self->errorLabel->setText(
                        QStringLiteral("%1:%2").arg(tr("Failed to send Email link"), reason));
                    self->errorLabel->show();
                });
            });
        return;
    }
    // The address is normalized, but the password goes out exactly as typed.
    signInWithCredentials(
        {normalized(emailField), SecureString::fromQString(maskToggleView->activeTextField()->text()), {}});
}

// Picks the text to show for a failed sign-in. Code 10 gives the description and, on a second
// line, the reason if there is one. Other codes give the reason alone, or the description when the
// reason is empty.
QString LCSignInViewController::messageForError(const Error& error, bool replaceInvalidToken)
{
    QString message;
    if (error.code() == 10) {
        message = error.localizedDescription();
        if (!error.localizedFailureReason().isEmpty())
            message += QLatin1Char('\n') + error.localizedFailureReason();
    } else {
        message = error.localizedFailureReason().isEmpty() ? error.localizedDescription()
                                                           : error.localizedFailureReason();
    }
    // The whole message must equal "Invalid token" to be replaced. With code 10, a description
    // "Failed" and the reason "Invalid token" make a two-line text, which stays as it is; with
    // another code the reason stands alone and is replaced.
    if (replaceInvalidToken && message == QLatin1String("Invalid token"))
        message = tr("Invalid or expired sign-in link. Please request a new sign-in link.");
    return message;
}

// Takes credentials from signIn() or directly from a caller that holds a token. With a token the
// link tab is opened first, so the form matches the kind of sign-in under way; this also changes
// the button's text.
void LCSignInViewController::signInWithCredentials(const LCSignInCredentials& credentials)
{
    if (credentials.hasToken())
        signInSwitcherTabView->setCurrentIndex(1);
    errorLabel->hide();
    submitButton->setEnabled(false);
    signingInLabel->setText(tr("Signing in..."));
    signingInLabel->show();
    spin(spinner, true);
    QPointer<LCSignInViewController> self(this);
    QVCloudClient::sharedClient().getAccessTokenUsingCredentials(
        credentials, [self](const QVCloudResult& result) {
            // The sync service is switched before the form is checked, so a sign-in that succeeds
            // after the window has closed still takes effect. A failure is logged here for the
            // same reason.
            if (result.success) {
                makeCloudTheSyncService();
            } else {
                QVLogger::sharedLogger().addTextToLog(
                    QStringLiteral("Attempt to login to Rurureru Cloud from account window failed: %1")
                        .arg(result.error.fullText()));
            }
            Dispatch::main([self, result] {
                if (!self)
                    return;
                self->setBusy(false);
                self->signingInLabel->hide();
                if (!result.success) {
                    self->errorLabel->setText(messageForError(result.error, true));
                    self->errorLabel->show();
                    return;
                }
                self->errorLabel->hide();
                // The password doesn't stay in the form after a successful sign-in. After a
                // failure both fields keep their text, so the user can correct it and try again.
                self->maskToggleView->activeTextField()->clear();
                self->emailField->clear();
                // Called last, when the form is back at rest, because the host may switch to
                // another page in it.
                if (self->signInComplete)
                    self->signInComplete();
            });
        });
}

// ---------------------------------------------------------------------------------------------
// Creation form

LCCreateAccountViewController::LCCreateAccountViewController(QWidget* parent) : QWidget(parent)
{
    // Builds the registration form. The generator is made once and kept, since both showEvent()
    // and the checkbox ask it for passwords.
    setObjectName(QStringLiteral("LCCreateAccountViewController"));
    m_passwordGenerator = std::make_unique<QVPasswordGenerator>(1, QVPasswordSuggestionDefaultLengthRandom);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Create a Rurureru Cloud account"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(title);
    auto* form = new QFormLayout;
    emailField = new QLineEdit(this);
    emailField->setObjectName(QStringLiteral("emailField"));
    emailField->setPlaceholderText(tr("name@example.com"));
    maskToggleView = new QKMaskToggleView(this);
    maskToggleView->setObjectName(QStringLiteral("maskToggleView"));
    maskToggleView->setPlaceholderString(tr("Password"));
    maskToggleView->setDelegate(this);
    firstNameField = new QLineEdit(this);
    firstNameField->setObjectName(QStringLiteral("firstNameField"));
    lastNameField = new QLineEdit(this);
    lastNameField->setObjectName(QStringLiteral("lastNameField"));
    form->addRow(tr("&Email:"), emailField);
    form->addRow(tr("&First name:"), firstNameField);
    form->addRow(tr("&Last name:"), lastNameField);
    form->addRow(passwordLabel(maskToggleView, this), maskToggleView);
    layout->addLayout(form);
    generatorCheckboxButton = new QCheckBox(tr("Use a generated password"), this);
    generatorCheckboxButton->setObjectName(QStringLiteral("generatorCheckboxButton"));
    // Ticked before its signal is connected, so generatorCheckboxToggled() doesn't run during
    // construction. The first password comes from showEvent().
    generatorCheckboxButton->setChecked(true);
    tosCheckboxButton = new QCheckBox(tr("I agree to the &Terms of Service"), this);
    tosCheckboxButton->setObjectName(QStringLiteral("tosCheckboxButton"));
    auto* tosLink = new QPushButton(tr("Terms of Service…"), this);
    tosLink->setObjectName(QStringLiteral("showTermsOfService"));
    tosLink->setFlat(true);
    auto* tosRow = new QHBoxLayout;
    tosRow->addWidget(tosCheckboxButton);
    tosRow->addWidget(tosLink);
    tosRow->addStretch(1);
    layout->addWidget(generatorCheckboxButton);
    layout->addLayout(tosRow);
    spinner = makeSpinner(this);
    layout->addWidget(spinner);
    errorLabel = makeLabel(this, "errorLabel", kErrorStyle);
    layout->addWidget(errorLabel);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    skipButton = new QPushButton(tr("Skip"), this);
    skipButton->setObjectName(QStringLiteral("skipButton"));
    auto* signInInstead = new QPushButton(tr("&Sign In Instead…"), this);
    signInInstead->setObjectName(QStringLiteral("showSignInInstead"));
    submitButton = new QPushButton(tr("Create Account"), this);
    submitButton->setObjectName(QStringLiteral("submitButton"));
    submitButton->setDefault(true);
    buttons->addWidget(skipButton);
    buttons->addWidget(signInInstead);
    buttons->addStretch(1);
    buttons->addWidget(submitButton);
    layout->addLayout(buttons);

    connect(submitButton, &QPushButton::clicked, this, &LCCreateAccountViewController::createAccount);
    connect(generatorCheckboxButton, &QCheckBox::toggled, this,
            &LCCreateAccountViewController::generatorCheckboxToggled);
    connect(tosLink, &QPushButton::clicked, this,
            [] { Workspace::openURL(QVCloudClient::sharedClient().URLForTOS()); });
    connect(signInInstead, &QPushButton::clicked, this, [this] {
        if (showSignIn)
            showSignIn();
    });
    connect(skipButton, &QPushButton::clicked, this, [this] {
        if (skipButtonPressed)
            skipButtonPressed();
    });
    // textEdited is sent for typing but not for setText(), so an old error disappears when the
    // user starts correcting it, while text set by code leaves it in place.
    for (QLineEdit* field : {emailField, firstNameField, lastNameField, maskToggleView->activeTextField()})
        connect(field, &QLineEdit::textEdited, errorLabel, &QLabel::hide);
}

// Destroying the generator needs its complete type, which this source file includes.
LCCreateAccountViewController::~LCCreateAccountViewController() = default;

void LCCreateAccountViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    skipButton->setVisible(m_showsSetupNavigationControls);
    if (!m_cloudUserEmail.isEmpty())
        emailField->setText(m_cloudUserEmail);
    // Each showing puts a newly generated password into the field, replacing the text that was
    // there.
    maskToggleView->activeTextField()->setText(m_passwordGenerator->generate());
    Dispatch::main([field = QPointer<QLineEdit>(emailField)] {
        if (field)
            field->setFocus();
    });
}

void LCCreateAccountViewController::maskViewReturnKeyPressed(QLineEdit* sender)
{
    (void)sender;
    createAccount();
}

// Ticking the box fills in a new password, so unticking and ticking again gives a different one.
// Unticking empties the field and moves the focus there for the user to type a password.
void LCCreateAccountViewController::generatorCheckboxToggled()
{
    errorLabel->hide();
    QLineEdit* field = maskToggleView->activeTextField();
    if (generatorCheckboxButton->isChecked()) {
        field->setText(m_passwordGenerator->generate());
        field->setCursorPosition(int(field->text().size()));
    } else {
        field->clear();
        field->setFocus();
    }
}

// Finds the first missing or invalid entry, going from the address to the terms checkbox. Unlike
// the check in the sign-in form it touches no label: the text is returned through errorText, which
// may be null.
bool LCCreateAccountViewController::_isFormValid(QString* errorText) const
{
    const QString email = normalized(emailField);
    QString text;
    if (email.isEmpty())
        text = tr("Email address is required");
    else if (!validateEmailAddress(email))
        text = tr("Invalid email address");
    else if (maskToggleView->activeTextField()->text().isEmpty())
        text = tr("Password is required");
    else if (firstNameField->text().isEmpty())
        text = tr("First name is required");
    else if (lastNameField->text().isEmpty())
        text = tr("Last name is required");
    else if (!tosCheckboxButton->isChecked())
        text = tr("Agreement to the Terms of Service is required");
    if (errorText)
        *errorText = text;
    return text.isEmpty();
}

// Registers the account, then signs in with the same credentials, then creates a sync key if one
// is needed, and last tells the host. The steps depend on each other: signing in needs the
// account, and a failure at either of the first two ends the chain with a message.
void LCCreateAccountViewController::createAccount()
{
    errorLabel->hide();
    submitButton->setEnabled(false);
    QString text;
    if (!_isFormValid(&text)) {
        errorLabel->setText(text);
        errorLabel->show();
        submitButton->setEnabled(true);
        return;
    }
    // Without a server configuration the user gets an empty host name.
    const std::optional<CloudServerConfiguration> server =
        RurureruSyncState::sharedState().serverConfiguration();
    const QVRurureruCloudUser user = QVRurureruCloudUser::userWithEmail(
        normalized(emailField), SecureString::fromQString(maskToggleView->activeTextField()->text()),
        firstNameField->text(), lastNameField->text(), server ? server->hostname() : QString());
    spin(spinner, true);
    QPointer<LCCreateAccountViewController> self(this);
    // Copied now because the callback may run when the form is gone, and the key step below
    // doesn't check for the form.
    const bool independent = m_presentedIndependently;
    QVCloudClient::sharedClient().createUserAccountForRurureruCloudUser(user, [self, user, independent](
                                                                                  const QVCloudResult&
                                                                                      created) {
        if (!created.success) {
            QVLogger::sharedLogger().addTextToLog(
                QStringLiteral("Attempt to register for Rurureru Cloud failed: %1")
                    .arg(created.error.fullText()));
            Dispatch::main([self, created] {
                if (!self)
                    return;
                spin(self->spinner, false);
                self->submitButton->setEnabled(true);
                self->errorLabel->setText(created.error.localizedDescription());
                self->errorLabel->show();
            });
            return;
        }
        // The account exists from here on, even if the sign-in below fails. The host is told now,
        // so it can keep the new credentials in either case.
        Dispatch::main([self, user] {
            if (self && self->cloudAccountCreated)
                self->cloudAccountCreated(user);
        });
        Error error;
        // This sign-in returns its result directly instead of through a callback, so the steps
        // after it can simply follow in order.
        const bool signedIn = QVCloudClient::sharedClient().signIn({user.email, user.password, {}}, &error);
        if (!signedIn) {
            QVLogger::sharedLogger().addTextToLog(
                QStringLiteral("Attempt to login to Rurureru Cloud after regisration failed: %1")
                    .arg(error.fullText()));
            Dispatch::main([self, error] {
                if (!self)
                    return;
                spin(self->spinner, false);
                // The text about an expired link is turned off here, because this sign-in used a
                // password and no link.
                self->errorLabel->setText(LCSignInViewController::messageForError(error, false));
                self->errorLabel->show();
            });
            return;
        }
        VeilDBManager& manager = VeilDBManager::sharedManager();
        // A key is made only for a form presented on its own, with the vault open and no key noted
        // in the configuration. The engine is then asked as well, so that a key it already has is
        // not replaced. The configuration is updated after the key has been generated.
        if (independent && manager.isDatabaseUnlocked() &&
            !RurureruSyncState::sharedState().syncConfiguration().hasSyncKey()) {
            QVSyncEngine engine(manager);
            if (!engine.hasSyncKey()) {
                engine.generateSyncKey();
                RurureruSyncState::sharedState().syncConfiguration().setHasSyncKey(true);
            }
        }
        Dispatch::main([self] {
            if (!self)
                return;
            spin(self->spinner, false);
            self->submitButton->setEnabled(true);
            self->errorLabel->hide();
            makeCloudTheSyncService();
            if (self->createAccountComplete)
                self->createAccountComplete();
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Account window

LCAccountTabView::LCAccountTabView(QWidget* parent) : QWidget(parent)
{
    // Builds the three pages and joins them through the callbacks of the forms. The Account page
    // comes up after a sign-in or registration, and its sign-out and delete actions can lead back
    // to the sign-in page.
    setObjectName(QStringLiteral("LCAccountTabViewController"));
    auto* layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    m_create = new LCCreateAccountViewController(m_pages);
    m_signIn = new LCSignInViewController(m_pages);
    m_account = new QWidget(m_pages);
    m_account->setObjectName(QStringLiteral("LCAccountSuccessViewController"));
    auto* accountLayout = new QVBoxLayout(m_account);
    auto* done = new QLabel(tr("You're all set"), m_account);
    done->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    m_accountLabel = new QLabel(m_account);
    m_accountLabel->setObjectName(QStringLiteral("accountLabel"));
    m_accountLabel->setWordWrap(true);
    m_accountError = makeLabel(m_account, "accountError", kErrorStyle);
    auto* signOut = new QPushButton(tr("Sign &Out"), m_account);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    auto* deleteData = new QPushButton(tr("Delete Cloud Data…"), m_account);
    deleteData->setObjectName(QStringLiteral("deleteDataButton"));
    auto* deleteAccount = new QPushButton(tr("Delete Account…"), m_account);
    deleteAccount->setObjectName(QStringLiteral("deleteAccountButton"));
    auto* close = new QPushButton(tr("&Done"), m_account);
    close->setObjectName(QStringLiteral("doneButton"));
    close->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(signOut);
    row->addWidget(deleteData);
    row->addWidget(deleteAccount);
    row->addStretch(1);
    row->addWidget(close);
    accountLayout->addWidget(done);
    accountLayout->addWidget(m_accountLabel);
    accountLayout->addWidget(m_accountError);
    accountLayout->addStretch(1);
    accountLayout->addLayout(row);
    m_pages->addWidget(m_create);
    m_pages->addWidget(m_signIn);
    m_pages->addWidget(m_account);
    layout->addWidget(m_pages);

    // The callbacks capture this without a guard, which holds because the forms are children of
    // the page stack and so are destroyed with this view.
    m_signIn->showCreateAccount = [this] { showPage(Page::CreateAccount); };
    m_signIn->signInComplete = [this] { showPage(Page::Account); };
    m_create->showSignIn = [this] { showPage(Page::SignIn); };
    m_create->createAccountComplete = [this] { showPage(Page::Account); };
    // Passed on through a lambda rather than copied, because accountCreated is set after this
    // constructor has run.
    m_create->cloudAccountCreated = [this](const QVRurureruCloudUser& user) {
        if (accountCreated)
            accountCreated(user);
    };
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
    connect(signOut, &QPushButton::clicked, this, [this] {
        // The same sign-out as the Sync menu's and the tab's: the preferences hear of it, a
        // failure is shown.
        QKDocument* document = AppDelegate::shared() ? AppDelegate::shared()->vaultDocument() : nullptr;
        if (!document)
            return;
        QPointer<LCAccountTabView> self(this);
        // The answer may come after the window has closed, hence the QPointer. If the sign-out
        // didn't happen, the Account page stays.
        document->signOutOfRurureruCloud([self](bool signedOut) {
            if (self && signedOut)
                self->showPage(Page::SignIn);
        });
    });
    connect(deleteData, &QPushButton::clicked, this, [this] {
        confirmAndRun(
            tr("Delete your data from Rurureru Cloud?"),
            tr("The synced data of every device goes from the cloud. This computer's vault stays as it "
               "is; the next sync uploads it again."),
            tr("Delete Data"),
            [](Error* error) { return QVCloudClient::sharedClient().deleteUserData(error); });
    });
    connect(deleteAccount, &QPushButton::clicked, this, [this] {
        confirmAndRun(
            tr("Delete your Rurureru Cloud account?"),
            tr("The account and all data it keeps in the cloud are deleted and cannot be brought back. "
               "This computer's vault stays as it is."),
            tr("Delete Account"),
            [](Error* error) { return QVCloudClient::sharedClient().deleteAccount(error); });
    });
}

// The Account page is refreshed before it is shown, as the address may have changed with the last
// sign-in. The forms need no such step; they prepare themselves in their showEvent().
void LCAccountTabView::showPage(Page page)
{
    switch (page) {
    case Page::CreateAccount:
        m_pages->setCurrentWidget(m_create);
        break;
    case Page::SignIn:
        m_pages->setCurrentWidget(m_signIn);
        break;
    case Page::Account:
        refreshAccountPage();
        m_pages->setCurrentWidget(m_account);
        break;
    }
}

// Whatever is neither of the two forms counts as the Account page, so a fourth page would need its
// own test here.
LCAccountTabView::Page LCAccountTabView::currentPage() const
{
    if (m_pages->currentWidget() == m_create)
        return Page::CreateAccount;
    return m_pages->currentWidget() == m_signIn ? Page::SignIn : Page::Account;
}

// Also hides the error of an earlier action, so a new error has to be set after this call, not
// before it.
void LCAccountTabView::refreshAccountPage()
{
    m_accountError->hide();
    m_accountLabel->setText(
        tr("This vault syncs with Rurureru Cloud as %1.").arg(QVCloudClient::sharedClient().accountEmail()));
}

// Asks first, then runs the call away from the main queue so that the window stays responsive. The
// call must not touch widgets; it returns false and fills in the error on failure.
void LCAccountTabView::confirmAndRun(const QString& question, const QString& detail, const QString& action,
                                     std::function<bool(Error*)> call)
{
    Alert alert(this);
    alert.setAlertStyle(Alert::Style::Warning);
    alert.setMessageText(question);
    alert.setInformativeText(detail);
    alert.addButton(tr("Cancel"));
    alert.addButton(action);
    // Cancel was added first, so the action is the second button. Any other answer counts as a no,
    // and swapping the two addButton() calls would turn the meaning around.
    if (alert.runModal() != ModalResponse::SecondButton)
        return;
    QPointer<LCAccountTabView> self(this);
    Dispatch::global(Priority::High, [self, call = std::move(call)] {
        Error error;
        const bool done = call(&error);
        Dispatch::main([self, done, error] {
            if (!self)
                return;
            if (!done) {
                // The error is shown without going through showPage(), whose refresh would hide it
                // again.
                self->m_accountError->setText(error.localizedDescription());
                self->m_accountError->show();
                return;
            }
            // The next page follows from the session and not from which action ran: while the
            // client still has one the Account page stays, otherwise the sign-in form appears.
            self->showPage(QVCloudClient::sharedClient().hasSession() ? Page::Account : Page::SignIn);
        });
    });
}

} // namespace rr

namespace rr {

// Stores the new account as an entry in the vault. With a locked vault it does nothing, and the
// caller isn't told. The entry gets the category for passwords if one is found, and is saved
// without that step otherwise.
void persistCloudAccountDetails(const QVRurureruCloudUser& user)
{
    VeilDBManager& manager = VeilDBManager::sharedManager();
    if (!manager.isDatabaseUnlocked())
        return;
    const DMEntryPtr entry =
        DMEntry::entryWithCloudUser(QVSessionServiceNameQuorvat, user.email, user.password.toQStringUnsafe(),
                                    QVSession::sharedSession().sessionClient().URLForDashboard().toString());
    // Trimming removes the blank that join() leaves when a part is missing: "Ann" and "" give
    // "Ann". Two empty names give an empty string, and then no name field is added.
    const QString name = QStringList{user.firstName, user.lastName}.join(QLatin1Char(' ')).trimmed();
    if (!name.isEmpty())
        entry->addFieldObject(DMField::create(DMType::typeWithMode(DMModePlainText, L("Name")), name));
    // Beside the other sign-ins, in the category a new vault starts with for them.
    if (const DMCategoryPtr passwords = DMCategory::categoryWithName(L("Passwords")))
        entry->setCategory(passwords);
    // The account already exists in the cloud, so a failed save is logged and goes no further. The
    // return also skips the notification, as there is no new entry to reload.
    try {
        entry->save();
    } catch (const std::exception& exception) {
        QVLog(QStringLiteral("Unable to keep the new Rurureru Cloud account in the vault: %1")
                  .arg(QString::fromUtf8(exception.what())));
        return;
    }
    // The main window reloads as after a sync that brought data.
    NotificationCenter::defaultCenter().post(QVBackgroundSyncNotification);
}

LCAccountWindowController::LCAccountWindowController(QObject* parent)
    : WindowController(QStringLiteral("LCAccountWindowController"), parent)
{
}

// Builds the top-level window and sets m_tabs, which is owned by the window as its child.
QWidget* LCAccountWindowController::makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("LCAccountWindowController"));
    window->setWindowTitle(tr("Rurureru Cloud"));
    auto* layout = new QVBoxLayout(window);
    m_tabs = new LCAccountTabView(window);
    // This connects registration with the vault: the form's cloudAccountCreated reaches the
    // function through the view's accountCreated.
    m_tabs->accountCreated = persistCloudAccountDetails;
    layout->addWidget(m_tabs);
    window->resize(540, 380);
    return window;
}

LCAccountTabView* LCAccountWindowController::tabView()
{
    // m_tabs gets its value in makeWindow(), so the window is asked for before the pointer is
    // read.
    window();
    return m_tabs;
}

} // namespace rr
