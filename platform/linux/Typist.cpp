/*
 * Types a text by faking key presses on its own X connection. typeText first prepares the keyboard
 * (held modifiers released, Caps Lock off), then for each character asks strokeFor for a key in
 * the layout, or spareKeycodeFor for a free key when there is none, and finally puts the layout
 * group and Caps Lock back. m_spareKeys remembers the borrowed keys across calls until the timer
 * or the destructor empties them. Sending blocks the calling thread, so the timer cannot fire in
 * the middle of a text.
 */
#include "platform/linux/Typist.h"

#include "platform/foundation/Localization.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <map>
#include <unistd.h>

namespace rr {

namespace {
// What a character is typed as: Unicode keysyms for what has no older keysym of its own.
unsigned keysymForCharacter(char32_t c)
{
    switch (c) {
    case U'\t':
        return XK_Tab;
    case U'\r':
    case U'\n':
        return XK_Return;
    case U'\b':
        return XK_BackSpace;
    default:
        break;
    }
    // Latin-1 keysyms equal their code points, so é (U+00E9) is 0xe9. Others carry the Unicode
    // flag: € (U+20AC) becomes 0x010020ac.
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return unsigned(c);
    return 0x01000000u | unsigned(c);
}

// Lets strokeFor compare keysyms by the character they stand for, as one character can have two: €
// is 0x20ac on many layouts but 0x010020ac from keysymForCharacter.
char32_t characterForKeysym(unsigned keysym)
{
    if (keysym == XK_Return || keysym == XK_KP_Enter)
        return U'\r';
    return char32_t(xkb_keysym_to_utf32(keysym));
}

// Keys are pressed a little apart: some programs merge or drop events that arrive at once.
constexpr useconds_t kKeyGapMicroseconds = 2000;
constexpr int kSpareKeyHoldMs = 1000;

// The map has eight rows, one per modifier bit, with max_keypermod key codes each, 0 marking an
// unused place. The first key of each wanted row is enough: with 4 per row, Shift (bit 0) is
// looked for at 0 to 3 and Mod5 (bit 7) at 28 to 31. Down and up pick the same keys, so a release
// matches its press.
void pressModifiers(Display* display, const XModifierKeymap* map, unsigned modifiers, bool down)
{
    for (int modifier = 0; map && modifier < 8; ++modifier) {
        if (!(modifiers & (1u << modifier)))
            continue;
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code) {
                XTestFakeKeyEvent(display, code, down, CurrentTime);
                break;
            }
        }
    }
}

// The server reports the pressed keys as 256 bits, so key code 50 is bit 2 of byte 6. The Lock row
// is left out because typeText handles Caps Lock through its locked state. The released keys are
// not pressed again later.
void releaseHeldModifiers(Display* display, const XModifierKeymap* map)
{
    char keys[32];
    XQueryKeymap(display, keys);
    for (int i = 0; map && i < 8 * map->max_keypermod; ++i) {
        const KeyCode code = map->modifiermap[i];
        if (code && (keys[code / 8] & (1 << (code % 8))) && i / map->max_keypermod != 1 /* Lock */)
            XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
}
} // namespace

Typist::Typist(const QByteArray& display, QObject* parent) : QObject(parent)
{
    m_display = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
    // Without a display the object stays usable: isAvailable() is false, and typeText and
    // focusedWindow return early.
    if (!m_display)
        return;
    int eventBase, errorBase, major, minor;
    m_hasXTest = XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
    // Programs read a remapped key's symbol when they handle the press, which may be later than
    // it arrives: the spare keys keep their symbols a while after the last use.
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(kSpareKeyHoldMs);
    connect(&m_restoreTimer, &QTimer::timeout, this, &Typist::restoreSpareKeys);
}

Typist::~Typist()
{
    if (!m_display)
        return;
    // Must come before the connection closes: the changed mapping lives in the server and would
    // outlast this client.
    restoreSpareKeys();
    XCloseDisplay(m_display);
}

Typist& Typist::shared()
{
    static Typist* typist = new Typist();
    return *typist;
}

unsigned long Typist::focusedWindow() const
{
    if (!m_display)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    // PointerRoot is a special value, not a window, and is reported as 0 like no focus at all.
    return focus == PointerRoot ? 0 : focus;
}

// Searches each key, group and level for the keysym or another one with the same character, and
// returns the cheapest. A key code of 0 means none was found, which is no valid X key code. For
// "A" on a US layout the match is level 1 with Shift, rank 1.
Typist::Stroke Typist::strokeFor(const _XkbDesc* xkb, unsigned keysym, int currentGroup)
{
    const char32_t wanted = characterForKeysym(keysym);
    if (!xkb)
        return {};
    Stroke best;
    int bestRank = 1 << 30;
    for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
        const int groups = XkbKeyNumGroups(xkb, keycode);
        for (int group = 0; group < groups; ++group) {
            XkbKeyTypePtr type = XkbKeyKeyType(xkb, keycode, group);
            const int width = XkbKeyGroupWidth(xkb, keycode, group);
            for (int level = 0; level < width; ++level) {
                const unsigned sym = unsigned(XkbKeySymEntry(xkb, keycode, level, group));
                if (sym == NoSymbol || (sym != keysym && characterForKeysym(sym) != wanted))
                    continue;
                // The modifiers that select this level; level 0 needs none.
                int mods = level == 0 ? 0 : -1;
                for (int i = 0; mods < 0 && i < type->map_count; ++i) {
                    const XkbKTMapEntryRec& entry = type->map[i];
                    // Combinations that include Caps Lock are passed over, since it is off while
                    // typing. A level reachable in no other way stays at -1 and is skipped.
                    if (entry.active && entry.level == level && !(entry.mods.mask & LockMask))
                        mods = int(entry.mods.mask);
                }
                if (mods < 0)
                    continue;
                // Prefer the current group, then fewer modifiers.
                const int rank = (group == currentGroup ? 0 : 1000) + __builtin_popcount(unsigned(mods));
                if (rank < bestRank) {
                    bestRank = rank;
                    best = {unsigned(keycode), unsigned(mods), group};
                }
            }
        }
    }
    return best;
}

// Finds a key code without any symbol, from the highest down, and maps the keysym to it. Returns 0
// when no key is free. A keysym that already has a key gets it again, so a repeated character uses
// up one key only.
unsigned Typist::spareKeycodeFor(unsigned keysym)
{
    if (m_spareKeys.contains(keysym))
        return m_spareKeys.value(keysym);
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(m_display, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(m_display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    unsigned spare = 0;
    for (int code = maxCode; map && code >= minCode && spare == 0; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        bool inUse = false;
        for (unsigned used : std::as_const(m_spareKeys))
            inUse = inUse || used == unsigned(code);
        if (empty && !inUse)
            spare = unsigned(code);
    }
    if (map)
        XFree(map);
    if (spare == 0)
        return 0;
    // The symbol fills both the plain and the Shift column, so the key gives the same character in
    // either.
    KeySym syms[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(m_display, int(spare), 2, syms, 1);
    XSync(m_display, False);
    m_spareKeys.insert(keysym, spare);
    return spare;
}

// Gives the borrowed keys back by making them empty again, as they were when spareKeycodeFor chose
// them.
void Typist::restoreSpareKeys()
{
    if (!m_display || m_spareKeys.isEmpty())
        return;
    KeySym none[2] = {NoSymbol, NoSymbol};
    for (unsigned code : std::as_const(m_spareKeys))
        XChangeKeyboardMapping(m_display, int(code), 2, none, 1);
    m_spareKeys.clear();
    XSync(m_display, False);
}

bool Typist::typeText(const QString& text, unsigned long target, Error* error)
{
    if (!isAvailable()) {
        if (error)
            *error = Error(ErrorDomain, m_display ? NoXTest : NoDisplay,
                           L("Typing into other programs needs an X11 display with the XTest extension."));
        return false;
    }
    // Checked once, before any change to the keyboard state, so this refusal has nothing to undo.
    if (target != 0 && focusedWindow() != target) {
        if (error)
            *error = Error(ErrorDomain, FocusMoved,
                           L("The window to type into no longer has the keyboard; nothing was typed."));
        return false;
    }
    XkbStateRec state;
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    const bool capsLocked = state.locked_mods & LockMask;
    const int group = state.locked_group;
    // One keymap and one modifier map for the whole text: each is a round trip to the server.
    XkbDescPtr xkb = XkbGetMap(m_display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    XModifierKeymap* modifierMap = XGetModifierMapping(m_display);
    releaseHeldModifiers(m_display, modifierMap);
    if (capsLocked)
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, 0);
    // Tracks the group now locked in the server, so that XkbLockGroup is sent only when a
    // character needs another one and the user's group is restored only if it was left.
    int shownGroup = group;
    bool ok = true;
    // Taken as UCS-4 so that a character outside the basic plane, two units in a QString, is typed
    // as one.
    for (char32_t c : text.toUcs4()) {
        const unsigned keysym = keysymForCharacter(c);
        Stroke stroke = strokeFor(xkb, keysym, group);
        if (stroke.keycode == 0) {
            // Uses the group already shown, so a borrowed key causes no group switch.
            stroke = {spareKeycodeFor(keysym), 0, shownGroup};
            if (stroke.keycode == 0) {
                if (error)
                    *error = Error(ErrorDomain, NoSpareKey,
                                   L("A character could not be typed: the keyboard has no free key for it."));
                // Leaves the loop instead of returning, so that the group and Caps Lock are still
                // put back below. Characters typed before this one stay typed.
                ok = false;
                break;
            }
        }
        if (stroke.group != shownGroup) {
            XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(stroke.group));
            shownGroup = stroke.group;
        }
        pressModifiers(m_display, modifierMap, stroke.modifiers, true);
        XTestFakeKeyEvent(m_display, stroke.keycode, True, CurrentTime);
        XTestFakeKeyEvent(m_display, stroke.keycode, False, CurrentTime);
        pressModifiers(m_display, modifierMap, stroke.modifiers, false);
        // Sends the events out before the pause; left in the client's buffer they could reach the
        // server together and the gap would be lost.
        XSync(m_display, False);
        usleep(kKeyGapMicroseconds);
    }
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
    if (modifierMap)
        XFreeModifiermap(modifierMap);
    if (shownGroup != group)
        XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(group));
    if (capsLocked)
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(m_display, False);
    if (!m_spareKeys.isEmpty())
        m_restoreTimer.start();
    return ok;
}

} // namespace rr
