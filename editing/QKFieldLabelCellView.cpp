#include "editing/QKFieldLabelCellView.h"

#include "editing/QKFieldLabelCell.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "uikit/QKColor.h"

#include <QHBoxLayout>
#include <QTextDocument>
#include <QToolButton>

namespace rr {

QKFieldLabelCellView::QKFieldLabelCellView(QWidget* parent)
    : QKFieldCellView(new QKFieldLabelCell, parent), m_labelPopUpButton(new QToolButton(this))
{
    m_labelPopUpButton->setObjectName(QStringLiteral("labelPopUpButton"));
    m_labelPopUpButton->setPopupMode(QToolButton::InstantPopup);
    m_labelPopUpButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_labelPopUpButton->hide();
    cellLayout()->addWidget(m_labelPopUpButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Labels line up at the value column.
    textField()->document()->setDefaultTextOption(QTextOption(Qt::AlignRight));
}

void QKFieldLabelCellView::setObjectValue(const DMFieldPtr& field)
{
    // Only a record damaged elsewhere has no named label; the cell must still name one.
    if (field && field->labelName().isEmpty()) {
        try {
            field->setType(DMType::typeWithName(QString(), false));
        } catch (const DatabaseException& exception) {
            // Showing the row must not fail: it shows the field without a label name.
            QVLog(QStringLiteral("The unnamed label could not be read: %1").arg(exception.message()));
        }
    }
    QKFieldCellView::setObjectValue(field);
    m_labelPopUpButton->setText(field ? field->labelName() : QString());
}

void QKFieldLabelCellView::setIsEditing(bool editing)
{
    QKFieldCellView::setIsEditing(editing);
    // The pull-down goes with edit mode, as the entry view's layout has it.
    m_labelPopUpButton->setVisible(editing);
    textField()->setVisible(!editing);
}

void QKFieldLabelCellView::setBackgroundStyle(QKCellBackgroundStyle style)
{
    QKFieldCellView::setBackgroundStyle(style);
    textField()->setTextColor(style == QKCellBackgroundStyle::Emphasized
                                  ? QKFieldLabelCell::emphasizedLabelColor()
                                  : QKColor::named(QStringLiteral("rurureruBlueColor")).resolve(this));
}

} // namespace rr
