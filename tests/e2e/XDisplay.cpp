/*
 * Acts on an X server over one Xlib connection: it finds a process's windows, sends input, reads
 * the clipboard and takes pictures of the screen. A key goes from a name or character to a keysym,
 * then to a keycode of the server's keymap, and leaves as an XTest event. Requests are queued by
 * Xlib, so the input methods finish with XSync; the server has then processed them, though the
 * program may still be handling the events. Clipboard reads share one hidden window and one
 * property on it. Apart from the destructor, the methods use the connection unchecked, so isOpen()
 * must be asked first.
 */
#include "tests/e2e/XDisplay.h"

#include <QElapsedTimer>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <cstring>
#include <vector>

namespace rr::e2e {

namespace {
// Windows come and go while we look at them: an error about one that just went away is no
// reason to end the test run, which Xlib's default handler would do.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// The property's raw bytes; empty both when it is not set and when the window is gone. The length
// is counted in 32-bit units, so one request reads up to 4 MB. The type is written only when there
// was data.
QByteArray property(Display* display, Window window, Atom name, Atom* type = nullptr)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 1 << 20, False, AnyPropertyType, &actualType, &format,
                           &count, &remaining, &data) != Success ||
        !data)
        return {};
    // 32-bit items come as longs, whatever their size on the wire.
    const int itemSize = format == 32 ? int(sizeof(long)) : format / 8;
    // With 8-byte longs, three 32-bit items make 24 bytes here. The copy is needed because Xlib's
    // buffer is freed next.
    QByteArray bytes(reinterpret_cast<const char*>(data), int(count) * itemSize);
    XFree(data);
    if (type)
        *type = actualType;
    return bytes;
}

// NoSymbol means the character cannot be typed: control codes other than newline and tab, and
// whatever lies beyond Latin-1. So "é" (0xe9) passes, "€" (0x20ac) does not.
unsigned long keysymForCharacter(QChar character)
{
    if (character == QLatin1Char('\n'))
        return XK_Return;
    if (character == QLatin1Char('\t'))
        return XK_Tab;
    const char16_t code = character.unicode();
    // Latin-1 keysyms are the characters' own code points.
    if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff))
        return code;
    return NoSymbol;
}
} // namespace

XDisplay::XDisplay()
{
    // The handler holds for the whole process, not for this connection alone. With errors
    // swallowed, a failed request shows only in what the Xlib call returns, which is why the
    // methods below test those results.
    XSetErrorHandler(ignoreErrors);
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    const Window root = DefaultRootWindow(m_display);
    // Never mapped, so it cannot appear in a picture or take focus; a selection's owner needs a
    // window to deliver its answer to.
    m_requestor = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
    XSync(m_display, False);
}

XDisplay::~XDisplay()
{
    if (!m_display)
        return;
    XDestroyWindow(m_display, m_requestor);
    XCloseDisplay(m_display);
}

unsigned long XDisplay::atom(const char* name) const
{
    return XInternAtom(m_display, name, False);
}

// Viewable windows whose _NET_WM_PID is the given process. Without a window manager's list the
// root's direct children are taken, in stacking order from the bottom up.
QList<WindowId> XDisplay::windowsOf(qint64 pid) const
{
    QList<WindowId> found;
    std::vector<Window> windows;
    // Under a window manager the programs' windows sit inside its frames; it lists them itself.
    const QByteArray clients = property(m_display, DefaultRootWindow(m_display), atom("_NET_CLIENT_LIST"));
    if (!clients.isEmpty()) {
        // Window is an unsigned long, the same size as the items property() returns: 16 bytes are
        // two windows where a long has 8.
        windows.resize(std::size_t(clients.size()) / sizeof(Window));
        std::memcpy(windows.data(), clients.constData(), windows.size() * sizeof(Window));
    } else {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return found;
        windows.assign(children, children + count);
        if (children)
            XFree(children);
    }
    const Atom pidAtom = atom("_NET_WM_PID");
    for (const Window window : windows) {
        XWindowAttributes attributes;
        // A window destroyed since the listing fails here and is passed over. IsViewable also asks
        // that its ancestors are mapped.
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
            continue;
        const QByteArray owner = property(m_display, window, pidAtom);
        // A window that names no process cannot be matched, and the copy below needs a whole long.
        if (owner.size() < int(sizeof(long)))
            continue;
        long ownerPid = 0;
        std::memcpy(&ownerPid, owner.constData(), sizeof(long));
        if (ownerPid == pid)
            found.append(window);
    }
    return found;
}

QString XDisplay::title(WindowId window) const
{
    // The UTF-8 name comes first, since the older WM_NAME is read as Latin-1 and would garble
    // other scripts.
    const QByteArray name = property(m_display, window, atom("_NET_WM_NAME"));
    if (!name.isEmpty())
        return QString::fromUtf8(name);
    return QString::fromLatin1(property(m_display, window, XA_WM_NAME));
}

std::optional<WindowGeometry> XDisplay::geometry(WindowId window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be a window manager's
    // frame; translating the window's origin gives the root coordinates that clicks and grabs use.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return WindowGeometry{x, y, attributes.width, attributes.height};
}

void XDisplay::focus(WindowId window)
{
    XRaiseWindow(m_display, window);
    XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
    XSync(m_display, False);
}

// The focus window just as the server reports it, without a walk up to its parents. It can also be
// 0 (None) or 1 (PointerRoot), which are no windows.
WindowId XDisplay::focusedTopLevel() const
{
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focused, &revert);
    return focused;
}

// Shift is needed when the keysym is on the key's second level and not on its first: on a US
// keymap "A" shares the key of "a" and sets the flag, "a" does not. The result is 0 when no key
// carries the keysym.
unsigned int XDisplay::keycodeFor(unsigned long keysym, bool* needsShift) const
{
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    *needsShift = code != 0 && XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym &&
                  XkbKeycodeToKeysym(m_display, code, 0, 1) == keysym;
    return code;
}

void XDisplay::press(unsigned int keycode, bool down)
{
    XTestFakeKeyEvent(m_display, keycode, down ? True : False, CurrentTime);
}

// All keycodes are looked up before any is pressed, so a combination with an unknown part presses
// nothing. "ctrl+shift+n" goes down in that order and comes up in reverse. As "+" separates the
// parts, the plus key must be given by its name, "plus".
bool XDisplay::key(const QString& combination)
{
    const QStringList parts = combination.split(QLatin1Char('+'));
    QList<unsigned int> held;
    bool known = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts.at(i);
        const bool isLast = i == parts.size() - 1;
        unsigned long keysym = NoSymbol;
        if (!isLast) {
            const QString modifier = part.toLower();
            keysym = modifier == QLatin1String("ctrl")    ? XK_Control_L
                     : modifier == QLatin1String("shift") ? XK_Shift_L
                     : modifier == QLatin1String("alt")   ? XK_Alt_L
                     : modifier == QLatin1String("super") ? XK_Super_L
                                                          : NoSymbol;
        } else {
            // Names such as "Return" or "comma" are found here, letters and digits too; a lone ","
            // is no keysym name and goes through its character code.
            keysym = XStringToKeysym(part.toLatin1().constData());
            if (keysym == NoSymbol && part.size() == 1)
                keysym = keysymForCharacter(part.at(0));
        }
        bool needsShift = false;
        const unsigned int code = keysym == NoSymbol ? 0 : keycodeFor(keysym, &needsShift);
        if (code == 0) {
            known = false;
            break;
        }
        // Shift is put before its key so that it is down first and up last: "?" on a US keymap
        // becomes Shift, then the slash key.
        if (isLast && needsShift)
            held.append(keycodeFor(XK_Shift_L, &needsShift));
        held.append(code);
    }
    if (known) {
        for (unsigned int code : held)
            press(code, true);
    }
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        press(*it, false);
    XSync(m_display, False);
    return known;
}

// Stops at the first character the keymap lacks; those before it have been sent already, so false
// does not mean that nothing was typed.
bool XDisplay::type(const QString& text)
{
    bool unused = false;
    const unsigned int shift = keycodeFor(XK_Shift_L, &unused);
    for (QChar character : text) {
        bool needsShift = false;
        const unsigned long keysym = keysymForCharacter(character);
        const unsigned int code = keysym == NoSymbol ? 0 : keycodeFor(keysym, &needsShift);
        if (code == 0)
            return false;
        // Shift is held for one character at a time: "Ab" is Shift down, A down and up, Shift up,
        // B down and up.
        if (needsShift)
            press(shift, true);
        press(code, true);
        press(code, false);
        if (needsShift)
            press(shift, false);
    }
    XSync(m_display, False);
    return true;
}

void XDisplay::click(int rootX, int rootY, int button)
{
    // A button event carries no position, so the pointer must be moved first. Screen -1 is the one
    // the pointer is on.
    XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
}

void XDisplay::drag(int fromRootX, int fromRootY, int toRootX, int toRootY)
{
    // The program sees each step as its own motion event: it must have time to start the drag
    // and to follow the pointer over the rows.
    const auto pause = [] { poll(nullptr, 0, 40); };
    XTestFakeMotionEvent(m_display, -1, fromRootX, fromRootY, CurrentTime);
    XSync(m_display, False);
    pause();
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XSync(m_display, False);
    pause();
    constexpr int kSteps = 20;
    for (int step = 1; step <= kSteps; ++step) {
        // Multiplying before dividing keeps the integer steps even and the last one exact: from
        // 100 to 150 the pointer passes 102, 105, 107 and ends at 150.
        XTestFakeMotionEvent(m_display, -1, fromRootX + (toRootX - fromRootX) * step / kSteps,
                             fromRootY + (toRootY - fromRootY) * step / kSteps, CurrentTime);
        XSync(m_display, False);
        pause();
    }
    // A last move on the spot: the drop target is the one under the pointer at the release.
    XTestFakeMotionEvent(m_display, -1, toRootX, toRootY, CurrentTime);
    XSync(m_display, False);
    pause();
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

void XDisplay::movePointer(int rootX, int rootY)
{
    XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
    XSync(m_display, False);
}

// Empty bytes when nobody owns the clipboard; nullopt when the owner refuses the target, sends in
// pieces or stays silent until the timeout. No Qt events run meanwhile, so an owner living on the
// calling thread could not answer.
std::optional<QByteArray> XDisplay::convertClipboard(const char* target, int timeoutMs)
{
    const Atom clipboard = atom("CLIPBOARD");
    if (XGetSelectionOwner(m_display, clipboard) == None)
        return QByteArray();
    const Atom destination = atom("RR_E2E_SELECTION");
    XConvertSelection(m_display, clipboard, atom(target), destination, m_requestor, CurrentTime);
    XFlush(m_display);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Xlib may already hold events it read earlier, for which the socket would show nothing;
        // its queue is emptied before each wait.
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != SelectionNotify || event.xselection.requestor != m_requestor)
                continue;
            if (event.xselection.property == None)
                return std::nullopt;
            Atom type = None;
            QByteArray data = property(m_display, m_requestor, destination, &type);
            // Removed once read, so that the next conversion does not find this answer.
            XDeleteProperty(m_display, m_requestor, destination);
            // Large transfers come in pieces; nothing this program copies is that large.
            if (type == atom("INCR"))
                return std::nullopt;
            return data;
        }
        pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
        // Waits of at most 50 ms let the loop look at the clock again when the server is silent.
        poll(&connection, 1, 50);
    }
    return std::nullopt;
}

QString XDisplay::clipboardText(int timeoutMs)
{
    return QString::fromUtf8(convertClipboard("UTF8_STRING", timeoutMs).value_or(QByteArray()));
}

QStringList XDisplay::clipboardTargets(int timeoutMs)
{
    const std::optional<QByteArray> data = convertClipboard("TARGETS", timeoutMs);
    QStringList names;
    if (!data)
        return names;
    const auto* atoms = reinterpret_cast<const Atom*>(data->constData());
    // The atoms were delivered as longs, so 24 bytes are three targets where a long has 8. An atom
    // without a name is left out.
    for (qsizetype i = 0; i < data->size() / qsizetype(sizeof(Atom)); ++i) {
        char* name = XGetAtomName(m_display, atoms[i]);
        if (!name)
            continue;
        names.append(QString::fromLatin1(name));
        XFree(name);
    }
    return names;
}

// Both grabs are tried whatever the first one gives, and each is released only if it succeeded, so
// a half success leaves nothing held.
bool XDisplay::canGrabPointerAndKeyboard()
{
    const Window root = DefaultRootWindow(m_display);
    const int pointer = XGrabPointer(m_display, root, False, ButtonPressMask | ButtonReleaseMask,
                                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    const int keyboard = XGrabKeyboard(m_display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (pointer == GrabSuccess)
        XUngrabPointer(m_display, CurrentTime);
    if (keyboard == GrabSuccess)
        XUngrabKeyboard(m_display, CurrentTime);
    XSync(m_display, False);
    return pointer == GrabSuccess && keyboard == GrabSuccess;
}

WindowId XDisplay::transientFor(WindowId window) const
{
    Window parent = 0;
    return XGetTransientForHint(m_display, window, &parent) ? parent : 0;
}

QImage XDisplay::grab(std::optional<WindowGeometry> area) const
{
    const int screen = DefaultScreen(m_display);
    const WindowGeometry whole{0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)};
    const WindowGeometry part = area.value_or(whole);
    // Read from the root, so windows lying over the area are in the picture. An area reaching off
    // the screen is an X error and gives a null image.
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), part.x, part.y, unsigned(part.width),
                              unsigned(part.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage result(part.width, part.height, QImage::Format_RGB32);
    for (int y = 0; y < part.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        // The pixel is taken as 0xRRGGBB, the layout of a usual 24-bit screen; Format_RGB32 wants
        // its top byte set to 0xff.
        for (int x = 0; x < part.width; ++x)
            line[x] = QRgb(XGetPixel(image, x, y)) | 0xff000000u;
    }
    XDestroyImage(image);
    return result;
}

} // namespace rr::e2e
