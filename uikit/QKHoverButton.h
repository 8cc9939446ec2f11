#pragma once

#include <QToolButton>

namespace rr {

// The show/hide button that lies over a password field: it keeps the arrow cursor instead of
// the field's text cursor and never takes focus, so the field's selection survives a click.
class QKHoverButton : public QToolButton {
    Q_OBJECT
  public:
    explicit QKHoverButton(QWidget* parent = nullptr);

    void updateCursor();

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

} // namespace rr
