#pragma once

#include <QPushButton>

namespace rr {

// A button that shows the arrow cursor even where it lies over a text field.
class QKArrowCursorButton : public QPushButton {
    Q_OBJECT
  public:
    explicit QKArrowCursorButton(QWidget* parent = nullptr);
};

} // namespace rr
