#pragma once

#include "uikit/QKInsetSecureTextFieldCell.h"

namespace rr {

// The masked presentation of a value in a fields-table cell. It holds a fixed row of bullets,
// never the value, so neither the value nor its length can be read from it; it takes no
// focus and no clicks.
class QKInsetSecureTextField : public QKInsetSecureTextFieldCell {
    Q_OBJECT
  public:
    static constexpr int bulletCount = 8;

    explicit QKInsetSecureTextField(QWidget* parent = nullptr);

    // Bullets for a value, nothing for an empty one.
    void setHasValue(bool hasValue);
    // What the field shows, as a string of bullets.
    static QString maskedText() { return QString(bulletCount, QChar(0x2022)); }
};

} // namespace rr
