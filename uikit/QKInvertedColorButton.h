#pragma once

#include "uikit/QKButton.h"

namespace rr {

// QKButton without a background: only the title colour shows the press.
class QKInvertedColorButton : public QKButton {
    Q_OBJECT
  public:
    explicit QKInvertedColorButton(QWidget* parent = nullptr);
    explicit QKInvertedColorButton(const QString& title, QWidget* parent = nullptr);
};

} // namespace rr
