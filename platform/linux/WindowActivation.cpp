#include "platform/linux/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <memory>
#include <mutex>

namespace rr {

namespace {

// EWMH source indications of _NET_ACTIVE_WINDOW.
constexpr long kSourceApplication = 1;
constexpr long kSourcePager = 2;

// Windows of the offscreen platform have no X window, even when a display is reachable.
bool onX11()
{
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

// A connection of our own: Qt reads the events of its connection on its own, and a wait for a
// reply event there would race with it. Opened once, on first use; main thread only.
Display* connection()
{
    static std::once_flag opened;
    static Display* display = nullptr;
    std::call_once(opened, [] {
        if (onX11())
            display = XOpenDisplay(nullptr);
    });
    return display;
}

Atom atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

Window windowProperty(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom(display, name), 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) != Success)
        return None;
    const Window value =
        (type == XA_WINDOW && format == 32 && items == 1 && data) ? *reinterpret_cast<Window*>(data) : None;
    if (data)
        XFree(data);
    return value;
}

// A window manager that follows EWMH runs: its check window names itself.
bool windowManagerRuns(Display* display)
{
    const Window check = windowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    return check != None;
}

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Whether the window still exists; errors of the question do not end the program.
bool exists(Display* display, Window window)
{
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    XWindowAttributes attributes;
    const Status found = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found != 0 && attributes.map_state == IsViewable;
}

void sendActiveWindowMessage(Display* display, Window window, long source, Time time, Window current)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = source;
    event.xclient.data.l[1] = long(time);
    event.xclient.data.l[2] = long(current);
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

} // namespace

WindowActivation::NativeWindow WindowActivation::activeWindow()
{
    Display* display = connection();
    if (!display)
        return 0;
    Window active = windowProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW");
    if (active == None) {
        int revert = 0;
        XGetInputFocus(display, &active, &revert);
        if (active == PointerRoot)
            active = None;
    }
    return active;
}

WindowActivation::Timestamp WindowActivation::serverTime()
{
    Display* display = connection();
    if (!display)
        return 0;
    // A property change answers with the server's time; the window exists only for that.
    static const Window probe = [display] {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        return XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                             CopyFromParent, CWEventMask, &attributes);
    }();
    const Atom name = atom(display, "_RURURERU_TIME_PROBE");
    XChangeProperty(display, probe, name, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, probe, PropertyChangeMask, &event);
    return Timestamp(event.xproperty.time);
}

void WindowActivation::activate(QWidget* window, Timestamp time)
{
    window->raise();
    window->activateWindow();
    Display* display = connection();
    if (!display || !window->windowHandle())
        return;
    const Window native = Window(window->winId());
    if (time == 0)
        time = serverTime();
    // The time of the user's action, for the window manager's focus-stealing rule.
    const auto userTime = static_cast<unsigned long>(time);
    XChangeProperty(display, native, atom(display, "_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&userTime), 1);
    if (windowManagerRuns(display))
        sendActiveWindowMessage(display, native, kSourceApplication, time, Window(activeWindow()));
    else
        XSetInputFocus(display, native, RevertToParent, time);
    XFlush(display);
}

bool WindowActivation::giveKeyboardBack(NativeWindow window, Timestamp time)
{
    Display* display = connection();
    if (!display || window == 0 || !exists(display, Window(window)))
        return false;
    if (time == 0)
        time = serverTime();
    // Asked for by the user closing the panel, as a task bar asks for the window picked in it.
    if (windowManagerRuns(display))
        sendActiveWindowMessage(display, Window(window), kSourcePager, time, None);
    else
        XSetInputFocus(display, Window(window), RevertToParent, time);
    XFlush(display);
    return true;
}

} // namespace rr
