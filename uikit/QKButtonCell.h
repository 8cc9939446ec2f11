#pragma once

#include <QPushButton>

namespace rr {

// A push button whose image is drawn 8 points further left than the style places it.
class QKButtonCell : public QPushButton {
    Q_OBJECT
  public:
    explicit QKButtonCell(QWidget* parent = nullptr);
    explicit QKButtonCell(const QString& text, QWidget* parent = nullptr);

    static constexpr int kImageShift = 8;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace rr
