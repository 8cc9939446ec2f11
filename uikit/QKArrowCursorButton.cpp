#include "uikit/QKArrowCursorButton.h"

namespace rr {

QKArrowCursorButton::QKArrowCursorButton(QWidget* parent) : QPushButton(parent)
{
    // A child without a cursor of its own shows its parent's, the text cursor of a field.
    setCursor(Qt::ArrowCursor);
}

} // namespace rr
