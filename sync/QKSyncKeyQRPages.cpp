/*
 * Moves a sync key between two devices through QR codes. On the sending side, the landing page
 * encrypts the key with the master password in the background and shows the result as two codes.
 * On the receiving side, the scan page has camera frames read on a capture queue, collects codes
 * until the transfer string is complete and gives it to its capture delegate; the password page
 * decrypts such a string and gives the result to its setter delegate. Background jobs work on
 * copied values and return to the main thread before they touch a page, which may be gone by then.
 */
#include "sync/QKSyncKeyQRPages.h"

#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "sync/QKSyncKeyStore.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKButton.h"
#include "uikit/QKColor.h"
#include "uikit/QKNavigationCoordinatorViewController.h"
#include "uikit/QKQRGenerator.h"
#include "uikit/QKSpinner.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace rr {

namespace {

const QString kSyncKeyHelpURLKey = QStringLiteral("QKSyncSetupHelpURLKey");
// Both outcomes of a decryption are posted under this type, success as a plain string and failure
// as an object with the error code.
constexpr int kStatisticsType = 3;
// The preview has a 4:3 shape. frameArrived scales a frame until it covers this area, so a
// 1280x720 frame becomes 480x270 and 60 pixels at each side fall outside the label.
constexpr QSize kPreviewSize(360, 270);
constexpr QSizeF kCodeSize(260, 260);

QLabel* wrappingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setTextColour(QLabel* label, const QString& colourName)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QKColor::named(colourName).resolve(label));
    label->setPalette(palette);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// "Scan Sync Key"

QKQRScanViewController::QKQRScanViewController(QKSyncKeySetupContextPtr context, QObject* parent)
    : QKNavigationContentViewController(QStringLiteral("QRScanID"), parent), m_context(std::move(context))
{
}

QKQRScanViewController::~QKQRScanViewController()
{
    // Reading ends first, so no new detection is queued while the queue goes away.
    cleanupCaptureSession();
    // Waits for a detection under way; its answer finds the page gone.
    m_captureQueue.reset();
}

QWidget* QKQRScanViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("qrScanPage"));
    auto* layout = new QVBoxLayout(view);
    auto* cameraRow = new QHBoxLayout;
    cameraRow->addWidget(new QLabel(tr("Camera:"), view));
    m_cameraPopup = new QComboBox(view);
    m_cameraPopup->setObjectName(QStringLiteral("availableCameraPopupButton"));
    cameraRow->addWidget(m_cameraPopup, 1);
    layout->addLayout(cameraRow);
    m_formatsView = new QWidget(view);
    auto* formatRow = new QHBoxLayout(m_formatsView);
    formatRow->setContentsMargins(0, 0, 0, 0);
    formatRow->addWidget(new QLabel(tr("Format:"), m_formatsView));
    m_formatPopup = new QComboBox(m_formatsView);
    m_formatPopup->setObjectName(QStringLiteral("availableFormatsPopupButton"));
    formatRow->addWidget(m_formatPopup, 1);
    layout->addWidget(m_formatsView);
    m_preview = new QLabel(view);
    m_preview->setObjectName(QStringLiteral("scanView"));
    m_preview->setFixedSize(kPreviewSize);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setAutoFillBackground(true);
    QPalette palette = m_preview->palette();
    palette.setColor(QPalette::Window,
                     QKColor::named(QStringLiteral("rurureruBlueColor")).resolve(m_preview));
    m_preview->setPalette(palette);
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_noCamerasView =
        wrappingLabel(tr("No camera was found. Connect a camera, then choose Reload Camera List."), view);
    m_noCamerasView->setObjectName(QStringLiteral("noCamerasView"));
    layout->addWidget(m_noCamerasView);
    layout->addWidget(
        wrappingLabel(tr("Hold the QR codes of the other device in front of the camera."), view));
    m_hintLabel = wrappingLabel(QString(), view);
    m_hintLabel->setObjectName(QStringLiteral("qrHintLabel"));
    m_hintLabel->hide();
    layout->addWidget(m_hintLabel);
    layout->addStretch();

    // A context can supply its own frame source; without a context, or without a factory in it,
    // the default source is used.
    m_source = m_context && m_context->frameSources ? m_context->frameSources() : makeDefaultFrameSource();
    connect(m_source.get(), &QKQRFrameSource::frameAvailable, this, &QKQRScanViewController::frameArrived);
    // The last entry is Reload Camera List, not a camera. With two cameras the popup has three
    // entries: 0 and 1 choose a camera, 2 reloads. With no camera, entry 0 reloads. Qt sends
    // activated only for a choice by the user, so filling the popup in code does not start this.
    connect(m_cameraPopup, &QComboBox::activated, this, [this](int index) {
        if (index == m_cameraPopup->count() - 1)
            reloadAvailableCameras();
        else
            changeCamera(index);
    });
    connect(m_formatPopup, &QComboBox::activated, this, &QKQRScanViewController::changeFormat);
    loadAvailableCameras();
    return view;
}

void QKQRScanViewController::loadAvailableCameras()
{
    m_devices = m_source->devices();
    m_loadingPopups = true;
    m_cameraPopup->clear();
    for (const QKQRFrameSource::Device& device : std::as_const(m_devices))
        m_cameraPopup->addItem(device.name);
    m_cameraPopup->addItem(tr("Reload Camera List"));
    m_selectedDevice = m_devices.isEmpty() ? -1 : 0;
    // Qt makes the first item added to an empty combo box the current one. With no camera the
    // index is therefore put back to -1, or Reload Camera List would look chosen.
    m_cameraPopup->setCurrentIndex(m_devices.isEmpty() ? -1 : 0);
    m_loadingPopups = false;
    loadAvailableFormats();
    m_noCamerasView->setVisible(m_devices.isEmpty());
    m_preview->setVisible(!m_devices.isEmpty());
}

void QKQRScanViewController::loadAvailableFormats()
{
    // A camera can be listed without formats; the whole format row is then hidden and the popup is
    // left as it was.
    const bool offered = m_selectedDevice >= 0 && !m_devices.at(m_selectedDevice).formats.isEmpty();
    m_formatsView->setVisible(offered);
    if (!offered)
        return;
    const QKQRFrameSource::Device& device = m_devices.at(m_selectedDevice);
    m_formatPopup->clear();
    m_formatPopup->addItems(device.formats);
    m_formatPopup->setCurrentIndex(device.activeFormat);
}

void QKQRScanViewController::changeCamera(int index)
{
    // Keeps m_selectedDevice either -1 or a valid index into m_devices, a rule that
    // loadAvailableFormats and changeFormat rely on when they index the list.
    if (index < 0 || index >= m_devices.size())
        return;
    m_selectedDevice = index;
    loadAvailableFormats();
    restartCaptureSession();
}

void QKQRScanViewController::changeFormat(int index)
{
    if (m_selectedDevice < 0)
        return;
    m_source->setFormat(m_selectedDevice, index);
    // The copy in m_devices is kept in step, so coming back to this camera later shows the chosen
    // format instead of the one it was listed with.
    m_devices[m_selectedDevice].activeFormat = index;
}

void QKQRScanViewController::reloadAvailableCameras()
{
    // The session is stopped before the list is replaced, because the running device was chosen by
    // its index in the old list. The restart then uses the first camera, whichever one was chosen
    // before.
    cleanupCaptureSession();
    loadAvailableCameras();
    restartCaptureSession();
}

void QKQRScanViewController::viewDidAppear()
{
    QKNavigationContentViewController::viewDidAppear();
    // A page that appears again while it is reading keeps its session and the codes collected so
    // far.
    if (m_isReading)
        return;
    m_cameraPopup->setFocus(Qt::OtherFocusReason);
    restartCaptureSession();
}

void QKQRScanViewController::viewWillDisappear()
{
    cleanupCaptureSession();
    QKNavigationContentViewController::viewWillDisappear();
}

bool QKQRScanViewController::startReading(Error* error)
{
    // No camera is not treated as an error: the answer is false with the error untouched, so
    // restartCaptureSession, which looks at both, logs nothing.
    if (m_selectedDevice < 0)
        return false;
    if (!m_source->start(m_selectedDevice, error))
        return false;
    // Made on the first start and kept for later ones. frameArrived uses the queue without a test,
    // which holds because m_isReading becomes true only after this line.
    if (!m_captureQueue)
        m_captureQueue = std::make_unique<SerialQueue>(QCoreApplication::applicationName() +
                                                       QStringLiteral(".SKEIN.captureQueue"));
    // Codes from an earlier session are dropped, so parts of two different transfers do not mix. A
    // change of camera therefore starts the collection afresh.
    m_collector.reset();
    m_hintLabel->hide();
    m_isReading = true;
    return true;
}

void QKQRScanViewController::cleanupCaptureSession()
{
    // Cleared first, so that a frame or a detection answer that still arrives is ignored.
    m_isReading = false;
    // The source and the preview do not exist until loadView has run, and the destructor also
    // comes here for a page that was never loaded.
    if (m_source)
        m_source->stop();
    if (m_preview)
        m_preview->clear();
}

void QKQRScanViewController::restartCaptureSession()
{
    cleanupCaptureSession();
    Error error;
    if (!startReading(&error) && error)
        QVLog(QStringLiteral("There was an error = %1").arg(error.fullText()));
}

void QKQRScanViewController::frameArrived(const QImage& frame)
{
    if (!m_isReading)
        return;
    // The preview is updated before the test below, so the picture keeps moving even for frames
    // that are not examined.
    m_preview->setPixmap(QPixmap::fromImage(frame.scaled(kPreviewSize, Qt::KeepAspectRatioByExpanding)));
    // A frame that comes while one is read is late: dropped, as a camera drops them.
    if (m_detecting->load() || !m_collector.shouldExamineFrame(Clock::current().monotonicMs() / 1000.0))
        return;
    // Only one detection runs at a time: the flag is set here and cleared on the main thread once
    // the codes are back. It is shared with the job, so clearing it stays valid after the page is
    // gone.
    m_detecting->store(true);
    QPointer<QKQRScanViewController> self(this);
    std::shared_ptr<std::atomic_bool> detecting = m_detecting;
    // The job holds its own QImage and carries self only to hand it on. The pointer is tested on
    // the main thread, where the page is used and destroyed; a test on the queue could be out of
    // date at once.
    m_captureQueue->async([self, frame, detecting] {
        const QStringList codes = QKQRReader::readQRCodes(frame);
        Dispatch::main([self, codes, detecting] {
            detecting->store(false);
            if (self)
                self->codesRead(codes);
        });
    });
}

void QKQRScanViewController::codesRead(const QStringList& codes)
{
    // A detection can finish after the session was stopped, and its codes are then dropped.
    if (!m_isReading || codes.isEmpty())
        return;
    m_collector.addScannedCodes(codes);
    if (const std::optional<QString> complete = m_collector.completeString()) {
        const QString transferString = *complete;
        // The session ends before the delegate is told, so a later frame cannot report the same
        // transfer again. The delegate call comes last and no member is touched after it, so the
        // delegate may replace this page.
        cleanupCaptureSession();
        m_collector.reset();
        m_hintLabel->hide();
        if (m_captureDelegate)
            m_captureDelegate->capturedQRCode(transferString);
        return;
    }
    // While the collection is incomplete, a hint may help the user on. An empty one leaves the
    // earlier hint on show.
    if (const QString hint = m_collector.hint(); !hint.isEmpty()) {
        m_hintLabel->setText(hint);
        m_hintLabel->show();
    }
}

// ---------------------------------------------------------------------------------------------
// "Decrypt Sync Key"

QKQRScanPasswordViewController::QKQRScanPasswordViewController(QObject* parent)
    : QKSyncKeySetterViewController(QStringLiteral("EnterPassword"), parent)
{
    setCalculatesOwnKeyViewLoop(true);
}

QWidget* QKQRScanPasswordViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("qrScanPasswordPage"));
    auto* layout = new QVBoxLayout(view);
    m_instructionLabel =
        wrappingLabel(tr("Enter the master password of the device whose QR codes you scanned."), view);
    m_instructionLabel->setObjectName(QStringLiteral("passwordInstructionLabel"));
    layout->addStretch();
    layout->addWidget(m_instructionLabel);
    auto* row = new QHBoxLayout;
    // Two line edits share one row, one masked and one in plain text. Only m_activeField is
    // visible and holds the text, so read the password through it. Enter in either field submits.
    m_passwordField = new QLineEdit(view);
    m_passwordField->setObjectName(QStringLiteral("passwordTextField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_plaintextField = new QLineEdit(view);
    m_plaintextField->setObjectName(QStringLiteral("plaintextPasswordTextField"));
    m_plaintextField->hide();
    for (QLineEdit* field : {m_passwordField, m_plaintextField}) {
        field->setMinimumWidth(280);
        field->setPlaceholderText(tr("Master Password"));
        connect(field, &QLineEdit::returnPressed, this, &QKQRScanPasswordViewController::submitPassword);
        row->addWidget(field);
    }
    m_maskButton = new QToolButton(view);
    m_maskButton->setObjectName(QStringLiteral("maskingButton"));
    m_maskButton->setCheckable(true);
    // Checked means masked, which matches m_passwordField as the first active field. It is set
    // before toggled is connected, so the slot does not run while the page is being built.
    m_maskButton->setChecked(true);
    m_maskButton->setText(tr("Show"));
    m_maskButton->setToolTip(tr("Show or hide the password"));
    row->addWidget(m_maskButton);
    m_spinner = new QKSpinner(view);
    m_spinner->hide();
    row->addWidget(m_spinner);
    layout->addLayout(row);
    m_errorLabel = wrappingLabel(QString(), view);
    m_errorLabel->setObjectName(QStringLiteral("passwordErrorLabel"));
    setTextColour(m_errorLabel, QStringLiteral("redAlertColor"));
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    m_submitButton = makeSyncKeyButton(tr("Decrypt"), view);
    m_submitButton->setObjectName(QStringLiteral("decryptButton"));
    layout->addWidget(m_submitButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    m_activeField = m_passwordField;
    connect(m_maskButton, &QToolButton::toggled, this,
            &QKQRScanPasswordViewController::togglePasswordMasking);
    connect(m_submitButton, &QPushButton::clicked, this, &QKQRScanPasswordViewController::submitPassword);
    return view;
}

void QKQRScanPasswordViewController::viewDidAppear()
{
    QKSyncKeySetterViewController::viewDidAppear();
    m_activeField->setFocus(Qt::OtherFocusReason);
}

void QKQRScanPasswordViewController::togglePasswordMasking(bool masked)
{
    QLineEdit* next = masked ? m_passwordField : m_plaintextField;
    // Without this test the field would be given its own text and then be cleared, losing the
    // password.
    if (next == m_activeField)
        return;
    // The text moves over and the old field is emptied, so the password stays in one field only.
    next->setText(m_activeField->text());
    m_activeField->clear();
    m_activeField->hide();
    next->show();
    m_activeField = next;
    m_maskButton->setText(masked ? tr("Show") : tr("Hide"));
    m_activeField->setFocus(Qt::OtherFocusReason);
    m_activeField->end(false);
}

void QKQRScanPasswordViewController::submitPassword()
{
    // Disabling the button does not stop Enter in the fields, which stay enabled, so a second
    // start is refused here.
    if (m_decrypting)
        return;
    if (m_activeField->text().isEmpty()) {
        m_errorLabel->setText(tr("Invalid Password"));
        m_errorLabel->show();
        return;
    }
    m_errorLabel->hide();
    // Kept so that it can be put back afterwards, since the same label shows the progress.
    const QString instruction = m_instructionLabel->text();
    m_instructionLabel->setText(tr("Decrypting the scanned Sync Key"));
    setSpinning(m_spinner, true);
    m_submitButton->setEnabled(false);
    m_decrypting = true;
    // What the worker needs is copied here on the main thread, so it does not read the page's
    // fields or members.
    const SecureString password = SecureString::fromQString(m_activeField->text());
    const QString transferString = m_captured;
    QPointer<QKQRScanPasswordViewController> self(this);
    Dispatch::global(Priority::High, [self, password, transferString, instruction] {
        // The transfer string supplies the encrypted data and the password its key, so both are in
        // place before decrypt. A failure sends an empty result along, which decrypted does not
        // read.
        QVSessionSyncKeyCryptInfo info = QVSessionSyncKeyCryptInfo::inputInfoFromURLString(transferString);
        info.setKey(password);
        Error error;
        const bool opened = info.decrypt(&error);
        const LCSyncKeyScanResult result =
            opened ? LCSyncKeyScanResult::initWithSyncKeyInfo(info, password) : LCSyncKeyScanResult();
        Dispatch::main([self, opened, result, error, instruction] {
            if (!self)
                return;
            self->m_instructionLabel->setText(instruction);
            self->decrypted(opened, result, error);
        });
    });
}

void QKQRScanPasswordViewController::decrypted(bool success, const LCSyncKeyScanResult& result,
                                               const Error& error)
{
    // The busy state ends on either outcome, before the two part ways, so the user can submit
    // again after a failure.
    m_decrypting = false;
    setSpinning(m_spinner, false);
    m_submitButton->setEnabled(true);
    auto messenger = QVStatisticsMessenger::sharedMessenger();
    if (success) {
        // The password leaves the field before the delegate is told. After the delegate call only
        // the local messenger is used, so the delegate may take this page away.
        m_activeField->clear();
        if (QKSyncKeySetterDelegate* delegate = syncKeySetterDelegate())
            delegate->setSyncKeyUsingScanResult(result);
        if (messenger)
            messenger->postString(QVStatisticsMessenger::nameForStatisticsAction(kDecryptedStatisticsAction),
                                  kStatisticsType);
        return;
    }
    // A wrong password keeps the user on the page, with the text selected so that typing replaces
    // it. Any other error goes to an alert with a help link, as it is not put down to the
    // password.
    if (error.code() == QVSessionSyncKeyCryptInfo::ErrorWrongPassword) {
        m_errorLabel->setText(tr("That password does not open this Sync Key. Enter the master password of "
                                 "the other device."));
        m_errorLabel->show();
        m_activeField->setFocus(Qt::OtherFocusReason);
        m_activeField->selectAll();
    } else {
        std::unique_ptr<Alert> alert = alertWithError(error, kSyncKeyHelpURLKey, view()->window());
        alert->setObjectName(QStringLiteral("decryptErrorAlert"));
        alert->runModal();
    }
    if (messenger)
        messenger->postObject({{QStringLiteral("action"), QVStatisticsMessenger::nameForStatisticsAction(
                                                              kDecryptFailedStatisticsAction)},
                               {QStringLiteral("error_code"), error.code()}},
                              kStatisticsType);
}

// ---------------------------------------------------------------------------------------------
// "Add a Device"

QKOnBoardAnotherDeviceLandingViewController::QKOnBoardAnotherDeviceLandingViewController(
    QKSyncKeySetupContextPtr context, QObject* parent)
    : QKNavigationContentViewController(QStringLiteral("Landing"), parent), m_context(std::move(context))
{
    setDisplayBackButton(false);
}

QWidget* QKOnBoardAnotherDeviceLandingViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("onBoardAnotherDeviceLanding"));
    auto* layout = new QVBoxLayout(view);
    m_encryptingLabel = wrappingLabel(tr("Encrypting the Sync Key with your master password…"), view);
    m_encryptingLabel->setObjectName(QStringLiteral("encryptingLabel"));
    m_spinner = new QKSpinner(view);
    m_spinner->hide();
    m_dualQrCodeStackView = new QWidget(view);
    auto* codes = new QHBoxLayout(m_dualQrCodeStackView);
    m_firstCode = new QLabel(m_dualQrCodeStackView);
    m_firstCode->setObjectName(QStringLiteral("firstQrCodeImageView"));
    m_secondCode = new QLabel(m_dualQrCodeStackView);
    m_secondCode->setObjectName(QStringLiteral("secondQrCodeImageView"));
    for (QLabel* code : {m_firstCode, m_secondCode}) {
        code->setFixedSize(kCodeSize.toSize());
        code->setAlignment(Qt::AlignCenter);
        codes->addWidget(code);
    }
    m_dualQrCodeStackView->hide();
    m_instructionsView = new QWidget(view);
    auto* instructions = new QVBoxLayout(m_instructionsView);
    instructions->addWidget(wrappingLabel(
        tr("On the new device, choose Setup Sync Key, then I Have a Sync Key and Scan QR Codes, and hold "
           "both "
           "codes in front of its camera. It asks for this vault's master password to open them."),
        m_instructionsView));
    m_instructionsView->hide();
    m_errorStackView = new QWidget(view);
    auto* errors = new QVBoxLayout(m_errorStackView);
    m_errorLabel = wrappingLabel(QString(), m_errorStackView);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    setTextColour(m_errorLabel, QStringLiteral("redAlertColor"));
    errors->addWidget(m_errorLabel);
    m_errorStackView->hide();
    m_doneButton = makeSyncKeyButton(tr("Done"), view);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    layout->addWidget(m_encryptingLabel);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_dualQrCodeStackView, 0, Qt::AlignHCenter);
    layout->addWidget(m_instructionsView);
    layout->addWidget(m_errorStackView);
    layout->addStretch();
    layout->addWidget(m_doneButton, 0, Qt::AlignRight);
    connect(m_doneButton, &QPushButton::clicked, this, [this] {
        // The cast gives null under any other coordinator, and the button then does nothing.
        if (auto* coordinator =
                qobject_cast<QKOnBoardAnotherDeviceNavigationCoordinatorViewController*>(navCoordinator()))
            coordinator->done();
    });
    return view;
}

void QKOnBoardAnotherDeviceLandingViewController::viewWillAppear()
{
    QKNavigationContentViewController::viewWillAppear();
    // The codes are made anew at each showing, so a key or master password changed since the last
    // one is taken up.
    generateQrCodes();
}

void QKOnBoardAnotherDeviceLandingViewController::generateQrCodes()
{
    // Each showing gets its own number, and an answer counts only while that number is current. If
    // showing 1 is still encrypting when showing 2 starts, m_generation is 2, so the answer for 1
    // is dropped and the spinner runs on for 2.
    const quint64 generation = ++m_generation;
    m_encryptingLabel->show();
    m_instructionsView->hide();
    m_errorStackView->hide();
    // Hidden before the early returns below, so codes from an earlier showing are not left on
    // view.
    m_dualQrCodeStackView->hide();
    if (!m_context || !m_context->store)
        return;
    // The key, the password and the authorization id are all read here, before the job starts, so
    // the worker does not use the store.
    const SecureBytes key = m_context->store->syncKey();
    if (key.isEmpty())
        return;
    const SecureString password = m_context->store->masterPassword();
    const QByteArray authorizationId = m_context->store->authorizationId();
    setSpinning(m_spinner, true);
    m_encrypting = true;
    QPointer<QKOnBoardAnotherDeviceLandingViewController> self(this);
    Dispatch::global(Priority::High, [self, generation, key, password, authorizationId] {
        QVSessionSyncKeyCryptInfo info;
        info.setVersion(QVSessionSyncKeyCryptInfo::kVersionNumber);
        // The same password has to be typed on the receiving page, where submitPassword sets it
        // before decrypt.
        info.setKey(password);
        info.setDecryptedSyncKeyData(key);
        info.setDecryptedAuthorizationIdData(authorizationId);
        const bool encrypted = info.encrypt();
        // A failed encryption gives an empty list. The flag is tested before the count below, so
        // the user is told of the encryption and not of a wrong number of codes.
        const QStringList strings = encrypted ? info.qrURLStrings() : QStringList();
        Dispatch::main([self, generation, encrypted, strings] {
            // Only the newest showing counts.
            if (!self || generation != self->m_generation)
                return;
            self->m_encrypting = false;
            setSpinning(self->m_spinner, false);
            self->m_encryptingLabel->hide();
            if (!encrypted)
                self->showError(tr("Encryption failed."));
            else if (strings.size() != 2)
                self->showError(tr("Unexpected number of QR Codes."));
            else
                self->showCodes(strings);
        });
    });
}

void QKOnBoardAnotherDeviceLandingViewController::showError(const QString& message)
{
    m_errorLabel->setText(message);
    m_errorStackView->show();
}

void QKOnBoardAnotherDeviceLandingViewController::showCodes(const QStringList& strings)
{
    // Needs exactly two strings, as generateQrCodes has checked: with one, first and last would be
    // the same string, and an empty list has neither.
    const QImage first = QKQRGenerator::createQRImageForString(strings.constFirst(), m_firstCode->size());
    const QImage second = QKQRGenerator::createQRImageForString(strings.constLast(), m_secondCode->size());
    // The labels are filled only when both images exist, because one code does not make a whole
    // transfer.
    if (first.isNull() || second.isNull()) {
        showError(tr("Encryption failed."));
        return;
    }
    m_firstCode->setPixmap(QPixmap::fromImage(first));
    m_secondCode->setPixmap(QPixmap::fromImage(second));
    m_dualQrCodeStackView->show();
    m_instructionsView->show();
}

QKOnBoardAnotherDeviceNavigationCoordinatorViewController::
    QKOnBoardAnotherDeviceNavigationCoordinatorViewController(QKSyncKeySetupContextPtr context)
    : QKNavigationCoordinatorViewController(QStringLiteral("QKOnBoardAnotherDevice")),
      m_context(std::move(context))
{
}

std::unique_ptr<QKNavigationContentViewController>
QKOnBoardAnotherDeviceNavigationCoordinatorViewController::makeLandingViewController()
{
    return std::make_unique<QKOnBoardAnotherDeviceLandingViewController>(m_context);
}

QKOnBoardAnotherDeviceLandingViewController*
QKOnBoardAnotherDeviceNavigationCoordinatorViewController::landingPage()
{
    // The cast holds because makeLandingViewController makes only this type.
    return static_cast<QKOnBoardAnotherDeviceLandingViewController*>(landingViewController());
}

void QKOnBoardAnotherDeviceNavigationCoordinatorViewController::done()
{
    // A coordinator that is in no window has nothing to close.
    if (QWidget* window = navigationWindow())
        window->close();
}

QKOnBoardAnotherDeviceWindowController::QKOnBoardAnotherDeviceWindowController(
    QKSyncKeySetupContextPtr context, QObject* parent)
    : WindowController(QStringLiteral("QKOnBoardAnotherDeviceWindowController"), parent),
      m_context(std::move(context))
{
}

QWidget* QKOnBoardAnotherDeviceWindowController::makeWindow()
{
    auto* window = new QKNavigationWindow;
    window->setObjectName(QStringLiteral("addDeviceWindow"));
    window->setContentViewController(
        std::make_unique<QKOnBoardAnotherDeviceNavigationCoordinatorViewController>(m_context));
    window->resize(640, 520);
    return window;
}

QKOnBoardAnotherDeviceNavigationCoordinatorViewController*
QKOnBoardAnotherDeviceWindowController::coordinator() const
{
    auto* window = qobject_cast<QKNavigationWindow*>(
        const_cast<QKOnBoardAnotherDeviceWindowController*>(this)->window());
    // The static_cast holds because makeWindow installs this very coordinator type as the content.
    // A window of another type gives null.
    return window ? static_cast<QKOnBoardAnotherDeviceNavigationCoordinatorViewController*>(
                        window->contentViewController())
                  : nullptr;
}

} // namespace rr
