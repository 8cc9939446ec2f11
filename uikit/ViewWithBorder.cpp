#include "uikit/ViewWithBorder.h"

#include <QPainter>

namespace rr {

ViewWithBorder::ViewWithBorder(QWidget* parent) : QWidget(parent) {}

void ViewWithBorder::setBorderWidth(double points)
{
    m_borderWidth = points;
    update();
}

void ViewWithBorder::setCornerRadius(double points)
{
    m_cornerRadius = points;
    update();
}

void ViewWithBorder::setBorderColor(const QKColor& color)
{
    m_borderColor = color;
    update();
}

void ViewWithBorder::paintEvent(QPaintEvent*)
{
    if (m_borderWidth <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_borderColor.resolve(this), m_borderWidth));
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on the path: inset by half its width so all of it shows.
    const double half = m_borderWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_cornerRadius,
                            m_cornerRadius);
}

} // namespace rr
