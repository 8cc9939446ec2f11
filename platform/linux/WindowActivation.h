#pragma once

#include <QtGlobal>

class QWidget;

namespace rr {

// Handing the keyboard between programs through the window manager (EWMH), for a window that
// comes up over whatever the user works in. Window managers refuse focus to a program that was
// not used last unless the request carries the time of the user's action, so every request
// names one. Without an X11 display (offscreen, Wayland) the calls do nothing and answer 0.
class WindowActivation {
  public:
    using NativeWindow = quint64;
    using Timestamp = quint32;

    // The window that has the keyboard now: the window manager's active window, else the X input
    // focus; 0 when none is known.
    static NativeWindow activeWindow();
    // Asks the window manager to give the keyboard to the widget's window, on behalf of the user
    // action at time (0: the latest time the program has seen).
    static void activate(QWidget* window, Timestamp time);
    // Gives the keyboard back to another program's window, as a task bar would when the user picks
    // it; false when that window is gone.
    static bool giveKeyboardBack(NativeWindow window, Timestamp time);
    // The X server's time now, asked of the server itself; 0 without an X11 display.
    static Timestamp serverTime();
};

} // namespace rr
