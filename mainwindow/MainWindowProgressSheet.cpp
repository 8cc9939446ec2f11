#include "mainwindow/MainWindowProgressSheet.h"

#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {

// Escape and the close button leave the sheet up: the work it reports goes on, and once it is
// done only OK closes it.
class ProgressBarSheet : public QDialog {
  public:
    using QDialog::QDialog;
    void reject() override {}
};

} // namespace

MainWindowProgressSheet::MainWindowProgressSheet(std::function<QWidget*()> window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
}

QDialog* MainWindowProgressSheet::sheet()
{
    if (m_sheet)
        return m_sheet;
    auto* sheet = new ProgressBarSheet(m_window());
    sheet->setObjectName(QStringLiteral("ProgressBar"));
    sheet->setWindowTitle(tr("Rurureru"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    m_message = new QLabel(sheet);
    m_message->setObjectName(QStringLiteral("progressMessage"));
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(360);
    layout->addWidget(m_message);

    m_indicator = new QProgressBar(sheet);
    m_indicator->setObjectName(QStringLiteral("progressIndicator"));
    m_indicator->setTextVisible(false);
    layout->addWidget(m_indicator);

    m_okButton = new QPushButton(tr("OK"), sheet);
    m_okButton->setObjectName(QStringLiteral("progressButtonOK"));
    m_okButton->setAutoDefault(false);
    m_okButton->setEnabled(false);
    m_okButton->hide();
    connect(m_okButton, &QPushButton::clicked, this, [this] { dismiss(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);

    m_sheet = sheet;
    return sheet;
}

void MainWindowProgressSheet::showWithMessage(const QString& message)
{
    QDialog* shown = sheet();
    // The sheet is reused: OK from an earlier finish must not let the user close it mid-work.
    m_okButton->setDefault(false);
    m_okButton->setEnabled(false);
    m_okButton->hide();
    m_indicator->setRange(0, 0); // busy: the style animates it
    // Shown a second time while up, it stays the one sheet and only starts over.
    if (!SheetManager::shared().sheetParent(shown))
        SheetManager::shared().beginSheet(shown, m_window());
    m_message->setText(message);
}

void MainWindowProgressSheet::updateWithMessage(const QString& message)
{
    sheet();
    m_message->setText(message);
}

void MainWindowProgressSheet::finishWithMessage(const QString& message)
{
    sheet();
    m_indicator->setRange(0, 100);
    m_indicator->setValue(m_indicator->maximum());
    m_message->setText(message);
    m_okButton->setEnabled(true);
    m_okButton->show();
    m_okButton->setDefault(true); // Return presses OK
    m_okButton->setFocus(Qt::OtherFocusReason);
}

void MainWindowProgressSheet::dismiss()
{
    if (!m_sheet || !SheetManager::shared().sheetParent(m_sheet))
        return;
    SheetManager::shared().endSheet(m_sheet, ModalResponse::OK);
    m_sheet->hide();
}

} // namespace rr
