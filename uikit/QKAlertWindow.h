#pragma once

#include <QDialog>

namespace rr {

// The borderless window of QKAlertViewController: a rounded card on the window colour that
// can be dragged by its background. Return is reported, Escape does nothing: only the alert's
// buttons and its client close it.
class QKAlertWindow : public QDialog {
    Q_OBJECT
  public:
    explicit QKAlertWindow(QWidget* parent = nullptr);

    static constexpr double kCornerRadius = 8;

  signals:
    void returnPressed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace rr
