/*
 * A text label made transparent to the mouse by one constructor, to which the other delegates.
 */
#include "uikit/QKTextField.h"

namespace rr {

QKTextField::QKTextField(QWidget* parent) : QKTextField(QString(), parent) {}

QKTextField::QKTextField(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace rr
