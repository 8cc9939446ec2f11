/*
 * Adds a chevron to the left of a title button. The base paints first and the chevron goes on top;
 * its place, width and pen all derive from the title's font size, and sizeHint() widens the button
 * to make room for it.
 */
#include "uikit/QKBackButton.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace rr {

QKBackButton::QKBackButton(const QString& title, QWidget* parent) : QKInvertedColorButton(title, parent) {}

void QKBackButton::setChevronColor(const QKColor& color)
{
    m_chevronColor = color;
    update();
}

// At 13 points in a height of 30, dy is 8, which leaves a height of 14; x is 3 and the width 6.
QRectF QKBackButton::chevronRect() const
{
    const double points = titleFont().pointSizeF();
    const QRectF bounds = rect();
    const double dy = std::floor((bounds.height() - points) * 0.5);
    const QRectF inset = bounds.adjusted(0, dy, 0, -dy);
    return QRectF(std::floor(inset.x() + points * 0.25), inset.y(), std::floor(points * 0.5), inset.height());
}

QColor QKBackButton::shownChevronColor() const
{
    QColor color = m_chevronColor.resolve(this);
    // Disabled is tested first, so it wins over a button that is held down.
    if (!isEnabled()) {
        color.setAlphaF(color.alphaF() * 0.5);
    } else if (clickedDown()) {
        color = clickTxtColor().resolve(this);
    }
    return color;
}

QSize QKBackButton::sizeHint() const
{
    QSize size = QKInvertedColorButton::sizeHint();
    // For 13 points this adds 26.
    size.rwidth() += int(std::ceil(2 * titleFont().pointSizeF()));
    return size;
}

void QKBackButton::paintEvent(QPaintEvent* event)
{
    QKInvertedColorButton::paintEvent(event);
    const QRectF box = chevronRect();
    if (box.width() <= 0 || box.height() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(shownChevronColor(), std::max(1.5, box.width() / 4));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // Half the pen's width in, so the round caps stay inside the box.
    const double inset = pen.widthF() / 2;
    QPainterPath chevron;
    chevron.moveTo(box.right() - inset, box.top() + inset);
    chevron.lineTo(box.left() + inset, box.center().y());
    chevron.lineTo(box.right() - inset, box.bottom() - inset);
    painter.drawPath(chevron);
}

} // namespace rr
