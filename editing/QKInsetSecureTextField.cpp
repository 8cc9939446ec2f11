#include "editing/QKInsetSecureTextField.h"

namespace rr {

QKInsetSecureTextField::QKInsetSecureTextField(QWidget* parent) : QKInsetSecureTextFieldCell(parent)
{
    // The bullets are the text itself: echo mode would show them once more as bullets.
    setEchoMode(QLineEdit::Normal);
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setContextMenuPolicy(Qt::NoContextMenu);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    setTextMargins(0, 0, 0, 0);
}

void QKInsetSecureTextField::setHasValue(bool hasValue)
{
    setText(hasValue ? maskedText() : QString());
}

} // namespace rr
