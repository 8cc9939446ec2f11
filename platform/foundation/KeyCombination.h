#pragma once

#include <QKeyCombination>
#include <QVariantMap>

namespace rr {

// A global hot key as the helper agent grabs it: an X11 keysym and an X11 modifier mask. Stored as
// a dictionary with "keyCode" and "modifiers", the form the helper agent and the settings share.
class KeyCombination {
  public:
    // X11 modifier bits.
    static constexpr int ShiftMask = 0x1;
    static constexpr int ControlMask = 0x4;
    static constexpr int AltMask = 0x8;    // Mod1
    static constexpr int SuperMask = 0x40; // Mod4
    static constexpr int AllowedModifiers = ShiftMask | ControlMask | AltMask | SuperMask;
    // The recorder's counterpart in Qt's modifier bits.
    static constexpr Qt::KeyboardModifiers AllowedEventModifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

    KeyCombination() = default;
    KeyCombination(int keyCode, int modifiers) : m_keyCode(keyCode), m_modifiers(modifiers) {}

    // An empty combination when the dictionary does not hold two numbers.
    static KeyCombination fromPropertyList(const QVariantMap& plist);
    QVariantMap plistRepresentation() const;

    // From what a shortcut recorder saw; modifiers outside the allowed four are dropped.
    static KeyCombination fromEvent(QKeyCombination combination);
    // The recorder's form; an empty one for a keysym Qt has no key for.
    QKeyCombination eventCombination() const;

    static int eventModifiersToX11(Qt::KeyboardModifiers modifiers);
    static Qt::KeyboardModifiers x11ToEventModifiers(int modifiers);
    // 0 when the key has no keysym here.
    static int keysymForQtKey(int qtKey);
    static int qtKeyForKeysym(int keysym);

    int keyCode() const { return m_keyCode; }
    int modifiers() const { return m_modifiers; }
    bool isEmpty() const { return m_keyCode == 0; }
    // A key the helper can grab, and one that would not take over ordinary typing: Control, Alt
    // or Super with it, unless it is a function key. No modifier outside the allowed four.
    bool isValidHotKeyCombination() const;

    bool operator==(const KeyCombination& other) const = default;

  private:
    int m_keyCode = 0;
    int m_modifiers = 0;
};

} // namespace rr
