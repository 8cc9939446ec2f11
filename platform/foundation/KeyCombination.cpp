/*
 * Translates hot keys between Qt's key and modifier values and the X11 keysym and mask that are
 * stored. Events and property lists both end in the same pair of ints, and
 * isValidHotKeyCombination then judges that pair; the conversions themselves reject nothing. Key
 * code 0 stands for no key throughout, so a failed lookup yields an empty combination.
 */
#include "platform/foundation/KeyCombination.h"

#include <array>
#include <utility>

namespace rr {

namespace {

const QString kKeyCode = QStringLiteral("keyCode");
const QString kModifiers = QStringLiteral("modifiers");

constexpr int kKeysymF1 = 0xffbe;
constexpr int kFunctionKeyCount = 35;

// Keys outside Latin-1 that a hot key may use: Qt's key and the X11 keysym.
constexpr std::array<std::pair<int, int>, 21> kSpecialKeys{{
    {Qt::Key_Escape, 0xff1b},     {Qt::Key_Tab, 0xff09},      {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Return, 0xff0d},     {Qt::Key_Enter, 0xff8d},    {Qt::Key_Insert, 0xff63},
    {Qt::Key_Delete, 0xffff},     {Qt::Key_Pause, 0xff13},    {Qt::Key_Print, 0xff61},
    {Qt::Key_Home, 0xff50},       {Qt::Key_End, 0xff57},      {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},         {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55},     {Qt::Key_PageDown, 0xff56}, {Qt::Key_Menu, 0xff67},
    {Qt::Key_ScrollLock, 0xff14}, {Qt::Key_Clear, 0xff0b},    {Qt::Key_SysReq, 0xff15},
}};

// Tests the stored type, not whether a conversion would work: a string such as "38" or a bool is
// refused, although QVariant could turn either into an int.
bool isNumber(const QVariant& value)
{
    const int type = value.typeId();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong || type == QMetaType::Double;
}

// The range is half open: 35 keysyms from 0xffbe up to and including 0xffe0.
bool isFunctionKeysym(int keysym)
{
    return keysym >= kKeysymF1 && keysym < kKeysymF1 + kFunctionKeyCount;
}

} // namespace

KeyCombination KeyCombination::fromPropertyList(const QVariantMap& plist)
{
    const QVariant key = plist.value(kKeyCode);
    const QVariant modifiers = plist.value(kModifiers);
    if (!isNumber(key) || !isNumber(modifiers))
        return {};
    return {key.toInt(), modifiers.toInt()};
}

QVariantMap KeyCombination::plistRepresentation() const
{
    return {{kKeyCode, m_keyCode}, {kModifiers, m_modifiers}};
}

// A key without a keysym gives key code 0, so isEmpty() is true even if the modifiers were kept.
KeyCombination KeyCombination::fromEvent(QKeyCombination combination)
{
    return {keysymForQtKey(combination.key()), eventModifiersToX11(combination.keyboardModifiers())};
}

QKeyCombination KeyCombination::eventCombination() const
{
    const int key = qtKeyForKeysym(m_keyCode);
    if (key == 0)
        return QKeyCombination(Qt::Key_unknown);
    return QKeyCombination(x11ToEventModifiers(m_modifiers), Qt::Key(key));
}

int KeyCombination::eventModifiersToX11(Qt::KeyboardModifiers modifiers)
{
    int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= ControlMask;
    if (modifiers & Qt::AltModifier)
        mask |= AltMask;
    if (modifiers & Qt::MetaModifier)
        mask |= SuperMask;
    return mask;
}

Qt::KeyboardModifiers KeyCombination::x11ToEventModifiers(int modifiers)
{
    Qt::KeyboardModifiers flags;
    if (modifiers & ShiftMask)
        flags |= Qt::ShiftModifier;
    if (modifiers & ControlMask)
        flags |= Qt::ControlModifier;
    if (modifiers & AltMask)
        flags |= Qt::AltModifier;
    if (modifiers & SuperMask)
        flags |= Qt::MetaModifier;
    return flags;
}

int KeyCombination::keysymForQtKey(int qtKey)
{
    // Qt names letters by their capital, X11 by the small letter; the rest of ASCII agrees.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey - Qt::Key_A + 'a';
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde)
        return qtKey;
    // Both systems number the function keys in sequence, so an offset is enough: F5 is 4 past F1
    // and becomes 0xffbe + 4 = 0xffc2.
    if (qtKey >= Qt::Key_F1 && qtKey < Qt::Key_F1 + kFunctionKeyCount)
        return kKeysymF1 + (qtKey - Qt::Key_F1);
    for (const auto& [qt, keysym] : kSpecialKeys)
        if (qt == qtKey)
            return keysym;
    return 0;
}

int KeyCombination::qtKeyForKeysym(int keysym)
{
    if (keysym >= 'a' && keysym <= 'z')
        return keysym - 'a' + Qt::Key_A;
    // Capital keysyms are left out, so 'A' gives 0 while 'a' gives Key_A. Each letter thus has one
    // stored form, the one keysymForQtKey produces.
    if (keysym >= Qt::Key_Space && keysym <= Qt::Key_AsciiTilde && !(keysym >= 'A' && keysym <= 'Z'))
        return keysym;
    if (isFunctionKeysym(keysym))
        return Qt::Key_F1 + (keysym - kKeysymF1);
    for (const auto& [qt, sym] : kSpecialKeys)
        if (sym == keysym)
            return qt;
    return 0;
}

bool KeyCombination::isValidHotKeyCombination() const
{
    if (m_keyCode == 0 || qtKeyForKeysym(m_keyCode) == 0)
        return false;
    // The allowed bits add up to 0x4d; a mask such as 0x6 fails because bit 0x2 lies outside them.
    if (m_modifiers & ~AllowedModifiers)
        return false;
    // Shift is missing from this test on purpose: Shift with a letter has mask 0x1, and 0x1 & 0x4c
    // is 0, so it is refused. F5 passes with no modifier.
    return (m_modifiers & (ControlMask | AltMask | SuperMask)) != 0 || isFunctionKeysym(m_keyCode);
}

} // namespace rr
