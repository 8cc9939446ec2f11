/*
 * Makes the inset field mask its text from construction on; echo mode stays an ordinary setting
 * that an owner can switch later.
 */
#include "uikit/QKInsetSecureTextFieldCell.h"

namespace rr {

QKInsetSecureTextFieldCell::QKInsetSecureTextFieldCell(QWidget* parent) : QKInsetTextFieldCell(parent)
{
    setEchoMode(QLineEdit::Password);
}

} // namespace rr
