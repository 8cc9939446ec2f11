/*
 * Keeps a line edit's text clear of one side by turning a side and an amount into text margins.
 * Each setter stores its value and recomputes the margins from both, so they can be called in
 * either order.
 */
#include "uikit/QKInsetTextFieldCell.h"

#include <cmath>

namespace rr {

QKInsetTextFieldCell::QKInsetTextFieldCell(QWidget* parent) : QLineEdit(parent) {}

void QKInsetTextFieldCell::setInsetSide(unsigned side)
{
    m_insetSide = side;
    applyInset();
}

void QKInsetTextFieldCell::setInsetAmount(double amount)
{
    m_insetAmount = amount;
    applyInset();
}

QRectF QKInsetTextFieldCell::adjustRectForInset(const QRectF& rect) const
{
    switch (m_insetSide) {
    case InsetLeft:
        return rect.adjusted(m_insetAmount, 0, 0, 0);
    case InsetRight:
        return rect.adjusted(0, 0, -m_insetAmount, 0);
    default:
        return rect;
    }
}

// The amount is rounded up to whole pixels and held at zero or above: 24.2 on the right gives
// margins of 0, 0, 25, 0.
void QKInsetTextFieldCell::applyInset()
{
    // Drawing and editing both use the margins, so the caret and selection stay clear too.
    const int amount = int(std::ceil(std::max(0.0, m_insetAmount)));
    setTextMargins(m_insetSide == InsetLeft ? amount : 0, 0, m_insetSide == InsetRight ? amount : 0, 0);
}

} // namespace rr
