#pragma once

#include <QObject>

namespace rr {

// Gives the keyboard back to the window a dialog, sheet or alert was opened over, once it closes.
// A window manager does this; without one (a bare X server, some kiosk sessions) the focus falls
// to the root window and the program has no active window left: menus validate against nothing
// and shortcuts go nowhere.
class FocusReturn : public QObject {
  public:
    explicit FocusReturn(QObject* parent = nullptr);
    ~FocusReturn() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace rr
