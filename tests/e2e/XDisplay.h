#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

struct _XDisplay;

// A connection of our own to the test run's X server: what a user's hands and eyes do there.
// Input goes through XTest, so the program receives it as real key presses and clicks.
namespace rr::e2e {

using WindowId = unsigned long;

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class XDisplay {
  public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // Mapped top-level windows of the process pid, by title.
    QList<WindowId> windowsOf(qint64 pid) const;
    QString title(WindowId window) const;
    std::optional<WindowGeometry> geometry(WindowId window) const;

    // There is no window manager: the window is raised and given the input focus directly.
    void focus(WindowId window);
    WindowId focusedTopLevel() const;

    // "ctrl+shift+n", "Tab", "Return", "Down"...: X keysym names joined by "+".
    bool key(const QString& combination);
    // Printable ASCII, as typed on the server's keymap.
    bool type(const QString& text);
    void click(int rootX, int rootY, int button = 1);
    // The left button pressed at one point, moved in small steps to another and released
    // there, as a hand drags: a drag starts only after the pointer moved a little while held.
    void drag(int fromRootX, int fromRootY, int toRootX, int toRootY);
    void movePointer(int rootX, int rootY);

    // The CLIPBOARD selection as text; empty when nobody owns it.
    QString clipboardText(int timeoutMs = 5000);
    // The targets its owner offers (for the password-manager hint).
    QStringList clipboardTargets(int timeoutMs = 5000);

    QImage grab(std::optional<WindowGeometry> area = std::nullopt) const;

    // Whether another client could take the pointer and the keyboard now, as a window manager's
    // menu or another program's popup does; what it took is given back at once.
    bool canGrabPointerAndKeyboard();
    // The window a dialog or panel is transient for (WM_TRANSIENT_FOR), 0 for none.
    WindowId transientFor(WindowId window) const;

  private:
    std::optional<QByteArray> convertClipboard(const char* target, int timeoutMs);
    unsigned long atom(const char* name) const;
    unsigned int keycodeFor(unsigned long keysym, bool* needsShift) const;
    void press(unsigned int keycode, bool down);

    ::_XDisplay* m_display = nullptr;
    unsigned long m_requestor = 0;
};

} // namespace rr::e2e
