#pragma once

#include <QWidget>

namespace rr {

// The background of first-run setup, laid over the lock screen: it paints the control
// background colour and keeps clicks from reaching the lock screen underneath.
class QKSetupView : public QWidget {
    Q_OBJECT
  public:
    explicit QKSetupView(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace rr
