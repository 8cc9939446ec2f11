#include "frameworks/CoreRurureru/QVEraseboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Pasteboard.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace rr;

namespace {
class QVEraseboardTest : public ::testing::Test {
  protected:
    QVEraseboardTest() { defaults.setDouble(0.05, QVEraseboard::ClearIntervalKey); }
    Pasteboard& pasteboard = Pasteboard::general();
    test::TemporaryHome home;
    UserDefaults defaults{home.path() + QStringLiteral("/eraseboard.conf")};
    QVEraseboard eraseboard{pasteboard, defaults};
};
} // namespace

TEST_F(QVEraseboardTest, CopiedSecretIsClearedAfterTheInterval)
{
    eraseboard.setString(QStringLiteral("correct horse"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("correct horse"));
    EXPECT_TRUE(pasteboard.holdsSecret());
    EXPECT_TRUE(test::waitUntil([&] { return pasteboard.string().isEmpty(); }));
    EXPECT_FALSE(eraseboard.isHoldingValue());
}

TEST_F(QVEraseboardTest, WhatTheUserCopiedSinceIsLeftAlone)
{
    struct Case {
        const char* name;
        std::function<void()> copyElsewhere;
    };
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
        QThread::msleep(80);
        EXPECT_TRUE(test::waitUntil([&] { return !eraseboard.isHoldingValue(); })) << c.name;
        EXPECT_EQ(pasteboard.string(), expected) << c.name;
    }
}

TEST_F(QVEraseboardTest, LockClearsAtOnceAndOnlyOurValue)
{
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
    QThread::msleep(200);
    eraseboard.setString(QStringLiteral("second"));
    QThread::msleep(150);
    QCoreApplication::processEvents();
    EXPECT_EQ(pasteboard.string(), QStringLiteral("second"))
        << "the first value's time does not clear the second";
    EXPECT_TRUE(test::waitUntil([&] { return pasteboard.string().isEmpty(); }));

    defaults.setObject(QStringLiteral("soon"), QVEraseboard::ClearIntervalKey);
    EXPECT_EQ(eraseboard.clearIntervalMs(), static_cast<int>(QVEraseboard::kDefaultClearInterval * 1000));
}
