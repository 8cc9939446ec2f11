#pragma once

#include <QLineEdit>

namespace rr {

// A masked value on show only: it can never be focused, edited, selected or copied.
class QKNonEditableSecureTextField : public QLineEdit {
    Q_OBJECT
  public:
    explicit QKNonEditableSecureTextField(QWidget* parent = nullptr);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace rr
