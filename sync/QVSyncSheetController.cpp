/*
 * Shows the progress of a sync run in a small dialog with a title, a message, a bar, a percentage
 * and a Cancel button. The widgets are built on demand, and the title and controller can be set
 * before or after that. Each change ends in update(), which reads the current values from the
 * controller again, so the sheet keeps no copy of the progress. Cancel only calls a stored
 * callback and leaves the dialog open.
 */
#include "sync/QVSyncSheetController.h"

#include "sync/QVSyncController.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {

// Escape does not end the sheet: the run goes on until Cancel stops it, and its end closes it.
class SyncSheetDialog : public QDialog {
  public:
    // QDialog also sends a close request for a visible dialog through reject(), so the title bar's
    // close button has no effect either.
    void reject() override {}
};

} // namespace

QVSyncSheetController::QVSyncSheetController(QObject* parent)
    : WindowController(QStringLiteral("SyncService"), parent)
{
}

QWidget* QVSyncSheetController::makeWindow()
{
    auto* sheet = new SyncSheetDialog;
    sheet->setObjectName(QStringLiteral("syncSheet"));
    sheet->setWindowTitle(tr("Sync"));
    auto* layout = new QVBoxLayout(sheet);
    m_titleLabel = new QLabel(sheet);
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);
    m_messageLabel = new QLabel(sheet);
    m_messageLabel->setMinimumWidth(360);
    m_progressBar = new QProgressBar(sheet);
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    m_deltaLabel = new QLabel(sheet);
    m_cancelButton = new QPushButton(tr("Cancel"), sheet);
    // Without this, pressing Return in the dialog could trigger Cancel and stop the run.
    m_cancelButton->setAutoDefault(false);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_progressBar);
    auto* row = new QHBoxLayout;
    row->addWidget(m_deltaLabel);
    row->addStretch();
    row->addWidget(m_cancelButton);
    layout->addLayout(row);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_cancel)
            m_cancel();
    });
    update();
    return sheet;
}

void QVSyncSheetController::setSyncController(QVSyncController* controller)
{
    if (m_controller == controller)
        return;
    // The old controller's connections are dropped first, or its signals would go on refreshing a
    // sheet that shows another one. A null controller is allowed and shows zero progress with no
    // message.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        connect(controller, &QVSyncController::syncProgressChanged, this, &QVSyncSheetController::update);
        connect(controller, &QVSyncController::syncProgressMessageChanged, this,
                &QVSyncSheetController::update);
    }
    update();
}

void QVSyncSheetController::setOperationTitle(const QString& title)
{
    m_title = title;
    update();
}

void QVSyncSheetController::update()
{
    if (!isWindowLoaded() || !m_titleLabel)
        return;
    const double progress = m_controller ? m_controller->syncProgress() : 0;
    m_titleLabel->setText(m_title);
    m_messageLabel->setText(m_controller ? m_controller->syncProgressMessage() : QString());
    // The fraction is cut off, not rounded: a progress of 12.5 gives 12 on the bar and "12%" in
    // the label.
    m_progressBar->setValue(int(progress));
    m_deltaLabel->setText(tr("%1%").arg(int(progress)));
}

} // namespace rr
