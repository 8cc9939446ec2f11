/*
 * Fills the whole tab widget with a named colour, looked up anew at each paint, after the base
 * class has painted, so the fill covers what that drew.
 */
#include "uikit/AccountTabViewWithBackgroundColor.h"

#include "uikit/QKColor.h"

#include <QPainter>

namespace rr {

AccountTabViewWithBackgroundColor::AccountTabViewWithBackgroundColor(QWidget* parent) : QTabWidget(parent) {}

void AccountTabViewWithBackgroundColor::paintEvent(QPaintEvent* event)
{
    QTabWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), QKColor::named(QStringLiteral("controlBackgroundColor")).resolve(this));
}

} // namespace rr
