#include "frameworks/RAViroDezad/QVTOTPProgressView.h"

#include "platform/foundation/Clock.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace rr;

namespace {

struct RecordingDelegate : QVTOTPProgressDelegate {
    QStringList calls;
    void progressNearingCompletion() override { calls.append(QStringLiteral("nearing")); }
    void progressCompleted() override { calls.append(QStringLiteral("completed")); }
};

class QVTOTPProgressViewTest : public ::testing::Test {
  protected:
    void SetUp() override { Clock::install(clock); }
    void TearDown() override { Clock::install(nullptr); }
    // 1'700'000'000: 20 seconds into a 30-second period, 20 into a 60-second one.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
};

} // namespace

TEST_F(QVTOTPProgressViewTest, TellsNearingOnceAndCompletedWhenThePeriodEnds)
{
    QVTOTPProgressView view;
    RecordingDelegate delegate;
    view.startAnimating();
    view.setDelegate(&delegate);
    EXPECT_EQ(view.countdownLabel()->text(), QStringLiteral("10"));

    const auto step = [&](int seconds) {
        clock->advance(seconds * 1000);
        view.refresh();
    };
    step(4); // 6 left
    EXPECT_TRUE(delegate.calls.isEmpty());
    step(1); // 5 left
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("nearing")});
    EXPECT_EQ(view.countdownLabel()->text(), QStringLiteral("5"));
    step(3);
    EXPECT_EQ(delegate.calls.size(), 1);
    step(2); // the next period: 30 left
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("nearing"), QStringLiteral("completed")}));
    EXPECT_EQ(view.secondsLeft(), 30);

    // A missed tick across two whole periods still reports one completion per refresh.
    step(62);
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("completed"));
    EXPECT_EQ(view.secondsLeft(), 28);

    view.stopAnimating();
    step(30);
    EXPECT_EQ(delegate.calls.size(), 3);
}

TEST_F(QVTOTPProgressViewTest, SharedTimerDrivesRunningViews)
{
    // Real time runs here; the clock stands still, then jumps to the end of the period.
    QVTOTPProgressView first, second;
    RecordingDelegate a, b;
    first.startAnimating();
    first.setDelegate(&a);
    second.setPeriod(60);
    second.startAnimating();
    second.setDelegate(&b);
    clock->advance(10'000);
    ASSERT_TRUE(test::waitUntil([&] { return a.calls.contains(QStringLiteral("completed")); }, 3000));
    EXPECT_TRUE(b.calls.isEmpty()); // 30 of 60 seconds left
    EXPECT_EQ(second.countdownLabel()->text(), QStringLiteral("30"));
}
