/*
 * Works the password generator panel through its setters and buttons and checks that suggestion,
 * widgets and stored settings stay in step. Settings go to the user defaults inside a temporary
 * home, and a test proves that one was stored by rebuilding the panel after the defaults are
 * reset. The window must be shown before its labels and fields are read, while the settings can be
 * read without it. A suggestion leaves the panel by the clipboard or, in choose mode, through the
 * delegate.
 */
#include "editing/QVPasswordGeneratorPanelController.h"
#include "editing/QVPasswordGeneratorPanelDelegate.h"
#include "frameworks/QVPasswords/QVPasswordGenerator.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Pasteboard.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace rr::test {
namespace {

// Keeps every call in order, so a password handed over twice would show up as two entries.
struct RecordingDelegate : QVPasswordGeneratorPanelDelegate {
    void passwordGeneratorPanelDidChoose(const QString& password) override { chosen << password; }
    QStringList chosen;
};

// The temporary home is built before SetUp runs and outlives the panel, so defaults are read and
// written there for the whole test.
class PasswordGeneratorPanel : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Resetting before the panel is built keeps values held in memory by an earlier test out
        // of its first settings.
        UserDefaults::resetForTesting();
        panel = std::make_unique<QVPasswordGeneratorPanelController>();
    }
    void TearDown() override
    {
        panel.reset();
        UserDefaults::resetForTesting();
    }
    // The window is made and drawn into as the document's opener does it.
    void show()
    {
        panel->showWindow();
        panel->updateInterface();
    }
    // A new run of the program: the stored defaults read back from the file.
    void restart()
    {
        panel->close();
        panel.reset();
        // The reset has to come between the two panels: without it the new one could read values
        // still in memory, and nothing would show that they reached the file.
        UserDefaults::resetForTesting();
        panel = std::make_unique<QVPasswordGeneratorPanelController>();
    }

    TemporaryHome home;
    std::unique_ptr<QVPasswordGeneratorPanelController> panel;
};

TEST_F(PasswordGeneratorPanel, OpensWithTheDefaultsWhenNothingIsStored)
{
    show();
    EXPECT_EQ(panel->suggestionType(), 1);
    EXPECT_EQ(panel->passwordLength(), QVPasswordSuggestionDefaultLengthRandom);
    EXPECT_FALSE(panel->excludeSimilarCharacters());
    EXPECT_EQ(panel->dicewareLanguage(), 1);
    EXPECT_EQ(panel->suggestion().size(), QVPasswordSuggestionDefaultLengthRandom);
    EXPECT_EQ(panel->lengthTitle()->text(), QStringLiteral("Length"));
    EXPECT_EQ(panel->chooseButton()->text(), QStringLiteral("Copy to Clipboard"));

    // Changing the type swaps the length too, from characters to words, and the stepper and its
    // title must follow. The words are joined by hyphens, so splitting there counts them.
    panel->setSuggestionType(QVPasswordGeneratorTypeDiceware);
    EXPECT_EQ(panel->passwordLength(), QVPasswordSuggestionDefaultLengthDiceware);
    EXPECT_EQ(panel->lengthStepper()->value(), QVPasswordSuggestionDefaultLengthDiceware);
    EXPECT_EQ(panel->lengthTitle()->text(), QStringLiteral("Words"));
    EXPECT_EQ(panel->suggestion().split(QLatin1Char('-')).size(), QVPasswordSuggestionDefaultLengthDiceware);
}

TEST_F(PasswordGeneratorPanel, SettingsSurviveARestart)
{
    show();
    // A length is kept for the type selected when it is set: 12 belongs to type 1 and 8 to
    // Diceware. Type 2, chosen last, shares the 12, which is why both numbers are expected after
    // the restart.
    panel->setPasswordLength(12);
    panel->setSuggestionType(QVPasswordGeneratorTypeDiceware);
    panel->setPasswordLength(8);
    panel->setExcludeSimilarCharacters(true);
    panel->setAdditionalCharactersToExclude(QStringLiteral("#%"));
    panel->setSuggestionType(2);

    restart();
    // Before the window exists the stored settings already hold.
    EXPECT_EQ(panel->suggestionType(), 2);
    EXPECT_EQ(panel->passwordLength(), 12);
    EXPECT_EQ(panel->dicewareWordLength(), 8);
    EXPECT_TRUE(panel->excludeSimilarCharacters());
    show();
    EXPECT_EQ(panel->additionalCharactersToIgnore()->text(), QStringLiteral("#%"));
    EXPECT_EQ(panel->lengthStepper()->value(), 12);
    // The stored exclusions must already apply to the first suggestion drawn after the restart.
    EXPECT_FALSE(panel->suggestion().contains(QLatin1Char('#')));
    panel->setSuggestionType(QVPasswordGeneratorTypeDiceware);
    EXPECT_EQ(panel->passwordLength(), 8);
}

TEST_F(PasswordGeneratorPanel, LengthIsClampedToTheTypesBounds)
{
    show();
    // 50 lies above both maximums. The clamped value is what gets stored, not the 50 that was
    // asked for.
    panel->setPasswordLength(50);
    EXPECT_EQ(panel->suggestion().size(), QVPasswordMaximumLengthRandom);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(QKPasswordGeneratorPreviousLength),
              QVPasswordMaximumLengthRandom);
    panel->setSuggestionType(QVPasswordGeneratorTypeDiceware);
    panel->setPasswordLength(50);
    EXPECT_EQ(panel->passwordLength(), QVPasswordMaximumLengthDiceware);
    // Back on type 1 the length is its own maximum again, so the clamp for Diceware did not
    // overwrite it.
    panel->setSuggestionType(1);
    EXPECT_EQ(panel->passwordLength(), QVPasswordMaximumLengthRandom);

    // 2 is below the minimum, so suggestion and stepper both move up to it.
    panel->setPasswordLength(2);
    EXPECT_EQ(panel->suggestion().size(), QVPasswordMinimumLength);
    EXPECT_EQ(panel->lengthStepper()->value(), QVPasswordMinimumLength);

    const QString shown = panel->suggestion();
    panel->setPasswordLength(QVPasswordMinimumLength);
    EXPECT_EQ(panel->suggestion(), shown) << "the stored length again keeps the suggestion";
}

TEST_F(PasswordGeneratorPanel, ExtraCharactersRedrawOnlyWhenTheSuggestionHoldsOne)
{
    show();
    const QString shown = panel->suggestion();
    QString absent;
    // Looks for one character the suggestion does not hold; the assertion after the loop stops the
    // test if there is none.
    for (QChar c : QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"))
        if (!shown.contains(c)) {
            absent = c;
            break;
        }
    ASSERT_FALSE(absent.isEmpty());
    // Excluding a character that is not in use leaves the suggestion valid, so it must not be
    // replaced.
    panel->setAdditionalCharactersToExclude(absent);
    EXPECT_EQ(panel->suggestion(), shown);

    const QString held = shown.left(1);
    // The first character of the suggestion is now excluded as well, which forces a new one. It
    // cannot equal the old one by chance, because it may not contain that character.
    panel->setAdditionalCharactersToExclude(absent + held);
    EXPECT_NE(panel->suggestion(), shown);
    EXPECT_FALSE(panel->suggestion().contains(held));
    EXPECT_EQ(
        UserDefaults::standardUserDefaults().stringForKey(QKPasswordGeneratorAdditionalCharactersToExclude),
        absent + held);
}

TEST_F(PasswordGeneratorPanel, StrengthFollowsTheSuggestion)
{
    show();
    panel->setPasswordLength(QVPasswordMaximumLengthRandom);
    EXPECT_EQ(panel->strengthLabel()->text(), QStringLiteral("Strength: Strong"));
    panel->setPasswordLength(QVPasswordMinimumLength);
    // The short password's exact rating is left open; it just must not be the strong one.
    EXPECT_NE(panel->strengthLabel()->text(), QStringLiteral("Strength: Strong"));
    EXPECT_TRUE(panel->strengthLabel()->text().startsWith(QStringLiteral("Strength: ")));
}

TEST_F(PasswordGeneratorPanel, CopyModeCopiesAndStaysOpen)
{
    show();
    panel->chooseButton()->click();
    // Waits with the event loop running, since a clipboard change need not be visible at once.
    EXPECT_TRUE(waitUntil([&] { return Pasteboard::general().string() == panel->suggestion(); }));
    EXPECT_TRUE(panel->window()->isVisible());
}

TEST_F(PasswordGeneratorPanel, ChooseModeHandsTheSuggestionToTheDelegate)
{
    RecordingDelegate delegate;
    panel->setDelegate(&delegate);
    // Choose mode is set before the window is shown, so the button must carry the right title from
    // the start.
    panel->setEnableChooseSuggestion(true);
    show();
    EXPECT_EQ(panel->chooseButton()->text(), QStringLiteral("Choose Suggestion"));
    panel->chooseButton()->click();
    EXPECT_EQ(delegate.chosen, QStringList{panel->suggestion()});
}

TEST_F(PasswordGeneratorPanel, AnEmptyResultReachesNeitherAFieldNorTheClipboard)
{
    RecordingDelegate delegate;
    panel->setDelegate(&delegate);
    show();
    // Every printable character excluded: nothing is left to draw from.
    QString everything;
    // Covers 0x21 to 0x7e, which is 94 characters; the space at 0x20 is not among them.
    for (char c = 0x21; c < 0x7f; ++c)
        everything += QLatin1Char(c);
    panel->setAdditionalCharactersToExclude(everything);
    ASSERT_TRUE(panel->suggestion().isEmpty());
    // Asking for a new suggestion must also end with an empty result and not fall back to an
    // excluded character.
    EXPECT_TRUE(panel->generateSuggestion().isEmpty());

    Pasteboard::general().setString(QStringLiteral("kept"));
    panel->chooseSuggestion();
    // The condition is never true, so this lets the whole time limit pass and gives a late copy
    // the chance to show itself.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(Pasteboard::general().string(), QStringLiteral("kept"));

    // In choose mode the delegate must not be called at all; an empty password would still leave
    // one entry in the list.
    panel->setEnableChooseSuggestion(true);
    panel->chooseSuggestion();
    EXPECT_TRUE(delegate.chosen.isEmpty());
}

} // namespace
} // namespace rr::test
