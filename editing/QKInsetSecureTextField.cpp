#include "editing/QKInsetSecureTextField.h"

#include <QPalette>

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
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setTextMargins(0, 0, 0, 0);
}

void QKInsetSecureTextField::setHasValue(bool hasValue)
{
    setText(hasValue ? maskedText() : QString());
}

} // namespace rr
