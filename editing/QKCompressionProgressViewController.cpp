/*
 * Shows the progress of compressing the too-large files and, when it ends, passes on what can be
 * attached. The compression itself runs elsewhere: each result comes in through
 * compressionCompletedForAttachmentImport(), which redraws that file's row and recounts the totals
 * from the imports themselves. The import objects are therefore the shared state, and an import
 * has to be marked complete before it is reported here. One button serves as Cancel or Done, and
 * which of the two it does is decided from the imports when it is clicked.
 */
#include "editing/QKCompressionProgressViewController.h"

#include "platform/foundation/Localization.h"
#include "uikit/QKSpinner.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace rr {

namespace {

QString processedText(qsizetype finished, qsizetype total)
{
    return L("%1/%2 images processed").arg(finished).arg(total);
}

} // namespace

QKCompressionProgressCellView::QKCompressionProgressCellView(QWidget* parent)
    : QWidget(parent), m_textField(new QLabel(this)), m_errorMsg(new QLabel(this)),
      m_checkmark(new QLabel(this)), m_spinner(new QKSpinner(this))
{
    setObjectName(QStringLiteral("CompressionProgressCellView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    m_spinner->setFixedSize(16, 16);
    m_checkmark->setFixedSize(16, 16);
    layout->addWidget(m_spinner);
    layout->addWidget(m_checkmark);
    layout->addWidget(m_textField, 1);
    m_errorMsg->setWordWrap(true);
    m_errorMsg->setStyleSheet(QStringLiteral("color: #c0392b;"));
    layout->addWidget(m_errorMsg, 2);
    m_errorMsg->hide();
}

// Redraws the whole cell from the import's present state, so the same call serves for filling a
// new row and for showing a result. A null import looks like one still being compressed, with an
// empty name.
void QKCompressionProgressCellView::setAttachmentImport(const QVAttachmentImportPtr& import)
{
    m_import = import;
    // The constructor always stores a QKSpinner in m_spinner, so this cast holds although the
    // field is a plain QWidget pointer.
    auto* spinner = static_cast<QKSpinner*>(m_spinner);
    m_textField->setText(import ? import->name() : QString());
    if (!import || !import->completedCompression()) {
        m_checkmark->hide();
        m_errorMsg->hide();
        spinner->show();
        spinner->startAnimation();
        return;
    }
    spinner->stopAnimation();
    spinner->hide();
    const QString error = import->importErrorMessage();
    // Failure is told by a null check, not an empty check: an error that is empty but not null
    // still gets the critical mark and counts as failed. The totals and the final list use the
    // same test.
    const QStyle::StandardPixmap mark =
        error.isNull() ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical;
    m_checkmark->setObjectName(error.isNull() ? QStringLiteral("pwned_no_leaks")
                                              : QStringLiteral("pwned_leaks"));
    m_checkmark->setPixmap(style()->standardIcon(mark).pixmap(16, 16));
    m_checkmark->show();
    m_errorMsg->setVisible(!error.isNull());
    m_errorMsg->setText(error);
}

QKCompressionProgressViewController::QKCompressionProgressViewController(
    QList<QVAttachmentImportPtr> standardAttachmentImports,
    QList<QVAttachmentImportPtr> tooLargeAttachmentImports, QWidget* parent)
    : QDialog(parent), m_standard(std::move(standardAttachmentImports)),
      m_tooLarge(std::move(tooLargeAttachmentImports))
{
    setObjectName(QStringLiteral("CompressionProgress"));
    setWindowTitle(L("Compressing Images"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    m_tableView = new QTableWidget(int(m_tooLarge.size()), 1, this);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    // Row numbers match positions in m_tooLarge, and later updates find their cell by that
    // position. The list and the rows must therefore keep the same order.
    for (int row = 0; row < m_tooLarge.size(); ++row) {
        auto* cell = new QKCompressionProgressCellView;
        cell->setAttachmentImport(m_tooLarge.at(row));
        m_tableView->setCellWidget(row, 0, cell);
        m_tableView->setRowHeight(row, 28);
    }
    layout->addWidget(m_tableView, 1);
    m_totalProgressBar = new QProgressBar(this);
    m_totalProgressBar->setRange(0, int(m_tooLarge.size()));
    m_totalProgressBar->setValue(0);
    m_totalProgressBar->setTextVisible(false);
    layout->addWidget(m_totalProgressBar);
    auto* bottom = new QHBoxLayout;
    m_totalProgressLabel = new QLabel(processedText(0, m_tooLarge.size()), this);
    m_totalErrorsLabel = new QLabel(this);
    m_actionButton = new QPushButton(L("Cancel"), this);
    m_actionButton->setObjectName(QStringLiteral("actionButton"));
    bottom->addWidget(m_totalProgressLabel);
    bottom->addWidget(m_totalErrorsLabel);
    bottom->addStretch(1);
    bottom->addWidget(m_actionButton);
    layout->addLayout(bottom);
    // The choice rests on the state of the imports and not on the button's text, so a translated
    // or late label can't change what a click does.
    connect(m_actionButton, &QPushButton::clicked, this, [this] {
        if (allFinished())
            doneButtonPressed();
        else
            cancelCompression();
    });
    resize(460, 300);
}

// Gives nullptr for a row that has no cell, including -1.
QKCompressionProgressCellView* QKCompressionProgressViewController::cellAt(int row) const
{
    return qobject_cast<QKCompressionProgressCellView*>(m_tableView->cellWidget(row, 0));
}

bool QKCompressionProgressViewController::allFinished() const
{
    return std::all_of(m_tooLarge.begin(), m_tooLarge.end(),
                       [](const QVAttachmentImportPtr& import) { return import->completedCompression(); });
}

void QKCompressionProgressViewController::compressionCompletedForAttachmentImport(
    const QVAttachmentImportPtr& import)
{
    // Results after Cancel are dropped.
    if (m_canceled)
        return;
    // The pointers are compared, so it must be the same import object that was passed in, not an
    // equal copy. For an unknown import indexOf() gives -1, no cell is found and only the totals
    // are refreshed.
    const int row = int(m_tooLarge.indexOf(import));
    if (QKCompressionProgressCellView* cell = cellAt(row))
        cell->setAttachmentImport(import);
    // Counted afresh on each call, so a file reported twice is not counted twice. With three
    // files, two of them complete and one of those failed, the labels read "2/3 images processed"
    // and "(1 errors)", and the bar stands at 2 of 3.
    qsizetype finished = 0;
    qsizetype failed = 0;
    for (const QVAttachmentImportPtr& each : std::as_const(m_tooLarge)) {
        if (!each->completedCompression())
            continue;
        ++finished;
        if (!each->importErrorMessage().isNull())
            ++failed;
    }
    m_totalProgressLabel->setText(processedText(finished, m_tooLarge.size()));
    if (failed > 0)
        m_totalErrorsLabel->setText(L("(%1 errors)").arg(failed));
    m_totalProgressBar->setValue(int(finished));
    if (finished == m_tooLarge.size())
        m_actionButton->setText(L("Done"));
}

void QKCompressionProgressViewController::cancelCompression()
{
    // Set before reject(), so whatever reacts to the closing already sees canceledCompression() as
    // true.
    m_canceled = true;
    reject();
}

void QKCompressionProgressViewController::doneButtonPressed()
{
    // The files within the limit come first, then the compressed ones in row order. This works on
    // a copy, so standardAttachmentImports() stays as it was given.
    QList<QVAttachmentImportPtr> imports = m_standard;
    for (const QVAttachmentImportPtr& import : std::as_const(m_tooLarge))
        if (import->importErrorMessage().isNull())
            imports.append(import);
    // The delegate and the list are held in locals, so nothing is read from this sheet after
    // accept(), even if a handler of its closing replaces the delegate or deletes the sheet.
    QKCompressionProgressDelegate* delegate = m_delegate;
    accept();
    if (delegate)
        delegate->finishedCompressingAttachmentImports(imports);
}

} // namespace rr
