#pragma once

#include <QWidget>

namespace rr {

// A container that paints nothing of its own, so whatever lies behind it shows through.
class ViewWithBackgroundColor : public QWidget {
    Q_OBJECT
  public:
    explicit ViewWithBackgroundColor(QWidget* parent = nullptr);
};

} // namespace rr
