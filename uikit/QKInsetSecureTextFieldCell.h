#pragma once

#include "uikit/QKInsetTextFieldCell.h"

namespace rr {

// The masked twin of QKInsetTextFieldCell: the same inset, the text shown as bullets.
class QKInsetSecureTextFieldCell : public QKInsetTextFieldCell {
    Q_OBJECT
  public:
    explicit QKInsetSecureTextFieldCell(QWidget* parent = nullptr);
};

} // namespace rr
