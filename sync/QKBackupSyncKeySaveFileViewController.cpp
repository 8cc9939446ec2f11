/*
 * Encrypts the sync key, asks where to put it and writes the two transfer strings to the chosen
 * file. Appearing on screen starts the run: _prepareAndExportSyncKey obtains the text, then
 * exportSyncKey shows the save panel and writes. A run ends in the saved stack, in the error stack
 * with its retry button, or, when the panel is cancelled, back on the previous page. The text is
 * kept in m_syncKeyURLString once it exists, so later runs skip the encryption. m_exporting covers
 * the time from the request until the panel has returned.
 */
#include "sync/QKBackupSyncKeySaveFileViewController.h"

#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Panels.h"
#include "sync/QKBackupSyncKeyEncryption.h"
#include "sync/QKBackupSyncKeyNavigationCoordinatorViewController.h"
#include "uikit/QKColorRegistry.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QKBackupSyncKeySaveFileViewController::QKBackupSyncKeySaveFileViewController(QKSyncKeySetupContextPtr context,
                                                                             QObject* parent)
    : QKNavigationContentViewController(QStringLiteral("SaveFileViewController"), parent),
      m_context(std::move(context))
{
    setTitle(L("Saving Sync Key File"));
}

// Builds the busy, saved and error parts all at once in one layout. resetInterface and the end of
// a run then only show and hide them, so the pointers stay the same for the life of the view.
QWidget* QKBackupSyncKeySaveFileViewController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 20, 40, 20);
    layout->setSpacing(12);
    m_progressTextField = new QLabel(L("Encrypting the Sync Key…"), view);
    m_progressTextField->setObjectName(QStringLiteral("progressTextField"));
    layout->addWidget(m_progressTextField);
    m_progressBar = new QProgressBar(view);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setTextVisible(false);
    layout->addWidget(m_progressBar);

    m_saveCompleteStack = new QWidget(view);
    m_saveCompleteStack->setObjectName(QStringLiteral("saveCompleteStack"));
    auto* complete = new QVBoxLayout(m_saveCompleteStack);
    complete->setContentsMargins(0, 0, 0, 0);
    auto* saved = new QLabel(L("Your Sync Key file was saved. Keep it somewhere other than this device: "
                               "it opens with the master password of this vault."),
                             m_saveCompleteStack);
    saved->setWordWrap(true);
    complete->addWidget(saved);
    m_doneButton = new QPushButton(L("Done"), m_saveCompleteStack);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    m_doneButton->setDefault(true);
    complete->addWidget(m_doneButton, 0, Qt::AlignRight);
    layout->addWidget(m_saveCompleteStack);

    m_errorStackView = new QWidget(view);
    m_errorStackView->setObjectName(QStringLiteral("errorStackView"));
    auto* errors = new QVBoxLayout(m_errorStackView);
    errors->setContentsMargins(0, 0, 0, 0);
    m_errorLabel = new QLabel(m_errorStackView);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);
    // Works on a copy of the label's palette and replaces only the text colour, so the other roles
    // stay as they were.
    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText,
                     QKColorRegistry::shared().color(QStringLiteral("redAlertColor"), palette));
    m_errorLabel->setPalette(palette);
    errors->addWidget(m_errorLabel);
    m_retryButton = new QPushButton(L("Try Again"), m_errorStackView);
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    errors->addWidget(m_retryButton, 0, Qt::AlignRight);
    layout->addWidget(m_errorStackView);
    layout->addStretch(1);

    connect(m_retryButton, &QPushButton::clicked, this,
            &QKBackupSyncKeySaveFileViewController::retrySaveFile);
    connect(m_doneButton, &QPushButton::clicked, this, &QKBackupSyncKeySaveFileViewController::done);
    return view;
}

// A run in progress keeps its display. Otherwise the page returns to the busy look, and hiding
// both result stacks here is also what permits viewDidAppear to start a run.
void QKBackupSyncKeySaveFileViewController::viewWillAppear()
{
    QKNavigationContentViewController::viewWillAppear();
    if (!m_exporting)
        resetInterface();
}

// Starts a run only if none is going on, this page is on top and neither result is showing.
// isHidden() reads each stack's own hidden flag, so the answer does not depend on whether the
// window itself is visible.
void QKBackupSyncKeySaveFileViewController::viewDidAppear()
{
    // The window shown again (after a minimise) is no new request to save.
    if (!m_exporting && navCoordinator() && navCoordinator()->topViewController() == this &&
        m_saveCompleteStack->isHidden() && m_errorStackView->isHidden())
        _prepareAndExportSyncKey();
}

void QKBackupSyncKeySaveFileViewController::resetInterface()
{
    m_errorStackView->hide();
    m_saveCompleteStack->hide();
    m_progressTextField->show();
    m_progressBar->show();
    // In Qt a range of 0 to 0 makes the bar a busy indicator without a percentage; exportSyncKey
    // ends that by setting a real range.
    m_progressBar->setRange(0, 0);
    m_progressBar->setValue(0);
}

void QKBackupSyncKeySaveFileViewController::_prepareAndExportSyncKey()
{
    // Set before anything asynchronous begins, so a page that appears again while the encryption
    // or the queued call is pending does not start a second run.
    m_exporting = true;
    m_progressBar->setRange(0, 0);
    // Text left from an earlier run is used again, so a retry after a failed write goes straight
    // to the panel.
    if (!m_syncKeyURLString.isEmpty()) {
        // Queued, as after an encryption: the page is on screen before the panel covers it.
        QPointer<QKBackupSyncKeySaveFileViewController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->exportSyncKey();
            },
            Qt::QueuedConnection);
        return;
    }
    // exportSyncKey is called on success and on failure alike. A failure shows itself there as an
    // empty text, and since nothing was stored, the next retry encrypts again.
    QKBackupSyncKeyEncryption::encrypt(m_context, this, [this](const QVSessionSyncKeyCryptInfo& info) {
        const QStringList strings = info.qrURLStrings();
        // Exactly two strings are required. They are joined with a line break, so "A" and "B"
        // become "A\nB", and exportSyncKey splits at the same character to get the two back.
        // Neither string may contain a line break of its own.
        if (info.success() && strings.size() == 2)
            m_syncKeyURLString = strings.join(QLatin1Char('\n'));
        exportSyncKey();
    });
}

void QKBackupSyncKeySaveFileViewController::exportSyncKey()
{
    // Value 1 of 1 shows a full bar: the encryption is over, whichever way it ended.
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(1);
    if (m_syncKeyURLString.isEmpty()) {
        // Lowered before the error is shown, because this path never reaches the line after the
        // panel that normally does it.
        m_exporting = false;
        showError(L("The Sync Key could not be encrypted, so there is nothing to save."));
        return;
    }
    Panels::Options options;
    options.title = L("Save As File");
    options.directory = QDir::homePath();
    options.canCreateDirectories = true;
    options.fileName = kDefaultFileName;
    options.defaultSuffix = QVSyncKeyFile::kExtension;
    options.nameFilters = {L("Sync Key (*.synckey)")};
    // m_exporting is still set while the panel is open, so the page appearing again behind it
    // neither resets the display nor opens another panel.
    const QStringList chosen = Panels::run(Panels::Kind::Save, options, view()->window());
    m_exporting = false;
    // Cancelling is no error: the page goes back one step. The check for the top page keeps it
    // from popping some other page that has taken its place meanwhile.
    if (chosen.isEmpty()) {
        if (navCoordinator() && navCoordinator()->topViewController() == this)
            navCoordinator()->popTopViewController();
        return;
    }
    m_progressTextField->hide();
    Error error;
    // The text is not cleared when writing fails, so Try Again offers the panel once more and
    // another folder can be chosen.
    if (!QVSyncKeyFile::save(chosen.first(), m_syncKeyURLString.split(QLatin1Char('\n')), &error)) {
        QVLog(QStringLiteral("Error when trying to write sync key: %1").arg(error.fullText()));
        showError(error.fullText());
        return;
    }
    m_progressBar->hide();
    m_saveCompleteStack->show();
    m_doneButton->show();
    m_doneButton->setFocus(Qt::OtherFocusReason);
}

// Used for a failed encryption and a failed write. Showing the error stack also blocks
// viewDidAppear, so after an error a new run comes from the retry button or a fresh
// viewWillAppear.
void QKBackupSyncKeySaveFileViewController::showError(const QString& message)
{
    m_progressTextField->hide();
    m_errorLabel->setText(message);
    m_errorStackView->show();
    m_retryButton->setFocus(Qt::OtherFocusReason);
}

// The reset comes first: it takes away the old error and brings back the busy look before the new
// run begins.
void QKBackupSyncKeySaveFileViewController::retrySaveFile()
{
    resetInterface();
    _prepareAndExportSyncKey();
}

// Reports the backup to the backup wizard's coordinator. With a different coordinator, or none,
// the cast yields null and the call has no effect.
void QKBackupSyncKeySaveFileViewController::done()
{
    if (auto* coordinator =
            qobject_cast<QKBackupSyncKeyNavigationCoordinatorViewController*>(navCoordinator()))
        coordinator->didBackupSyncKey();
}

} // namespace rr
