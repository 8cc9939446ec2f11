#pragma once

#include <QTabWidget>

namespace rr {

// A tab view on the control background colour; the tabs and pages draw above it.
class AccountTabViewWithBackgroundColor : public QTabWidget {
    Q_OBJECT
  public:
    explicit AccountTabViewWithBackgroundColor(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace rr
