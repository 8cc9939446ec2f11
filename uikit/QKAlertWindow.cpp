/*
 * Draws the alert's card and replaces the parts of dialog behaviour that would close or press
 * something by themselves. Return and Enter become a signal for the controller, and a left press
 * on the background starts a drag that lasts until release.
 */
#include "uikit/QKAlertWindow.h"

#include "uikit/QKColor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace rr {

QKAlertWindow::QKAlertWindow(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Leaves the area outside the card's rounded corners see-through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void QKAlertWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Half a pixel in, the 1-wide border lies fully inside the window.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(card, QKColor::named(QStringLiteral("windowBackgroundColor")).resolve(this));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(card);
}

void QKAlertWindow::mousePressEvent(QMouseEvent* event)
{
    // Without a title bar, the background is the handle.
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // The grip point relative to the frame stays fixed during the drag: pressed at 130,110 with
    // the frame at 100,100, the offset is 30,10, and a pointer at 200,150 moves the window to
    // 170,140.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void QKAlertWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void QKAlertWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void QKAlertWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit returnPressed();
        event->accept();
        return;
    case Qt::Key_Escape:
        // Passed on to QDialog, Escape would reject and hide the dialog.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace rr
