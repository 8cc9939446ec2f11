/*
 * Gives a button a clear background both at rest and when clicked. The constructor without a title
 * delegates to the other one, so both end up with the same colours.
 */
#include "uikit/QKInvertedColorButton.h"

namespace rr {

QKInvertedColorButton::QKInvertedColorButton(QWidget* parent) : QKInvertedColorButton(QString(), parent) {}

QKInvertedColorButton::QKInvertedColorButton(const QString& title, QWidget* parent) : QKButton(title, parent)
{
    setRestAndClickColors(QKColor::clear(), QKColor::named(QStringLiteral("darkGreyLabelColor")),
                          QKColor::clear(), clickTxtColor());
}

} // namespace rr
