#include "tests/e2e/AutoFillSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace rr::e2e {

namespace {

using AutoFillTest = AutoFillSession;

TEST_F(AutoFillTest, AMatchingLoginIsFilledOnceTheLockedVaultIsUnlocked)
{
    makeVault();
    ASSERT_TRUE(startHost());
    send(listRequest(QStringLiteral("1"), QStringLiteral("https://www.example.com/")));

    const WindowId window = hostWindow(QStringLiteral("AutoFill"));
    ASSERT_NE(window, 0u);
    screenshot(QStringLiteral("unlock-screen"));
    ASSERT_TRUE(type(QStringLiteral("not it")));
    const QImage typed = look(window);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitForChange(window, typed, 0.005));
    // A wrong password only beeps (the field keeps it, once the attempt's bar has gone); the right
    // one opens the picker on the sample entry.
    ASSERT_TRUE(waitUntilSettled(window));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(kPassword));
    const QImage locked = look(window);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitForChange(window, locked, 0.1));
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("picker"));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // The entry has a 2-step code: the first time, a question whether to copy such codes; No.
    ASSERT_NE(hostWindow(QStringLiteral("AutoFill"), true), 0u);
    ASSERT_TRUE(key(QStringLiteral("Return")));

    const QJsonObject answer = nextAnswer();
    EXPECT_EQ(answer.value(QStringLiteral("id")).toString(), QStringLiteral("1"));
    EXPECT_EQ(answer.value(QStringLiteral("answer")).toString(), QStringLiteral("credential"));
    EXPECT_EQ(answer.value(QStringLiteral("user")).toString(), QStringLiteral("me@example.com"));
    EXPECT_EQ(answer.value(QStringLiteral("password")).toString(),
              QStringLiteral("correct-horse-battery-staple"));
}

TEST_F(AutoFillTest, AQuickTypePickWithNoEntryShowsTheAlertAndCancels)
{
    makeVault();
    ASSERT_TRUE(startHost());
    send({{QStringLiteral("id"), QStringLiteral("gone")},
          {QStringLiteral("type"), QStringLiteral("identity")},
          {QStringLiteral("identity"),
           QJsonObject{{QStringLiteral("recordIdentifier"), QStringLiteral("NO-SUCH-ENTRY")},
                       {QStringLiteral("user"), QStringLiteral("me@example.com")}}}});
    // Silently first: the vault is locked, so the host asks again with the screens.
    const WindowId window = hostWindow(QStringLiteral("AutoFill"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(type(kPassword));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    const WindowId alert = hostWindow(QStringLiteral("AutoFill"), true);
    ASSERT_NE(alert, 0u);
    screenshot(QStringLiteral("credential-not-found"));
    ASSERT_TRUE(key(QStringLiteral("Escape"))); // the alert's Cancel

    const QJsonObject answer = nextAnswer();
    EXPECT_EQ(answer.value(QStringLiteral("id")).toString(), QStringLiteral("gone"));
    EXPECT_EQ(answer.value(QStringLiteral("answer")).toString(), QStringLiteral("cancel"));
    EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(), 1);
}

TEST_F(AutoFillTest, ARequestWhoseWindowIsClosedStillGetsExactlyOneAnswer)
{
    makeVault();
    ASSERT_TRUE(startWindowManager());
    ASSERT_TRUE(startHost());
    send(listRequest(QStringLiteral("closed"), QStringLiteral("https://www.example.com")));
    const WindowId window = hostWindow(QStringLiteral("AutoFill"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(type(kPassword));
    const QImage locked = look(window);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitForChange(window, locked, 0.1)); // the picker, then the user gives up
    ASSERT_TRUE(waitUntilSettled(window));
    ASSERT_TRUE(key(QStringLiteral("alt+F4")));
    QJsonObject answer = nextAnswer();
    EXPECT_EQ(answer.value(QStringLiteral("id")).toString(), QStringLiteral("closed"));
    EXPECT_EQ(answer.value(QStringLiteral("answer")).toString(), QStringLiteral("cancel"));
    EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(), 1);

    // The host goes on with the next request; the vault was closed after the first one.
    send({{QStringLiteral("id"), QStringLiteral("next")},
          {QStringLiteral("type"), QStringLiteral("identityWithoutInterface")},
          {QStringLiteral("identity"),
           QJsonObject{{QStringLiteral("recordIdentifier"), QStringLiteral("ANY")}}}});
    answer = nextAnswer();
    EXPECT_EQ(answer.value(QStringLiteral("id")).toString(), QStringLiteral("next"));
    EXPECT_EQ(answer.value(QStringLiteral("code")).toInt(), 100);
    m_host->closeWriteChannel();
    ASSERT_TRUE(m_host->waitForFinished(kPatienceMs));
    EXPECT_EQ(m_host->exitCode(), 0);
    EXPECT_TRUE(m_host->readAllStandardOutput().trimmed().isEmpty()); // nothing more than the two answers
    EXPECT_EQ(m_answers.size(), 2);
}

} // namespace

} // namespace rr::e2e
