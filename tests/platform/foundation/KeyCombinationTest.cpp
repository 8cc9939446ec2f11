/*
 * Checks the translation between Qt key combinations and pairs of X11 keysym and modifier mask,
 * the property list form of such a pair, and the rule that decides which pairs may be hot keys.
 * Each recorded combination goes in through fromEvent and must come back unchanged by both routes,
 * the Qt one and the stored one.
 */
#include "platform/foundation/KeyCombination.h"

#include <gtest/gtest.h>

namespace rr {
namespace {

TEST(KeyCombination, RecordedKeysBecomeX11KeysymsAndBack)
{
    struct Case {
        QKeyCombination recorded;
        int keysym;
        int mask;
    };
    // The mask is a sum of modifier bits: Control 0x4 plus Shift 0x1 gives 0x5. Key_K is expected
    // as the lower case 'k', since Shift is carried in the mask and not in the keysym.
    const Case cases[] = {
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backslash), 0x5c, 0x5},
        {QKeyCombination(Qt::AltModifier, Qt::Key_K), 'k', 0x8},
        {QKeyCombination(Qt::MetaModifier, Qt::Key_F12), 0xffc9, 0x40},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Space), 0x20, 0x4},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Left), 0xff51, 0x4},
    };
    for (const Case& c : cases) {
        const KeyCombination combination = KeyCombination::fromEvent(c.recorded);
        EXPECT_EQ(combination.keyCode(), c.keysym);
        EXPECT_EQ(combination.modifiers(), c.mask);
        EXPECT_EQ(combination.eventCombination(), c.recorded);
        EXPECT_EQ(KeyCombination::fromPropertyList(combination.plistRepresentation()), combination);
    }
}

TEST(KeyCombination, OnlyCombinationsThatLeaveTypingAloneAreHotKeys)
{
    EXPECT_TRUE(KeyCombination(0x5c, KeyCombination::ControlMask | KeyCombination::ShiftMask)
                    .isValidHotKeyCombination());
    EXPECT_TRUE(KeyCombination(0xffbe, 0).isValidHotKeyCombination()) << "a function key alone";
    EXPECT_FALSE(KeyCombination('j', 0).isValidHotKeyCombination()) << "a plain letter";
    EXPECT_FALSE(KeyCombination('j', KeyCombination::ShiftMask).isValidHotKeyCombination())
        << "a capital letter";
    // One bit outside the offered modifiers is enough for refusal, even beside Control.
    EXPECT_FALSE(KeyCombination('j', 0x80 | KeyCombination::ControlMask).isValidHotKeyCombination())
        << "a modifier the grab does not offer";
    EXPECT_FALSE(KeyCombination(0x12345, KeyCombination::ControlMask).isValidHotKeyCombination())
        << "no such key";
    EXPECT_FALSE(KeyCombination().isValidHotKeyCombination());
    // Modifiers other than the four are not recorded at all.
    EXPECT_EQ(KeyCombination::fromEvent(QKeyCombination(Qt::KeypadModifier | Qt::ControlModifier, Qt::Key_A))
                  .modifiers(),
              KeyCombination::ControlMask);
}

TEST(KeyCombination, AStoredValueOfTheWrongShapeIsNoCombination)
{
    EXPECT_TRUE(KeyCombination::fromPropertyList({}).isEmpty());
    // A number stored as text is refused, not converted.
    EXPECT_TRUE(KeyCombination::fromPropertyList(
                    {{QStringLiteral("keyCode"), QStringLiteral("42")}, {QStringLiteral("modifiers"), 5}})
                    .isEmpty());
    // A missing modifiers entry makes the value empty; it is not read as a mask of 0.
    EXPECT_TRUE(KeyCombination::fromPropertyList({{QStringLiteral("keyCode"), 42}}).isEmpty());
}

} // namespace
} // namespace rr
