/*
 * Turns a line edit into a masked display. The constructor switches off editing, focus and the
 * context menu, and the event overrides stop what those settings still let through.
 */
#include "uikit/QKNonEditableSecureTextField.h"

#include <QMouseEvent>

namespace rr {

QKNonEditableSecureTextField::QKNonEditableSecureTextField(QWidget* parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setReadOnly(true);
    // This rules out focus by Tab or click only; a setFocus() call still arrives, which
    // focusInEvent() handles.
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void QKNonEditableSecureTextField::focusInEvent(QFocusEvent*)
{
    // Even a programmatic setFocus() is refused.
    clearFocus();
}

// Clicks are neither handled nor passed on.
void QKNonEditableSecureTextField::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void QKNonEditableSecureTextField::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void QKNonEditableSecureTextField::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void QKNonEditableSecureTextField::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace rr
