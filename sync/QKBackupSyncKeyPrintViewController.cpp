/*
 * Encrypts the sync key, draws it as two QR codes on a white page and prints that page, or saves
 * it as a PDF when no printer is installed. Control runs from printBackupCode() through the
 * encryption to printEncrypted() and runPrint(), and ends in printPanelDidEnd() or _printError().
 * The encrypted info is kept, so a later run skips the encryption and shows the same codes. m_busy
 * spans the whole run and keeps a second one from starting when the page appears again.
 */
#include "sync/QKBackupSyncKeyPrintViewController.h"

#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Panels.h"
#include "platform/ui/PrintInfo.h"
#include "platform/ui/PrintOperation.h"
#include "sync/QKBackupSyncKeyEncryption.h"
#include "sync/QKBackupSyncKeyNavigationCoordinatorViewController.h"
#include "uikit/QKColorRegistry.h"
#include "uikit/QKQRGenerator.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QKBackupSyncKeyPrintViewController::QKBackupSyncKeyPrintViewController(QKSyncKeySetupContextPtr context,
                                                                       QObject* parent)
    : QKNavigationContentViewController(QStringLiteral("PrintRescueCode"), parent),
      m_context(std::move(context))
{
    setTitle(L("Print Backup Code"));
}

QWidget* QKBackupSyncKeyPrintViewController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(30, 10, 30, 20);

    auto* encrypting = new QHBoxLayout;
    m_encryptingLabel = new QLabel(L("Encrypting the Sync Key…"), view);
    m_encryptingLabel->setObjectName(QStringLiteral("encryptingSyncKeyLabel"));
    m_spinner = new QProgressBar(view);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumWidth(120);
    // Spinner and label stay hidden until an encryption really starts; a run with kept codes never
    // shows them.
    m_spinner->hide();
    m_encryptingLabel->hide();
    encrypting->addWidget(m_encryptingLabel);
    encrypting->addWidget(m_spinner);
    encrypting->addStretch(1);
    layout->addLayout(encrypting);

    // The printed page: white whatever the theme, as on paper.
    m_stackViewToPrint = new QWidget(view);
    m_stackViewToPrint->setObjectName(QStringLiteral("stackViewToPrint"));
    m_stackViewToPrint->setAutoFillBackground(true);
    QPalette paper = m_stackViewToPrint->palette();
    paper.setColor(QPalette::Window, Qt::white);
    paper.setColor(QPalette::WindowText, Qt::black);
    m_stackViewToPrint->setPalette(paper);
    auto* printed = new QVBoxLayout(m_stackViewToPrint);
    auto* heading = new QLabel(L("Rurureru Sync Key Backup"), m_stackViewToPrint);
    QFont headingFont = heading->font();
    headingFont.setPointSize(headingFont.pointSize() + 6);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    printed->addWidget(heading, 0, Qt::AlignHCenter);
    auto* explanation = new QLabel(
        L("To set up sync on a new device, scan both codes with Rurureru and enter the master password "
          "of the vault that made them. Keep this page in a safe place."),
        m_stackViewToPrint);
    explanation->setWordWrap(true);
    printed->addWidget(explanation);
    auto* codes = new QHBoxLayout;
    m_firstQrCode = new QLabel(m_stackViewToPrint);
    m_firstQrCode->setObjectName(QStringLiteral("firstQrCodeImageView"));
    m_secondQrCode = new QLabel(m_stackViewToPrint);
    m_secondQrCode->setObjectName(QStringLiteral("secondQrCodeImageView"));
    for (QLabel* code : {m_firstQrCode, m_secondQrCode}) {
        // The side is the one the code images are made with in printEncrypted(). Fixing it keeps
        // the page's layout the same before and after the codes arrive.
        code->setFixedSize(kQRCodeSide, kQRCodeSide);
        code->setAlignment(Qt::AlignCenter);
        codes->addStretch(1);
        codes->addWidget(code);
    }
    codes->addStretch(1);
    printed->addLayout(codes);
    m_dateLabel = new QLabel(m_stackViewToPrint);
    m_dateLabel->setObjectName(QStringLiteral("dateLabel"));
    printed->addWidget(m_dateLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_stackViewToPrint);

    m_doneStackView = new QWidget(view);
    m_doneStackView->setObjectName(QStringLiteral("doneStackView"));
    auto* doneLayout = new QHBoxLayout(m_doneStackView);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    doneLayout->addStretch(1);
    m_doneButton = new QPushButton(L("Done"), m_doneStackView);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    doneLayout->addWidget(m_doneButton);
    layout->addWidget(m_doneStackView);

    // Takes the place of the Done row after a cancelled or failed print; showCanceledState() swaps
    // the two and printBackupCode() swaps them back.
    m_canceledStackView = new QWidget(view);
    m_canceledStackView->setObjectName(QStringLiteral("printingCanceledStackView"));
    auto* canceled = new QHBoxLayout(m_canceledStackView);
    canceled->setContentsMargins(0, 0, 0, 0);
    m_canceledLabel = new QLabel(L("The backup code was not printed."), m_canceledStackView);
    m_canceledLabel->setObjectName(QStringLiteral("printCanceledOrErrorLabel"));
    m_canceledLabel->setWordWrap(true);
    canceled->addWidget(m_canceledLabel, 1);
    m_retryButton = new QPushButton(L("Print Again"), m_canceledStackView);
    m_retryButton->setObjectName(QStringLiteral("printRetryButton"));
    canceled->addWidget(m_retryButton);
    m_canceledStackView->hide();
    layout->addWidget(m_canceledStackView);
    layout->addStretch(1);

    connect(m_doneButton, &QPushButton::clicked, this, &QKBackupSyncKeyPrintViewController::done);
    connect(m_retryButton, &QPushButton::clicked, this, &QKBackupSyncKeyPrintViewController::printBackupCode);
    return view;
}

// Appearing is itself the request to print; no button starts the first run. Coming back to the
// page later prints again, unless a run is still going.
void QKBackupSyncKeyPrintViewController::viewWillAppear()
{
    QKNavigationContentViewController::viewWillAppear();
    // A window shown again while a print runs is no new request.
    if (!m_busy)
        printBackupCode();
}

void QKBackupSyncKeyPrintViewController::printBackupCode()
{
    // Loads the view if need be, since the widgets used below are null until loadView() has run.
    view();
    m_canceledStackView->hide();
    m_doneStackView->show();
    // Done stays disabled until printPanelDidEnd() reports success, so a backup cannot be
    // confirmed before the page is out.
    m_doneButton->setEnabled(false);
    // Cleared for each run, or an earlier press of Back would suppress this print too.
    m_backButtonPressed = false;
    m_busy = true;
    // The coordinator's back button can be used only once its view is loaded.
    if (navCoordinator() && navCoordinator()->isViewLoaded())
        QWidget::setTabOrder(m_doneButton, navCoordinator()->backButton());
    if (m_encryptedInfo) {
        QPointer<QKBackupSyncKeyPrintViewController> self(this);
        // Queued, as after an encryption: the page is on screen before the dialog covers it.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->printEncrypted();
            },
            Qt::QueuedConnection);
        return;
    }
    // An equal minimum and maximum of 0 turns the bar into a busy indicator, as the encryption
    // reports no progress.
    m_spinner->setRange(0, 0);
    m_spinner->show();
    m_encryptingLabel->show();
    // Capturing this is sound because it is also the receiver: encrypt() drops the answer if the
    // page has been destroyed.
    QKBackupSyncKeyEncryption::encrypt(m_context, this, [this](const QVSessionSyncKeyCryptInfo& info) {
        m_encryptedInfo = info;
        printEncrypted();
    });
}

// Reached both after a new encryption and from the queued call with kept info, so it checks the
// result each time.
void QKBackupSyncKeyPrintViewController::printEncrypted()
{
    m_encryptingLabel->hide();
    m_spinner->hide();
    if (!m_encryptedInfo || !m_encryptedInfo->success()) {
        _printError(L("Encryption failed."));
        return;
    }
    const QStringList strings = m_encryptedInfo->qrURLStrings();
    // The page has room for exactly two codes, and first() and last() are the two only when the
    // size is 2. With 3 strings the middle one would be missing from the paper.
    if (strings.size() != 2) {
        _printError(L("Unexpected number of QR codes."));
        return;
    }
    const QSizeF side(kQRCodeSide, kQRCodeSide);
    m_firstQrCode->setPixmap(
        QPixmap::fromImage(QKQRGenerator::createQRImageForString(strings.first(), side)));
    m_secondQrCode->setPixmap(
        QPixmap::fromImage(QKQRGenerator::createQRImageForString(strings.last(), side)));
    // Set at each run, so a reprint carries the local date of that day even though its codes are
    // the older ones.
    m_dateLabel->setText(
        QLocale().toString(Clock::current().now().toLocalTime().date(), QStringLiteral("d MMMM yyyy")));
    // Back was pressed during the encryption: the page is filled in but no dialog opens over
    // whatever is shown now. Clearing m_busy lets the next appearance print.
    if (m_backButtonPressed) {
        m_busy = false;
        return;
    }
    runPrint();
}

void QKBackupSyncKeyPrintViewController::runPrint()
{
    PrintInfo& info = PrintInfo::shared();
    // The order is left, top, right, bottom, so only the top margin is 0. info refers to the
    // shared object, so the change outlasts this print.
    info.margins = QMarginsF(20, 0, 20, 20);
    PrintOperation operation = PrintOperation::forView(m_stackViewToPrint, info);
    operation.setJobTitle(kJobTitle);
    QPointer<QKBackupSyncKeyPrintViewController> self(this);
    if (!QPrinterInfo::availablePrinters().isEmpty()) {
        // The panel reports later through the callback, when the page may be gone; hence the
        // guarded pointer.
        operation.runModalForWindow(view()->window(), [self](bool printed) {
            if (self)
                self->printPanelDidEnd(printed);
        });
        return;
    }
    // No printer here: the same page as a PDF file, to print elsewhere.
    Panels::Options options;
    options.title = L("Save Backup Code as PDF");
    options.directory = QDir::homePath();
    options.canCreateDirectories = true;
    options.fileName = kJobTitle;
    options.defaultSuffix = QStringLiteral("pdf");
    options.nameFilters = {L("PDF (*.pdf)")};
    const QStringList chosen = Panels::run(Panels::Kind::Save, options, view()->window());
    // The page may have been destroyed while the panel was open, so this test comes before any
    // member is used again.
    if (!self)
        return;
    Error error;
    // Three outcomes follow. No file chosen gives printed false without an error and ends as a
    // cancelled print; a failed write shows its error text; a written file counts as printed.
    const bool printed = !chosen.isEmpty() && operation.printToPdf(chosen.first(), &error);
    if (!chosen.isEmpty() && !printed) {
        QVLog(QStringLiteral("The backup code could not be saved as PDF: %1").arg(error.fullText()));
        _printError(error.fullText());
        return;
    }
    printPanelDidEnd(printed);
}

// The common end of a paper print and a PDF save, for success and for cancelling. Failures of the
// PDF go to _printError() instead.
void QKBackupSyncKeyPrintViewController::printPanelDidEnd(bool printed)
{
    m_busy = false;
    if (printed) {
        m_doneButton->setEnabled(true);
        m_doneButton->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_doneButton->setEnabled(false);
    m_canceledLabel->setText(L("The backup code was not printed."));
    // Takes back the red that an earlier _printError() may have left on the label, since
    // cancelling is no error.
    m_canceledLabel->setPalette(m_canceledStackView->palette());
    showCanceledState();
}

// Ends a run that failed. Clearing m_busy lets the page start another run when it next appears.
void QKBackupSyncKeyPrintViewController::_printError(const QString& message)
{
    m_busy = false;
    m_canceledLabel->setText(message);
    QPalette palette = m_canceledLabel->palette();
    // The label's own palette is changed, so the red stays until printPanelDidEnd() resets it.
    palette.setColor(QPalette::WindowText,
                     QKColorRegistry::shared().color(QStringLiteral("redAlertColor"), palette));
    m_canceledLabel->setPalette(palette);
    showCanceledState();
}

void QKBackupSyncKeyPrintViewController::showCanceledState()
{
    m_canceledStackView->show();
    m_doneStackView->hide();
    // The focus moves to Print Again because the Done row is hidden by now.
    m_retryButton->setFocus(Qt::OtherFocusReason);
    // Tab then leads from Print Again to Back, as printBackupCode() arranges for Done.
    if (navCoordinator() && navCoordinator()->isViewLoaded())
        QWidget::setTabOrder(m_retryButton, navCoordinator()->backButton());
}

void QKBackupSyncKeyPrintViewController::done()
{
    // didBackupSyncKey() removes the reminder and moves the wizard on. Under a coordinator of
    // another type only the statistic below is sent.
    if (auto* coordinator =
            qobject_cast<QKBackupSyncKeyNavigationCoordinatorViewController*>(navCoordinator()))
        coordinator->didBackupSyncKey();
    QVStatisticsMessenger::postAction(kPrintedStatisticsAction);
}

} // namespace rr
