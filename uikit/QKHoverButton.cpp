/*
 * Keeps the arrow cursor over a flat tool button; mouse tracking delivers moves without a pressed
 * button, and each sets it again.
 */
#include "uikit/QKHoverButton.h"

namespace rr {

QKHoverButton::QKHoverButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    updateCursor();
}

void QKHoverButton::updateCursor()
{
    setCursor(Qt::ArrowCursor);
}

void QKHoverButton::mouseMoveEvent(QMouseEvent* event)
{
    updateCursor();
    QToolButton::mouseMoveEvent(event);
}

} // namespace rr
