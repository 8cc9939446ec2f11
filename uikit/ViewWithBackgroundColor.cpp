/*
 * Turns off Qt's automatic background fills at construction; no paint handler is needed.
 */
#include "uikit/ViewWithBackgroundColor.h"

namespace rr {

ViewWithBackgroundColor::ViewWithBackgroundColor(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
}

} // namespace rr
