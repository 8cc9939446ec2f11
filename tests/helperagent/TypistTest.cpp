#include "platform/linux/Typist.h"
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
    ASSERT_EQ(typist.focusedWindow(), recorder.window());

    rr::Error error;
    ASSERT_TRUE(typist.typeText(kSample, recorder.window(), &error)) << error.fullText().toStdString();
    EXPECT_EQ(recorder.typed(int(kSample.toUcs4().size())).toStdString(), kSample.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Typist, TypistLayouts,
                         ::testing::Values(Case{"us", false}, Case{"us", true}, Case{"de", false},
                                           Case{"de", true}),
                         [](const auto& param) {
                             return std::string(param.param.layout) +
                                    (param.param.capsLock ? "CapsLock" : "");
                         });

TEST(Typist, NothingIsTypedWhenAnotherWindowHasTheKeyboard)
{
    rr::test::KeyRecorder recorder;
    ASSERT_TRUE(recorder.isReady());
    rr::Typist typist;
    rr::Error error;
    EXPECT_FALSE(typist.typeText(QStringLiteral("secret"), recorder.window() + 1, &error));
    EXPECT_EQ(error.code(), rr::Typist::FocusMoved);
    ASSERT_TRUE(typist.typeText(QStringLiteral("x"), recorder.window(), &error));
    EXPECT_EQ(recorder.typed(1), QStringLiteral("x")) << "only what was typed after the refusal arrives";
}
