#pragma once

#include <QWidget>

class QLabel;

namespace rr {

// The texts of setup's pages, its own steps and the cloud's alike: a large bold title, and an
// explanation wrapped at the page's width.
QLabel* makeSetupTitle(const QString& text, QWidget* parent);
QLabel* makeSetupText(const QString& text, int width, QWidget* parent);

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
