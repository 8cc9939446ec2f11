#pragma once

#include "uikit/QKButton.h"

namespace rr {

// QKButton in the secondary colours.
class QKSecondaryColorButton : public QKButton {
    Q_OBJECT
  public:
    explicit QKSecondaryColorButton(QWidget* parent = nullptr);
    explicit QKSecondaryColorButton(const QString& title, QWidget* parent = nullptr);
};

} // namespace rr
