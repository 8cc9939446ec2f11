/*
 * Imports a sync key from a file encrypted with a master password. The typed password goes to a
 * worker thread, which reads and decrypts the file; the result returns to the main thread and is
 * handed to the key store. If the store reports a different key, the user is asked, and on consent
 * the old sync data is deleted and the same result is stored again. Success, failure and
 * cancelling all end in one finishing step, which clears the working flag that blocks a second
 * run.
 */
#include "sync/QKSyncKeyImportFileViewController.h"

#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "sync/QKSyncKeyStore.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKAnimatedCheckMarkView.h"
#include "uikit/QKColorRegistry.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {
// Both calls can emit textChanged, so validatePasswordField may run in the middle of a wipe;
// callers validate once more at the end.
void wipe(QLineEdit* field)
{
    // Overwrite the buffer before letting it go.
    field->setText(QString(field->text().size(), QLatin1Char(' ')));
    field->clear();
}
} // namespace

QKSyncKeyImportFileViewController::QKSyncKeyImportFileViewController(QKSyncKeySetupContextPtr context,
                                                                     QObject* parent)
    : QKSyncKeySetterViewController(QStringLiteral("ImportFile"), parent), m_context(std::move(context))
{
    setTitle(L("Decrypt Sync Key"));
}

// Two line edits share the job, one masked and one plain, and m_showPassword picks the one that
// counts. Read and write the password through this method, as the other field is kept empty.
QLineEdit* QKSyncKeyImportFileViewController::activePasswordField() const
{
    return m_showPassword ? m_plaintextField : m_passwordField;
}

QWidget* QKSyncKeyImportFileViewController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 20, 40, 20);
    layout->setSpacing(10);

    m_decryptInputStackView = new QWidget(view);
    m_decryptInputStackView->setObjectName(QStringLiteral("decryptInputStackView"));
    auto* input = new QVBoxLayout(m_decryptInputStackView);
    input->setContentsMargins(0, 0, 0, 0);
    auto* prompt = new QLabel(L("Enter the master password of the vault that made this Sync Key file:"),
                              m_decryptInputStackView);
    prompt->setWordWrap(true);
    input->addWidget(prompt);
    m_passwordField = new QLineEdit(m_decryptInputStackView);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setPlaceholderText(L("Master Password"));
    input->addWidget(m_passwordField);
    m_plaintextField = new QLineEdit(m_decryptInputStackView);
    m_plaintextField->setObjectName(QStringLiteral("plaintextField"));
    m_plaintextField->setPlaceholderText(L("Master Password"));
    m_plaintextField->hide();
    input->addWidget(m_plaintextField);
    auto* row = new QHBoxLayout;
    m_showPasswordCheckbox = new QCheckBox(L("Show password"), m_decryptInputStackView);
    m_showPasswordCheckbox->setObjectName(QStringLiteral("showPasswordCheckbox"));
    row->addWidget(m_showPasswordCheckbox);
    row->addStretch(1);
    m_submitButton = new QPushButton(L("Decrypt"), m_decryptInputStackView);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setDefault(true);
    row->addWidget(m_submitButton);
    input->addLayout(row);
    layout->addWidget(m_decryptInputStackView);

    m_progressBar = new QProgressBar(view);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    // A range of 0 to 1 is an ordinary bar; importSyncKeyFile switches to 0 to 0, which Qt draws
    // as a busy indicator.
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
    m_progressBar->hide();
    layout->addWidget(m_progressBar);
    m_statusField = new QLabel(view);
    m_statusField->setObjectName(QStringLiteral("statusField"));
    layout->addWidget(m_statusField);
    m_errorLabel = new QLabel(view);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);
    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText,
                     QKColorRegistry::shared().color(QStringLiteral("redAlertColor"), palette));
    m_errorLabel->setPalette(palette);
    layout->addWidget(m_errorLabel);

    m_checkMarkStackView = new QWidget(view);
    m_checkMarkStackView->setObjectName(QStringLiteral("checkMarkStackView"));
    auto* check = new QVBoxLayout(m_checkMarkStackView);
    m_checkMarkView = new QKAnimatedCheckMarkView(m_checkMarkStackView);
    m_checkMarkView->setFixedSize(90, 90);
    check->addWidget(m_checkMarkView, 0, Qt::AlignHCenter);
    auto* close = new QPushButton(L("Close"), m_checkMarkStackView);
    close->setObjectName(QStringLiteral("closeButton"));
    check->addWidget(close, 0, Qt::AlignHCenter);
    m_checkMarkStackView->hide();
    layout->addWidget(m_checkMarkStackView);
    layout->addStretch(1);

    connect(m_submitButton, &QPushButton::clicked, this,
            &QKSyncKeyImportFileViewController::importSyncKeyFile);
    connect(m_showPasswordCheckbox, &QCheckBox::toggled, this,
            &QKSyncKeyImportFileViewController::toggleShowPassword);
    connect(close, &QPushButton::clicked, this, &QKSyncKeyImportFileViewController::closeWindow);
    // Both fields get the same handlers, since either can be the active one. Return follows the
    // button's state, so it does nothing on an empty password or during an import.
    for (QLineEdit* field : {m_passwordField, m_plaintextField}) {
        connect(field, &QLineEdit::textChanged, this,
                &QKSyncKeyImportFileViewController::validatePasswordField);
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (m_submitButton->isEnabled())
                importSyncKeyFile();
        });
    }
    return view;
}

// The labels are hidden as well as cleared so that they take no room in the layout. The first
// validation turns Decrypt off while the field is empty.
void QKSyncKeyImportFileViewController::viewDidLoad()
{
    setCalculatesOwnKeyViewLoop(true);
    m_errorLabel->clear();
    m_errorLabel->hide();
    m_statusField->clear();
    m_statusField->hide();
    validatePasswordField();
}

void QKSyncKeyImportFileViewController::viewDidAppear()
{
    // Once the page is in its window and the window is up.
    QPointer<QKSyncKeyImportFileViewController> self(this);
    // Focus is left alone once the check mark is showing, because the password input is hidden by
    // then.
    Dispatch::main([self] {
        if (self && !self->m_checkMarkStackView->isVisible())
            self->activePasswordField()->setFocus(Qt::OtherFocusReason);
    });
}

void QKSyncKeyImportFileViewController::validatePasswordField()
{
    // Runs on each edit and after each change of m_working or m_showPassword, the three things the
    // button depends on.
    m_submitButton->setEnabled(!m_working && !activePasswordField()->text().isEmpty());
}

void QKSyncKeyImportFileViewController::toggleShowPassword()
{
    // The text and the old field must be taken before m_showPassword changes, because
    // activePasswordField answers differently afterwards.
    const QString text = activePasswordField()->text();
    QLineEdit* previous = activePasswordField();
    m_showPassword = m_showPasswordCheckbox->isChecked();
    activePasswordField()->setText(text);
    // The text has already been copied to the new field, so the old one can be emptied. If the
    // checkbox matched the current state, both names mean one field, and wiping it would lose the
    // password.
    if (previous != activePasswordField())
        wipe(previous);
    m_passwordField->setVisible(!m_showPassword);
    m_plaintextField->setVisible(m_showPassword);
    activePasswordField()->setFocus(Qt::OtherFocusReason);
    validatePasswordField();
}

void QKSyncKeyImportFileViewController::importSyncKeyFile()
{
    // From here until finish, m_working refuses another start, so two imports cannot overlap.
    if (m_working)
        return;
    m_working = true;
    m_errorLabel->hide();
    m_progressBar->show();
    // No progress is reported during decryption, so the bar only shows activity.
    m_progressBar->setRange(0, 0);
    m_statusField->setText(L("Decrypting the Sync Key…"));
    m_statusField->show();
    // Called after m_working is set, which is what turns the button off.
    validatePasswordField();
    decryptAndStore(SecureString::fromQString(activePasswordField()->text()));
}

void QKSyncKeyImportFileViewController::decryptAndStore(const SecureString& password)
{
    // The path is read here, on the main thread; the worker gets its own copies of path and
    // password and touches no member of the page.
    const QString path = importFileURL().toLocalFile();
    QPointer<QKSyncKeyImportFileViewController> self(this);
    Dispatch::global(Priority::High, [self, path, password] {
        // One error serves both steps: if the file cannot be read, decryption is skipped and
        // decrypted stays false, so the main thread handles either failure alike.
        Error error;
        auto info = std::make_shared<QVSessionSyncKeyCryptInfo>();
        bool decrypted = false;
        if (const std::optional<QString> transfer = QVSyncKeyFile::readTransferString(path, &error)) {
            *info = QVSessionSyncKeyCryptInfo::inputInfoFromURLString(*transfer);
            // The password has to be set before decrypt, which works on the info parsed from the
            // transfer string.
            info->setKey(password);
            decrypted = info->decrypt(&error);
        }
        const LCSyncKeyScanResult result =
            decrypted ? LCSyncKeyScanResult::initWithSyncKeyInfo(*info, password) : LCSyncKeyScanResult();
        // The page is tested only back on the main thread, as it may have been closed while the
        // worker ran.
        Dispatch::main([self, result, decrypted, error] {
            if (!self)
                return;
            if (!decrypted)
                self->finish(false, error);
            else
                self->store(result);
        });
    });
}

void QKSyncKeyImportFileViewController::store(const LCSyncKeyScanResult& result)
{
    // Without a context or a store there is nowhere to put the key, so the run ends with an error
    // of its own.
    QKSyncKeyStore* keys = m_context ? m_context->store : nullptr;
    if (!keys) {
        finish(false,
               Error(QVSessionSyncKeyHelper::kOnBoardErrorDomain, QVSessionSyncKeyHelper::OnBoardErrorFailed,
                     L("There is no open vault to keep the key in.")));
        return;
    }
    QPointer<QKSyncKeyImportFileViewController> self(this);
    keys->setSyncKeyUsingScanResult(result, [self, result](bool success, const Error& error) {
        Dispatch::main([self, result, success, error] {
            if (!self)
                return;
            // A failed sign-in after storing still counts as success, because the key is in place;
            // the error goes along so that finish can show it beside the check mark. A different
            // existing key leads to the question, and other errors end the run.
            if (success || error.code() == QVSessionSyncKeyHelper::OnBoardErrorStoredButSignInFailed)
                self->finish(true, error);
            else if (error.code() == QVSessionSyncKeyHelper::OnBoardErrorDifferentKeyExists)
                self->askToOverwrite(result, error);
            else
                self->finish(false, error);
        });
    });
}

// Reached only from store, so m_context and its store are known to be set. The run is still marked
// as working while the question is up.
void QKSyncKeyImportFileViewController::askToOverwrite(const LCSyncKeyScanResult& result, const Error& error)
{
    std::unique_ptr<Alert> alert = alertWithError(error, QKSyncKeyHelpURLKey, view()->window());
    alert->addButton(L("Cancel"));
    alert->addButton(L("Overwrite"));
    if (alert->runModal() != ModalResponse::SecondButton) {
        // A null error with success false is how finish recognises a cancelled import.
        finish(false, Error());
        return;
    }
    QPointer<QKSyncKeyImportFileViewController> self(this);
    QKSyncKeyStore* keys = m_context->store;
    // The deletion runs off the main thread and the old data must be gone before the retry. The
    // decrypted result is carried along, so neither the file nor the password is needed again.
    Dispatch::global(Priority::High, [self, keys, result] {
        Error deleteError;
        const bool deleted = keys->deleteSyncKeyChangesetRemotesAndChangesetDb(&deleteError);
        Dispatch::main([self, result, deleted, deleteError] {
            if (!self)
                return;
            // The second store call goes through the same checks, so it could ask again if it
            // still met a different key.
            if (deleted)
                self->store(result);
            else
                self->finish(false, deleteError);
        });
    });
}

// Three outcomes: success, with or without an error to show; failure, with an error; and
// cancelled, with a null error. Must run on the main thread, as it changes widgets.
void QKSyncKeyImportFileViewController::finish(bool success, const Error& error)
{
    m_working = false;
    // Ends the busy display. The full bar stays visible only after a success.
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(1);
    m_progressBar->setVisible(success);
    if (success) {
        m_statusField->setText(L("Sync Key successfully imported!"));
        m_statusField->show();
        // The key was stored but something after it failed, so the message appears together with
        // the success text.
        if (!error.isNull()) {
            m_errorLabel->setText(error.localizedDescription());
            m_errorLabel->show();
        }
        // The password is not needed after a success, so both fields are emptied before the input
        // is replaced by the check mark.
        wipe(m_passwordField);
        wipe(m_plaintextField);
        m_decryptInputStackView->hide();
        m_checkMarkStackView->show();
        m_checkMarkView->animate();
    } else if (!error.isNull()) {
        m_errorLabel->setText(L("Error importing Sync Key file: %1").arg(error.localizedDescription()));
        m_errorLabel->show();
        m_statusField->hide();
        // The password stays in the field, focused and selected, so the user can retry it or type
        // over it.
        activePasswordField()->setFocus(Qt::OtherFocusReason);
        activePasswordField()->selectAll();
    } else {
        m_statusField->setText(L("Sync Key file import cancelled."));
        m_statusField->show();
    }
    // With m_working cleared, Decrypt comes back after a failure or a cancel; after a success the
    // fields are empty and it stays off.
    validatePasswordField();
    // Called last, once the page shows its result, and once per attempt. A failure and a cancel
    // both pass false.
    if (m_finished)
        m_finished(success);
}

void QKSyncKeyImportFileViewController::closeWindow()
{
    if (QWidget* window = view()->window())
        window->close();
}

} // namespace rr
