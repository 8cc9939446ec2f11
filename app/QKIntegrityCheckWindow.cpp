/*
 * Lays out the integrity-check dialog and switches its progress bar between busy and finished; it
 * runs no check itself. The constructor makes the widgets with empty texts and connects no button,
 * so the owner fills and wires them through the accessors and calls setProgressRunning when work
 * starts and ends.
 */
#include "app/QKIntegrityCheckWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QKIntegrityCheckWindow::QKIntegrityCheckWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IntegrityCheckWindow"));
    setWindowTitle(tr("Integrity Check"));
    resize(520, 320);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Integrity Check"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setWordWrap(true);
    layout->addWidget(m_statusLabel);
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setTextVisible(false);
    layout->addWidget(m_progressIndicator);
    m_issuesTextView = new QPlainTextEdit(this);
    m_issuesTextView->setObjectName(QStringLiteral("issuesTextView"));
    m_issuesTextView->setReadOnly(true);
    // The stretch of 1 gives the extra height of an enlarged window to the list of issues.
    layout->addWidget(m_issuesTextView, 1);

    auto* buttons = new QHBoxLayout;
    m_helpButton = new QPushButton(tr("Help"), this);
    m_helpButton->setObjectName(QStringLiteral("integrityCheckHelpButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise. Help and View Log give
    // this up, so that Enter goes to Done.
    m_helpButton->setAutoDefault(false);
    buttons->addWidget(m_helpButton);
    m_viewLogButton = new QPushButton(tr("View Log"), this);
    m_viewLogButton->setObjectName(QStringLiteral("integrityCheckViewLogButton"));
    m_viewLogButton->setAutoDefault(false);
    // Stays hidden until the owner shows it.
    m_viewLogButton->hide();
    buttons->addWidget(m_viewLogButton);
    buttons->addStretch(1);
    m_dismissButton = new QPushButton(tr("Done"), this);
    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    buttons->addWidget(m_dismissButton);
    layout->addLayout(buttons);
}

void QKIntegrityCheckWindow::setProgressRunning(bool running)
{
    if (running) {
        // Qt draws a bar whose minimum and maximum are both 0 as a moving busy indicator.
        m_progressIndicator->setRange(0, 0);
        return;
    }
    // A real range ends the busy display, and 100 of 100 then fills the bar. That says only that
    // the work has stopped; the result belongs in the status line.
    m_progressIndicator->setRange(0, 100);
    m_progressIndicator->setValue(100);
}

} // namespace rr
