// A window that takes the keyboard and prints, one line each, the characters typed into it
// ("U+XXXX"), as any X program would read them from its key presses.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstdio>
#include <xkbcommon/xkbcommon.h>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "key_recorder: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 200, 100, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(display, window);
    // X refuses the input focus to a window that is not viewable yet, so the program waits here
    // until the window is mapped.
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // The server has handled the focus request before "ready" is printed, so a reader of that line
    // can start typing at once.
    XSync(display, False);
    std::printf("ready 0x%lx\n", window);
    // Output to a pipe is buffered in blocks; without the flush the reader would wait for a line
    // that is already written.
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        // Layout changes reach every client, whatever its event mask. Without the refresh, later
        // key presses would be decoded with the old mapping.
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        }
        if (event.type != KeyPress)
            continue;
        char text[32];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        // The code point comes from the keysym, not from the text buffer, so characters outside
        // Latin-1 such as Ω are reported too.
        unsigned codepoint = keysym == XK_Return ? 0x0d : xkb_keysym_to_utf32(unsigned(keysym));
        // Keys that make no character, such as Shift, convert to 0 and print nothing.
        if (codepoint != 0) {
            std::printf("U+%04X\n", codepoint);
            std::fflush(stdout);
        }
    }
}
