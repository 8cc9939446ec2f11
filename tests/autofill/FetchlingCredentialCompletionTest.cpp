/*
 * Checks what happens between choosing a credential and handing it to the request: whether the
 * 2-step question is asked, whether the code is copied, and when delivery takes place. A recording
 * host stands in for the request's controller and a manual timer for the countdown, so time moves
 * only when a test advances it. The question is a sheet answered by a script, which needs the
 * event loop to run before its effects can be checked. The copy setting lives in a defaults file
 * inside a temporary home, so no user setting is touched.
 */
#include "autofill/FetchlingCredentialCompletion.h"

#include "autofill/QKCopyTOTPViewController.h"
#include "platform/foundation/SingleShotTimer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Pasteboard.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace rr;

namespace {

// The request's controller: what happened, in order.
class RecordingHost : public FetchlingCredentialCompletion::Host {
  public:
    void finishExtensionRequestWithCredential(const QVFetchedCredential& credential) override
    {
        // Absent user or password becomes empty text, so a delivery is recorded in any case.
        events << QStringLiteral("deliver %1/%2")
                      .arg(credential.user.value_or(QString()), credential.password.value_or(QString()));
    }
    // A null window tells the completion that there is nowhere to show the question.
    QWidget* promptWindow() override { return withInterface ? &window : nullptr; }

    QStringList events;
    bool withInterface = true;
    QWidget window;
};

class FetchlingCredentialCompletionTest : public ::testing::Test {
  protected:
    FetchlingCredentialCompletionTest()
    {
        auto timer = std::make_unique<ManualSingleShotTimer>();
        // The completion takes ownership of the timer; this pointer stays behind to advance it and
        // is valid only as long as the completion lives.
        closeTimer = timer.get();
        completion = std::make_unique<FetchlingCredentialCompletion>(host, defaults, std::move(timer));
        Pasteboard::general().setString(QStringLiteral("copied before"));
    }

    // Runs a completion to where it waits (a sheet answered, the countdown showing).
    void complete(const QVFetchedCredential& credential, bool presented = false)
    {
        completion->completeRequestWithCredential(credential, presented);
        // Ends early when a delivery is recorded. While the countdown shows there is none, so the
        // wait runs its full 300 ms; the result is ignored because both outcomes are expected.
        test::waitUntil(
            [&] { return !host.events.isEmpty() && host.events.last() != QLatin1String("timer"); }, 300);
    }

    rr::test::TemporaryHome home;
    // Built from the path of the temporary home, which therefore has to be declared first.
    UserDefaults defaults{home.path() + QStringLiteral("/Fetchling.conf")};
    RecordingHost host;
    ManualSingleShotTimer* closeTimer = nullptr;
    std::unique_ptr<FetchlingCredentialCompletion> completion;
};

// The last two values are the code and the seconds it remains valid; the 17 comes back in the
// countdown's label.
const QVFetchedCredential kWithCode{QStringLiteral("jane"), QStringLiteral("hunter2"),
                                    QStringLiteral("123456"), 17};

TEST_F(FetchlingCredentialCompletionTest, TheSettingReadsAbsentAsUndecidedAndStoresOnlyOneAsCopy)
{
    EXPECT_EQ(getAutoFillSettingCopyTOTP(defaults), FetchlingCopyTOTPUndecided);
    // Pairs of stored and read values. Only 1 reads back as 1; 0 and 7 both read as 2, so the
    // undecided state cannot be written, only reached by removing the key.
    const std::pair<unsigned, unsigned> stores[] = {{1, 1}, {2, 2}, {0, 2}, {7, 2}};
    for (const auto& [set, read] : stores) {
        setAutoFillSettingCopyTOTP(defaults, set);
        EXPECT_EQ(getAutoFillSettingCopyTOTP(defaults), read) << set;
    }
}

// Follows one accepted question through to delivery, then repeats the request with the setting
// decided.
TEST_F(FetchlingCredentialCompletionTest, UndecidedAsksOnceAndCopyShowsTheCountdownBeforeDelivering)
{
    AlertScript script{ModalResponse::SecondButton};
    complete(kWithCode);

    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].messageText, QStringLiteral("Copy 2-Step Codes?"));
    EXPECT_EQ(script.shown()[0].buttonTitles,
              (QStringList{QStringLiteral("No"), QStringLiteral("Copy 2-Step Codes")}));
    EXPECT_TRUE(script.shown()[0].asSheet);
    EXPECT_EQ(getAutoFillSettingCopyTOTP(defaults), FetchlingCopyTOTPCopy);
    EXPECT_EQ(Pasteboard::general().string(), QStringLiteral("123456"));
    EXPECT_TRUE(Pasteboard::general().holdsSecret());
    // The countdown shows; the credential waits for it.
    ASSERT_NE(completion->countdownWindow(), nullptr);
    EXPECT_TRUE(completion->countdownWindow()->isVisible());
    EXPECT_EQ(completion->countdownWindow()->countdownLabel()->text(),
              QStringLiteral("Expiring in 17 seconds"));
    EXPECT_TRUE(host.events.isEmpty());

    // Checks both sides of the limit: one millisecond short of the countdown nothing is delivered,
    // and the last millisecond closes the window and delivers.
    closeTimer->advance(FetchlingCredentialCompletion::kCountdownMs - 1);
    EXPECT_TRUE(host.events.isEmpty());
    closeTimer->advance(1);
    EXPECT_EQ(completion->countdownWindow(), nullptr);
    EXPECT_EQ(host.events, QStringList{QStringLiteral("deliver jane/hunter2")});

    // Decided: never asked again.
    host.events.clear();
    // The setting now says copy, so the countdown starts without a question and the alert count
    // below stays at 1.
    complete(kWithCode);
    closeTimer->advance(FetchlingCredentialCompletion::kCountdownMs);
    EXPECT_EQ(script.shown().size(), 1);
    EXPECT_EQ(host.events.last(), QStringLiteral("deliver jane/hunter2"));
}

// In every case the credential is delivered at once, without a countdown, and the pasteboard keeps
// its old text. The cases differ in what is stored: a declined or closed question is remembered as
// 2, while a question that could not be asked leaves the setting undecided at 0, to be asked
// another time.
TEST_F(FetchlingCredentialCompletionTest, DeliversWithoutCopyingWhereNoCopyIsDue)
{
    struct Case {
        const char* name;
        QVFetchedCredential credential;
        // Without a value the setting is left absent, which is the undecided state.
        std::optional<unsigned> setting;
        bool presented;
        bool withInterface;
        int answer; // of a question, when one is due
        QString delivered;
        unsigned settingAfter;
        int questions;
    };
    const QString both = QStringLiteral("deliver jane/hunter2");
    const Case cases[] = {
        {"answered No", kWithCode, std::nullopt, false, true, ModalResponse::FirstButton, both, 2, 1},
        {"question closed", kWithCode, std::nullopt, false, true, ModalResponse::Cancel, both, 2, 1},
        {"another question came first", kWithCode, std::nullopt, true, true, 0, both, 0, 0},
        {"no interface to ask in", kWithCode, std::nullopt, false, false, 0, both, 0, 0},
        {"set not to copy", kWithCode, 2u, false, true, 0, both, 2, 0},
        {"empty code",
         {QStringLiteral("jane"), QStringLiteral("hunter2"), QString(), 12},
         1u,
         false,
         true,
         0,
         both,
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one defaults file and one host, so the previous case's setting and
        // events are cleared first.
        defaults.removeObjectForKey(QKCopyTOTPCodeWhenAutoFillingKey);
        if (c.setting)
            setAutoFillSettingCopyTOTP(defaults, *c.setting);
        host.events.clear();
        host.withInterface = c.withInterface;
        AlertScript script{c.answer};
        complete(c.credential, c.presented);
        EXPECT_EQ(host.events, QStringList{c.delivered});
        EXPECT_EQ(script.shown().size(), c.questions);
        EXPECT_EQ(getAutoFillSettingCopyTOTP(defaults), c.settingAfter);
        EXPECT_EQ(Pasteboard::general().string(), QStringLiteral("copied before"));
        EXPECT_EQ(completion->countdownWindow(), nullptr);
    }
}

TEST_F(FetchlingCredentialCompletionTest, ARequestEndedWhileTheQuestionShowsDeliversNothingLater)
{
    AlertScript script{ModalResponse::SecondButton};
    // Called directly and not through complete(), which would run the event loop and let the
    // question be answered before the completion is destroyed.
    completion->completeRequestWithCredential(kWithCode, false);
    completion.reset();
    // The condition never holds, so this processes events for the full 100 ms and gives a late
    // answer the chance to do harm. From the reset on, closeTimer must not be used.
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(getAutoFillSettingCopyTOTP(defaults), FetchlingCopyTOTPUndecided);
}

} // namespace
