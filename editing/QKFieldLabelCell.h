#pragma once

#include "editing/QKFieldTextField.h"

namespace rr {

// The text of the label column: the label's colour, or white inside the selected row.
class QKFieldLabelCell : public QKFieldTextField {
    Q_OBJECT
  public:
    explicit QKFieldLabelCell(QWidget* parent = nullptr);

    void setBackgroundStyle(QKCellBackgroundStyle style) override;
    static QColor labelColor() { return QColor::fromRgbF(60 / 255.0, 83 / 255.0, 129 / 255.0, 1.0); }
    static QColor emphasizedLabelColor() { return QColor::fromRgbF(1, 1, 1, 0.8); }
};

} // namespace rr
