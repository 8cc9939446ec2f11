/*
 * An activity indicator that runs on its own timer. Starting and stopping affect only the timer,
 * so a stopped spinner stays visible.
 */
#pragma once

#include <QTimer>
#include <QWidget>

namespace rr {

// A small spinning activity indicator.
class QKSpinner : public QWidget {
    Q_OBJECT
  public:
    explicit QKSpinner(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return QSize(16, 16); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer m_timer;
    // Kept when the timer stops, so a restart continues from the same position.
    int m_step = 0;
};

} // namespace rr
