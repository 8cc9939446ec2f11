/*
 * Checks that a copied secret leaves the clipboard after its interval or on a lock, and that
 * content from elsewhere is not touched. The timer is moved by hand, so no test waits for real
 * time to pass. Tests copy through the eraseboard, advance the timer or post the lock
 * notification, and then read the shared pasteboard.
 */
#include "frameworks/CoreRurureru/QVEraseboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SingleShotTimer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Pasteboard.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace rr;

namespace {
class QVEraseboardTest : public ::testing::Test {
  protected:
    // The body runs after all members are built, so the defaults declared below already exist. The
    // interval is in seconds: 0.05 is 50 ms. Tests change it later, and the next copy must use the
    // new value.
    QVEraseboardTest() { defaults.setDouble(0.05, QVEraseboard::ClearIntervalKey); }
    Pasteboard& pasteboard = Pasteboard::general();
    test::TemporaryHome home;
    UserDefaults defaults{home.path() + QStringLiteral("/eraseboard.conf")};
    // The eraseboard owns the timer; this plain pointer just lets the test advance it.
    ManualSingleShotTimer* timer = new ManualSingleShotTimer;
    QVEraseboard eraseboard{pasteboard, defaults, std::unique_ptr<SingleShotTimer>(timer)};
};
} // namespace

TEST_F(QVEraseboardTest, CopiedSecretIsClearedAfterTheInterval)
{
    eraseboard.setString(QStringLiteral("correct horse"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("correct horse"));
    EXPECT_TRUE(pasteboard.holdsSecret());
    timer->advance(49);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("correct horse")) << "not before the interval";
    timer->advance(1);
    EXPECT_TRUE(pasteboard.string().isEmpty());
    EXPECT_FALSE(eraseboard.isHoldingValue());
}

TEST_F(QVEraseboardTest, WhatTheUserCopiedSinceIsLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void()> copyElsewhere;
    };
    // In the second case the text is identical, so comparing strings is not enough: the eraseboard
    // has to notice that the clipboard content is no longer its own.
    const Case cases[] = {
        {"another program copied text",
         [] { QGuiApplication::clipboard()->setText(QStringLiteral("a recipe")); }},
        {"the same text copied again by someone else",
         [] { QGuiApplication::clipboard()->setText(QStringLiteral("correct horse")); }},
    };
    for (const Case& c : cases) {
        eraseboard.setString(QStringLiteral("correct horse"));
        c.copyElsewhere();
        const QString expected = QGuiApplication::clipboard()->text();
        timer->advance(50);
        EXPECT_FALSE(eraseboard.isHoldingValue()) << c.name;
        EXPECT_EQ(pasteboard.string(), expected) << c.name;
    }
}

TEST_F(QVEraseboardTest, LockClearsAtOnceAndOnlyOurValue)
{
    // An hour's interval leaves the lock as the only thing that can clear the value here.
    defaults.setDouble(3600, QVEraseboard::ClearIntervalKey);
    eraseboard.setString(QStringLiteral("1234"));
    NotificationCenter::defaultCenter().post(QKApplicationWillLockNotification);
    EXPECT_TRUE(pasteboard.string().isEmpty());

    eraseboard.setString(QStringLiteral("5678"));
    pasteboard.setString(QStringLiteral("an address"));
    NotificationCenter::defaultCenter().post(QKApplicationWillLockNotification);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("an address"));
}

TEST_F(QVEraseboardTest, ANewCopyRestartsTheTimerForTheNewValue)
{
    defaults.setDouble(0.3, QVEraseboard::ClearIntervalKey);
    eraseboard.setString(QStringLiteral("first"));
    timer->advance(200);
    eraseboard.setString(QStringLiteral("second"));
    // 200 + 150 ms is past the first value's 300 ms, but just 150 ms into the second's. The next
    // 150 ms complete them.
    timer->advance(150);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("second"))
        << "the first value's time does not clear the second";
    timer->advance(150);
    EXPECT_TRUE(pasteboard.string().isEmpty());

    // A stored value that is no number falls back to the default, converted from seconds to
    // milliseconds.
    defaults.setObject(QStringLiteral("soon"), QVEraseboard::ClearIntervalKey);
    EXPECT_EQ(eraseboard.clearIntervalMs(), static_cast<int>(QVEraseboard::kDefaultClearInterval * 1000));
}
