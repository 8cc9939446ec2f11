/*
 * Colours label text with the label's own two colours instead of the application palette's text
 * colours.
 */
#include "editing/QKFieldLabelCell.h"

namespace rr {

QKFieldLabelCell::QKFieldLabelCell(QWidget* parent) : QKFieldTextField(parent) {}

void QKFieldLabelCell::setBackgroundStyle(QKCellBackgroundStyle style)
{
    setTextColor(style == QKCellBackgroundStyle::Emphasized ? emphasizedLabelColor() : labelColor());
}

} // namespace rr
