/*
 * Grabs key combinations on the X root window and runs an action when one is pressed.
 * registerHotKey turns a combination into keycode and modifier pairs, grabs them on the server and
 * remembers them per hot key, while a shared count per pair tells when the server's grab can go.
 * Events come in through a socket notifier, or directly after a registration, and readEvents
 * matches each press against the remembered pairs. A keyboard mapping change makes it release and
 * register every hot key again, before the collected presses are answered.
 */
#include "platform/linux/GlobalHotKey.h"

#include "platform/foundation/Localization.h"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace rr {

namespace {

// Xlib reports a refused grab through its error handler, which is global: it is set around our own
// requests only, and the answer is read after a round trip.
int g_lastError = 0;
// Returning normally matters: Xlib's default handler would end the process on a refused grab.
int recordError(Display*, XErrorEvent* event)
{
    g_lastError = event->error_code;
    return 0;
}

// Lives around one grab request at a time. result() has to be called before the trap goes away,
// since an error still on its way would otherwise reach the restored handler.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : m_display(display)
    {
        // Flushes out errors of earlier requests while the previous handler is still set, so they
        // are not mistaken for ours.
        XSync(m_display, False);
        g_lastError = 0;
        m_previous = XSetErrorHandler(recordError);
    }
    ~ErrorTrap() { XSetErrorHandler(m_previous); }
    int result()
    {
        // XGrabKey has no reply of its own; this round trip makes the server process it, so a
        // refusal has arrived before the code is read. 0 means no error.
        XSync(m_display, False);
        return g_lastError;
    }

  private:
    Display* m_display;
    XErrorHandler m_previous;
};

constexpr unsigned kLockBits = LockMask;

} // namespace

GlobalHotKeyCenter::GlobalHotKeyCenter(const QByteArray& display, QObject* parent) : QObject(parent)
{
    m_display = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
    if (!m_display)
        return;
    // Key releases of held keys are not sent as repeats, so a held hot key fires once.
    XkbSetDetectableAutoRepeat(m_display, True, nullptr);
    // The notifier wakes only for bytes on the socket, not for events that Xlib has already moved
    // into its own queue.
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &GlobalHotKeyCenter::readEvents);
}

GlobalHotKeyCenter::~GlobalHotKeyCenter()
{
    if (!m_display)
        return;
    for (auto it = m_grabCounts.cbegin(); it != m_grabCounts.cend(); ++it)
        XUngrabKey(m_display, int(it.key().keycode), it.key().modifiers, DefaultRootWindow(m_display));
    // The notifier watches the connection's descriptor, so it has to go before XCloseDisplay
    // closes that descriptor, not later with the other QObject children.
    delete m_notifier;
    XCloseDisplay(m_display);
}

// Created on first use with $DISPLAY and never deleted, so its destructor does not run at exit.
GlobalHotKeyCenter& GlobalHotKeyCenter::sharedCenter()
{
    static GlobalHotKeyCenter* center = new GlobalHotKeyCenter();
    return *center;
}

// Finds which modifier bit Num Lock sits on, as that is up to the keyboard mapping. The map holds
// eight rows of max_keypermod keycodes: with 4 per row, a match at index 16 is row 4, giving 1 <<
// 4 = 0x10 (Mod2). Unused slots hold 0, hence the check that numLock is not 0. Returns 0 when no
// modifier carries the key.
unsigned GlobalHotKeyCenter::numLockMask() const
{
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(m_display);
    const KeyCode numLock = XKeysymToKeycode(m_display, XK_Num_Lock);
    for (int modifier = 0; map && numLock && modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == numLock)
                mask |= 1u << modifier;
        }
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

QList<GlobalHotKeyCenter::Grab> GlobalHotKeyCenter::grabsFor(const KeyCombination& combination,
                                                             Error* error) const
{
    const unsigned lock = unsigned(combination.modifiers()) & kLockBits;
    // Lock is taken off before the validity check and handled through the extra states below.
    const KeyCombination plain(combination.keyCode(), combination.modifiers() & ~int(kLockBits));
    if (!plain.isValidHotKeyCombination()) {
        if (error)
            *error = Error(ErrorDomain, InvalidCombination, L("This key combination cannot be a hot key."));
        return {};
    }
    const KeyCode keycode = XKeysymToKeycode(m_display, KeySym(plain.keyCode()));
    if (keycode == 0) {
        if (error)
            *error =
                Error(ErrorDomain, NoKeyForKeysym, L("The hot key's key is not on this keyboard layout."));
        return {};
    }
    const unsigned numLock = numLockMask();
    QList<Grab> grabs;
    // The Caps Lock twin asks for Lock held; the plain key takes every Lock and Num Lock state.
    for (unsigned extra : {0u, kLockBits, numLock, kLockBits | numLock}) {
        if (lock && !(extra & kLockBits))
            continue;
        const Grab grab{keycode, unsigned(plain.modifiers()) | extra};
        if (!grabs.contains(grab))
            grabs.append(grab);
    }
    return grabs;
}

// All or nothing: the counts rise only after every pair is held, so a failure leaves them as they
// were.
bool GlobalHotKeyCenter::grab(const QList<Grab>& grabs, Error* error)
{
    const Window root = DefaultRootWindow(m_display);
    QList<Grab> taken;
    for (const Grab& g : grabs) {
        // Already grabbed on this connection for another hot key, so only the count needs to rise.
        // The rollback spares such pairs because their count is not 0.
        if (m_grabCounts.value(g) > 0) {
            taken.append(g);
            continue;
        }
        ErrorTrap trap(m_display);
        XGrabKey(m_display, int(g.keycode), g.modifiers, root, False, GrabModeAsync, GrabModeAsync);
        if (trap.result() != 0) {
            // Another program holds it: give back what this attempt took.
            for (const Grab& t : taken) {
                if (m_grabCounts.value(t) == 0)
                    XUngrabKey(m_display, int(t.keycode), t.modifiers, root);
            }
            XFlush(m_display);
            if (error)
                *error = Error(ErrorDomain, AlreadyGrabbed,
                               L("Another program already uses this key combination."));
            return false;
        }
        taken.append(g);
    }
    for (const Grab& g : grabs)
        ++m_grabCounts[g];
    XFlush(m_display);
    return true;
}

void GlobalHotKeyCenter::ungrab(const QList<Grab>& grabs)
{
    for (const Grab& g : grabs) {
        auto it = m_grabCounts.find(g);
        if (it == m_grabCounts.end())
            continue;
        // The server's grab is released only with its last user; a twin still registered keeps it.
        if (--it.value() <= 0) {
            XUngrabKey(m_display, int(g.keycode), g.modifiers, DefaultRootWindow(m_display));
            m_grabCounts.erase(it);
        }
    }
    XFlush(m_display);
}

// Any earlier registration of the object is dropped first, so after a failure the object is not
// registered at all.
bool GlobalHotKeyCenter::registerHotKey(const std::shared_ptr<GlobalHotKey>& hotKey, Error* error)
{
    if (!hotKey)
        return false;
    if (!m_display) {
        if (error)
            *error = Error(ErrorDomain, NoDisplay,
                           L("Global hot keys need an X11 session (or XWayland); none could be reached."));
        return false;
    }
    unregisterHotKey(hotKey);
    const QList<Grab> grabs = grabsFor(hotKey->keyCombination(), error);
    if (grabs.isEmpty() || !grab(grabs, error))
        return false;
    m_hotKeys.append(hotKey);
    m_grabsByKey.insert(hotKey.get(), grabs);
    // The round trips in grab may have pulled events into Xlib's queue, where the notifier does
    // not see them. Reading here means that a hot key's action can run before this returns.
    readEvents();
    return true;
}

void GlobalHotKeyCenter::unregisterHotKey(const std::shared_ptr<GlobalHotKey>& hotKey)
{
    if (!hotKey || !m_hotKeys.removeOne(hotKey))
        return;
    ungrab(m_grabsByKey.take(hotKey.get()));
}

// Every old grab is released before the first new one, so the counts start afresh for the new
// keycodes. Registering from the copy keeps the order, which decides who answers a shared grab. A
// key that fails stays out of the list and is reported through regrabFailed.
void GlobalHotKeyCenter::regrabAll()
{
    const QList<std::shared_ptr<GlobalHotKey>> keys = m_hotKeys;
    for (const auto& key : keys)
        ungrab(m_grabsByKey.take(key.get()));
    m_hotKeys.clear();
    for (const auto& key : keys) {
        Error error;
        if (!registerHotKey(key, &error))
            emit regrabFailed(key->identifier(), error);
    }
}

void GlobalHotKeyCenter::readEvents()
{
    if (!m_display)
        return;
    bool mappingChanged = false;
    // Actions run only after the queue is drained, as they may register or unregister hot keys and
    // so change the list being searched. The shared pointers keep a hot key alive until its turn.
    QList<std::shared_ptr<GlobalHotKey>> pressed;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == MappingNotify) {
            // Refreshes Xlib's cached mapping, from which regrabAll then looks up the new
            // keycodes. A change of the pointer buttons alone needs no new grabs.
            XRefreshKeyboardMapping(&event.xmapping);
            mappingChanged = mappingChanged || event.xmapping.request != MappingPointer;
            continue;
        }
        if (event.type != KeyPress)
            continue;
        // One X grab answers a press, but the plain key (which takes every Lock state) and its
        // Caps Lock twin share the Lock grab: the first registered one answers.
        const Grab press{event.xkey.keycode, event.xkey.state & 0xff};
        for (const auto& key : m_hotKeys) {
            if (m_grabsByKey.value(key.get()).contains(press)) {
                pressed.append(key);
                break;
            }
        }
    }
    if (mappingChanged)
        regrabAll();
    for (const auto& key : pressed)
        key->invoke();
}

} // namespace rr
