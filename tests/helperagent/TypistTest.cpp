/*
 * Types text through the typist into an X window owned by a separate recorder process and compares
 * what that window reports with what was sent. One sample runs under two layouts, with and without
 * Caps Lock; the other tests check that a wrong target window gets nothing and that a whole action
 * switches the layout and puts it back. Layout and Caps Lock belong to the display, not to a test,
 * so whoever changes them has to reset them. The recorder must be ready before anything is typed,
 * because only then does its window have the keyboard.
 */
#include "platform/linux/Typist.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "hotkeypanel/QKFetchlingTyping.h"
#include "platform/linux/InputSources.h"
#include "tests/helperagent/HelperAgentTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Letters of both cases, digits, punctuation, a tab and a return, what the layouts put on
// AltGr, and characters no layout here has.
const QString kSample = QStringLiteral("Ab1!@ z\t|~{}\\ ßü€ Ωж✓\r");

struct Case {
    const char* layout;
    bool capsLock;
};
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.layout << (c.capsLock ? " with Caps Lock" : "");
}

class TypistLayouts : public ::testing::TestWithParam<Case> {
  protected:
    // Runs even when an ASSERT has ended the test body early, so the next test still starts from
    // "us" without Caps Lock.
    void TearDown() override
    {
        rr::test::setCapsLock(false);
        rr::test::setLayout(QStringLiteral("us"));
    }
};
} // namespace

TEST_P(TypistLayouts, TextArrivesExactlyInTheWindowThatHasTheKeyboard)
{
    ASSERT_TRUE(rr::test::setLayout(QString::fromLatin1(GetParam().layout)));
    rr::test::setCapsLock(GetParam().capsLock);
    rr::test::KeyRecorder recorder;
    ASSERT_TRUE(recorder.isReady());
    rr::Typist typist;
    ASSERT_TRUE(typist.isAvailable());
    // typeText() refuses a window that lacks the keyboard, so a focus problem shows up here
    // instead of as missing text.
    ASSERT_EQ(typist.focusedWindow(), recorder.window());

    rr::Error error;
    ASSERT_TRUE(typist.typeText(kSample, recorder.window(), &error)) << error.fullText().toStdString();
    // The recorder reports code points, so the count is taken from UCS-4 and not from UTF-16
    // units.
    EXPECT_EQ(recorder.typed(int(kSample.toUcs4().size())).toStdString(), kSample.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Typist, TypistLayouts,
                         ::testing::Values(Case{"us", false}, Case{"us", true}, Case{"de", false},
                                           Case{"de", true}),
                         [](const auto& param) {
                             // Test names may hold only letters, digits and underscores, so this
                             // builds names like "deCapsLock" where PrintTo() would give spaces.
                             return std::string(param.param.layout) +
                                    (param.param.capsLock ? "CapsLock" : "");
                         });

TEST(Typist, NothingIsTypedWhenAnotherWindowHasTheKeyboard)
{
    rr::test::KeyRecorder recorder;
    ASSERT_TRUE(recorder.isReady());
    rr::Typist typist;
    rr::Error error;
    // The ID after the recorder's own is simply one that does not have the keyboard.
    EXPECT_FALSE(typist.typeText(QStringLiteral("secret"), recorder.window() + 1, &error));
    EXPECT_EQ(error.code(), rr::Typist::FocusMoved);
    ASSERT_TRUE(typist.typeText(QStringLiteral("x"), recorder.window(), &error));
    EXPECT_EQ(recorder.typed(1), QStringLiteral("x")) << "only what was typed after the refusal arrives";
}

TEST(Typist, AnActionArrivesPieceByPieceInTheUSLayoutWhichThenGoesBack)
{
    // "de" comes first and is therefore current, while "us" is enabled too: the action has a
    // layout to switch to and one to restore.
    ASSERT_TRUE(rr::test::setLayout(QStringLiteral("de,us")));
    rr::test::KeyRecorder recorder;
    ASSERT_TRUE(recorder.isReady());
    rr::Typist typist;
    rr::XkbInputSources sources;
    ASSERT_EQ(sources.enabledSourceIDs(), (QStringList{QStringLiteral("de"), QStringLiteral("us")}));
    ASSERT_EQ(sources.currentSourceID(), QStringLiteral("de"));
    rr::QKFetchlingTyping typing(
        [&](const QString& text, rr::Error* error) {
            return typist.typeText(text, recorder.window(), error);
        },
        &sources);
    // Y and z trade places between the German and US layouts, and ë and ß are not on the US one,
    // so text typed with the wrong key mapping would differ.
    const QList<rr::DMFieldPtr> fields = {
        rr::DMField::create(rr::DMType::create(QStringLiteral("Username"), rr::DMModePlainText),
                            QStringLiteral("zoë")),
        rr::DMField::create(rr::DMType::create(QStringLiteral("Password"), rr::DMModePasswordMode),
                            QStringLiteral("Yz#<wait0.3>ß"))};

    ASSERT_TRUE(typing.runAction(QStringLiteral("#[USERNAME]<Tab><wait0.2>#[password]<enter>"), fields));
    EXPECT_EQ(sources.currentSourceID(), QStringLiteral("us")) << "while the action types";
    // A wait inside a value splits there like one written in the action.
    const QString expected = QStringLiteral("zoë\tYz#ß\r");
    EXPECT_EQ(recorder.typed(int(expected.size())), expected);
    EXPECT_TRUE(
        rr::test::waitUntil([&] { return sources.currentSourceID() == QStringLiteral("de"); }, 10000));
    rr::test::setLayout(QStringLiteral("us"));
}
