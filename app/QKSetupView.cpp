#include "app/QKSetupView.h"

#include <QMouseEvent>
#include <QPainter>

namespace rr {

QKSetupView::QKSetupView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("setupView"));
    setAutoFillBackground(false);
}

void QKSetupView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void QKSetupView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace rr
