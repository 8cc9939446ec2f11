#pragma once

class QLineEdit;

namespace rr {

class QKMaskToggleViewDelegate {
  public:
    virtual ~QKMaskToggleViewDelegate() = default;
    // Return in the password field; the sender is the field, not the view.
    virtual void maskViewReturnKeyPressed(QLineEdit* sender) = 0;
};

} // namespace rr
