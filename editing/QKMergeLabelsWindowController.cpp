/*
 * Builds the sheet that merges one label into another and hands the user's choice to a delegate.
 * The label and its candidates may be set before or after the window is built: the setters store
 * them, and _updateInterface() copies them into the widgets once these exist. The row picked in
 * the pop-up serves as an index into the candidate list, so the two must keep the same order.
 */
#include "editing/QKMergeLabelsWindowController.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

QKMergeLabelsWindowController::QKMergeLabelsWindowController(QObject* parent)
    : WindowController(QStringLiteral("QKMergeLabelsWindowController"), parent)
{
}

QWidget* QKMergeLabelsWindowController::makeWindow()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("mergeLabelsSheet"));
    m_sheet->setWindowTitle(tr("Merge Labels"));
    m_sheet->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(m_sheet);
    auto* explanation = new QLabel(tr("Every field of the first label gets the second label, and the first "
                                      "label is deleted."),
                                   m_sheet);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* form = new QFormLayout;
    m_oldLabelTextField = new QLabel(m_sheet);
    m_oldLabelTextField->setObjectName(QStringLiteral("oldLabelTextField"));
    m_oldLabelTextField->setTextFormat(Qt::PlainText);
    form->addRow(tr("Merge:"), m_oldLabelTextField);
    m_mergeLabelPopupButton = new QComboBox(m_sheet);
    m_mergeLabelPopupButton->setObjectName(QStringLiteral("mergeLabelPopupButton"));
    form->addRow(tr("Into:"), m_mergeLabelPopupButton);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(m_sheet);
    QPushButton* cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_mergeButton = buttons->addButton(tr("Merge"), QDialogButtonBox::AcceptRole);
    m_mergeButton->setObjectName(QStringLiteral("mergeButton"));
    m_mergeButton->setDefault(true);
    layout->addWidget(buttons);
    connect(m_mergeButton, &QPushButton::clicked, this, &QKMergeLabelsWindowController::merge);
    connect(cancelButton, &QPushButton::clicked, this, &QKMergeLabelsWindowController::cancel);
    // Setters called before the widgets existed only stored their values; this call puts those
    // values into the new widgets.
    _updateInterface();
    return m_sheet;
}

QDialog* QKMergeLabelsWindowController::sheet()
{
    // Called for its effect: m_sheet stays null until makeWindow() has run.
    window();
    return m_sheet;
}

QLabel* QKMergeLabelsWindowController::oldLabelTextField()
{
    window();
    return m_oldLabelTextField;
}

QComboBox* QKMergeLabelsWindowController::mergeLabelPopupButton()
{
    window();
    return m_mergeLabelPopupButton;
}

QPushButton* QKMergeLabelsWindowController::mergeButton()
{
    window();
    return m_mergeButton;
}

void QKMergeLabelsWindowController::setTypeToMerge(const DMTypePtr& type)
{
    m_typeToMerge = type;
    _updateInterface();
}

void QKMergeLabelsWindowController::setTypes(const QList<DMTypePtr>& types)
{
    m_types = types;
    _updateInterface();
}

void QKMergeLabelsWindowController::_updateInterface()
{
    if (!m_sheet)
        return;
    m_oldLabelTextField->setText(m_typeToMerge ? m_typeToMerge->name() : QString());
    m_mergeLabelPopupButton->clear();
    for (const DMTypePtr& type : std::as_const(m_types))
        m_mergeLabelPopupButton->addItem(type->name());
    // Without candidates the index is -1, which merge() turns down, and the Merge button is
    // disabled as well.
    m_mergeLabelPopupButton->setCurrentIndex(m_types.isEmpty() ? -1 : 0);
    m_mergeButton->setEnabled(!m_types.isEmpty());
}

void QKMergeLabelsWindowController::merge()
{
    if (!m_delegate)
        return;
    const int index = m_mergeLabelPopupButton ? m_mergeLabelPopupButton->currentIndex() : -1;
    // The index, not the name, picks the label, so two candidates of the same name stay apart.
    // With three candidates, choosing the second gives index 1 and m_types.at(1).
    if (m_typeToMerge && index >= 0 && index < m_types.size())
        m_delegate->mergeLabelIntoLabel(m_typeToMerge, m_types.at(index));
    // The sheet ends even when there was no valid pair to merge.
    m_delegate->endSheetController(*this);
}

void QKMergeLabelsWindowController::cancel()
{
    if (m_delegate)
        m_delegate->endSheetController(*this);
}

} // namespace rr
