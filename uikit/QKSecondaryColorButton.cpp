/*
 * A QKButton that differs only in its four named colours. The constructor without a title
 * delegates to the one with a title, so the colours are set in one place.
 */
#include "uikit/QKSecondaryColorButton.h"

namespace rr {

QKSecondaryColorButton::QKSecondaryColorButton(QWidget* parent) : QKSecondaryColorButton(QString(), parent) {}

QKSecondaryColorButton::QKSecondaryColorButton(const QString& title, QWidget* parent)
    : QKButton(title, parent)
{
    setRestAndClickColors(QKColor::named(QStringLiteral("secondaryBigButtonColor")),
                          QKColor::named(QStringLiteral("secondaryBigButtonTextColor")),
                          QKColor::named(QStringLiteral("secondaryBigButtonClickColor")),
                          QKColor::named(QStringLiteral("secondaryBigButtonClickTextColor")));
}

} // namespace rr
