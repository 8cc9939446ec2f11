/*
 * Checks the text side of a Fetchling action (replacing marks and field references, cutting at
 * waits, building a default action) and then the runner that types the pieces. The runner works
 * here without a keyboard or a clock: a callback records each piece, a fake layout list records
 * the switches, and a replaced scheduler queues delayed blocks until a test runs them by hand.
 * What a test sees therefore depends on the order of the queue, not on the delays.
 */
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "hotkeypanel/QKFetchlingAction.h"
#include "hotkeypanel/QKFetchlingTyping.h"
#include "platform/linux/InputSources.h"

#include <gtest/gtest.h>

using namespace rr;

namespace {
DMFieldPtr field(const QString& label, const QString& mode, const QString& value)
{
    return DMField::create(DMType::create(label, mode), value);
}

// A TOTP key whose code is known for any time is not needed: the code is checked against the
// same function the action uses.
const QString kTOTPKey = QStringLiteral("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV");

// The tests pick fields by position (1 is the first password, 3 the TOTP key), so the order
// matters. The second "Password" is there to show that it is never the one chosen.
QList<DMFieldPtr> loginFields()
{
    return {field(QStringLiteral("Username"), DMModePlainText, QStringLiteral("ann")),
            field(QStringLiteral("Password"), DMModePasswordMode, QStringLiteral("s3cret")),
            field(QStringLiteral("Password"), DMModePasswordMode, QStringLiteral("second")),
            field(QStringLiteral("TOTP"), DMModeTOTPMode, kTOTPKey)};
}

// A selection takes effect at once and succeeds whatever the ID is. The log in selections is kept
// apart from current, so a test can tell "never switched" from "switched and switched back".
struct FakeSources : InputSources {
    QStringList enabled = {QStringLiteral("de"), QStringLiteral("us")};
    QString current = QStringLiteral("de");
    QStringList selections;
    QStringList enabledSourceIDs() const override { return enabled; }
    QString currentSourceID() const override { return current; }
    bool selectSource(const QString& id) override
    {
        selections << id;
        current = id;
        return true;
    }
};

// A delayed block as the runner asked for it; ms is only recorded and nothing waits for it.
struct Scheduled {
    int ms;
    std::function<void()> block;
};
} // namespace

TEST(FetchlingAction, MarksAndReferencesIgnoreCaseAndTheFirstFieldOfALabelWins)
{
    const QString code = QKFetchlingAction::typedTextOfField(*loginFields().at(3));
    ASSERT_FALSE(code.isEmpty());
    // In the second case the TOTP field answers to its label and to "2-step code" alike. In the
    // third, an unknown reference, an unknown mark and an unclosed wait all stay as plain text.
    const struct {
        const char* action;
        QString typed;
    } cases[] = {
        {"#[USERNAME]<TAB>#[password]<Enter>", QStringLiteral("ann\ts3cret\r")},
        {"#[totp] #[2-step code]<space>x", code + QStringLiteral(" ") + code + QStringLiteral(" x")},
        {"#[nothing] <tabs> <wait", QStringLiteral("#[nothing] <tabs> <wait")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QKFetchlingAction::replaceActionsAndFields(QString::fromUtf8(c.action), loginFields()),
                  c.typed)
            << c.action;
}

TEST(FetchlingAction, WaitsSplitTheActionAndAddUp)
{
    // Only the first wait is cut out, and later ones stay in the rest for the next split. A wait
    // without a number lasts 5 seconds, 1.234 comes back as 1.23, and a lone point counts as 0.
    const struct {
        const char* text;
        double seconds;
        const char* before;
        const char* after;
    } splits[] = {
        {"a<wait>b", 5, "a", "b"},   {"a<WAIT1.234>b<wait2>c", 1.23, "a", "b<wait2>c"},
        {"<wait.5>x", 0.5, "", "x"}, {"x<wait.>", 0, "x", ""},
        {"a<wait1.>b", 1, "a", "b"},
    };
    for (const auto& s : splits) {
        const auto split = QKFetchlingAction::splitStringByWait(QString::fromUtf8(s.text));
        ASSERT_TRUE(split.has_value()) << s.text;
        EXPECT_DOUBLE_EQ(split->seconds, s.seconds) << s.text;
        EXPECT_EQ(split->before, QString::fromUtf8(s.before)) << s.text;
        EXPECT_EQ(split->after, QString::fromUtf8(s.after)) << s.text;
    }
    // Two points do not make a number, so this is no wait and there is nothing to split.
    EXPECT_FALSE(QKFetchlingAction::splitStringByWait(QStringLiteral("a<wait1.2.3>b")).has_value());
    EXPECT_DOUBLE_EQ(QKFetchlingAction::totalWaitTime(QStringLiteral("a<wait>b<wait0.5>")), 5.5);
    EXPECT_DOUBLE_EQ(QKFetchlingAction::totalWaitTime(QStringLiteral("no waits")), 0);
}

TEST(FetchlingAction, TheDefaultActionNeedsAUserNameAndAPassword)
{
    // The labels come out in lower case, which works because references ignore case. The TOTP
    // field is left out of the default action.
    EXPECT_EQ(QKFetchlingAction::defaultActionForEntry(loginFields()),
              QStringLiteral("#[username]<tab>#[password]<enter>"));
    // An e-mail field after the password still counts.
    const QList<DMFieldPtr> mail = {field(QStringLiteral("PIN"), DMModePINMode, QStringLiteral("1234")),
                                    field(QStringLiteral("Mail"), DMModeEmailMode, QStringLiteral("a@b.c"))};
    EXPECT_EQ(QKFetchlingAction::defaultActionForEntry(mail), QStringLiteral("#[mail]<tab>#[pin]<enter>"));
    EXPECT_FALSE(QKFetchlingAction::defaultActionForEntry({loginFields().at(1)}).has_value());
    EXPECT_FALSE(QKFetchlingAction::defaultActionForEntry({}).has_value());
}

// Members are destroyed in reverse order, so typing, declared last, goes before the sources it
// points to and the lists its callbacks fill.
class FetchlingTyping : public ::testing::Test {
  protected:
    FetchlingTyping()
        : typing(
              [this](const QString& text, Error* error) {
                  typed << text;
                  if (failNext && error)
                      *error = Error(QStringLiteral("test"), 3, QStringLiteral("focus moved"));
                  return !failNext;
              },
              &sources)
    {
        typing.setScheduler([this](int ms, std::function<void()> block) {
            scheduled.push_back({ms, block});
        });
    }
    // Needs a block in the queue. The block is taken out before it runs because it may schedule
    // further blocks, which changes the vector. Blocks run in the order they were added, whatever
    // their ms.
    void runNext()
    {
        auto next = scheduled.front();
        scheduled.erase(scheduled.begin());
        next.block();
    }

    FakeSources sources;
    QStringList typed;
    // Stays in force for every piece until a test clears it.
    bool failNext = false;
    std::vector<Scheduled> scheduled;
    QKFetchlingTyping typing;
};

TEST_F(FetchlingTyping, AnActionTypesPieceByPieceInTheUSLayoutAndRestoresItAfterAllWaits)
{
    ASSERT_TRUE(
        typing.runAction(QStringLiteral("#[username]<wait>#[password]<wait0.5><wait0.5>end"), loginFields()));
    EXPECT_EQ(typed, QStringList{QStringLiteral("ann")});
    EXPECT_EQ(sources.selections, QStringList{QStringLiteral("us")});
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].ms, 5000) << "the rest of the action";
    EXPECT_EQ(scheduled[1].ms, 6500) << "layout restored after 5 + 0.5 + 0.5 s of waits and half a second";
    // This types the second piece and queues the next one behind the restore. By their waits the
    // later pieces would be due at 5500 and 6000 ms, before the restore at 6500, but the fake
    // queue keeps the order of adding.
    runNext();
    EXPECT_EQ(typed.last(), QStringLiteral("s3cret"));
    runNext(); // the restore of the first piece
    EXPECT_EQ(sources.current, QStringLiteral("de"));
    runNext(); // two waits in a row: an empty piece between them
    runNext();
    EXPECT_EQ(typed.last(), QStringLiteral("end"));
}

TEST_F(FetchlingTyping, ANewActionOrCancelDropsWhatIsStillScheduled)
{
    sources.current = QStringLiteral("us");
    typing.runAction(QStringLiteral("one<wait1>two"), {});
    EXPECT_TRUE(sources.selections.isEmpty()) << "already US: nothing to switch or restore";
    typing.cancel();
    // cancel() cannot take the block out of the test's queue, so it still fires and has to find
    // out that its run is over.
    runNext();
    EXPECT_EQ(typed, QStringList{QStringLiteral("one")});

    // The callback records the text before it reports the failure, which is why "three" is in the
    // list below although it was refused.
    failNext = true;
    typing.runAction(QStringLiteral("three<wait1>four"), {});
    failNext = false;
    EXPECT_FALSE(typing.isRunning()) << "a failed piece stops the run";
    runNext();
    EXPECT_EQ(typed, (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
}
