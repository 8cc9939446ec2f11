// Each deliverable starts, answers, and stops cleanly.
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {
QProcessEnvironment environmentFor(const rr::test::TemporaryHome& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RURURERU_HOME"), home.path());
    if (env.value(QStringLiteral("RR_TEST_DISPLAY")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void expectStartsAndStops(const QString& program, const QByteArray& startedLine)
{
    rr::test::TemporaryHome home;
    QProcess process;
    process.setProcessEnvironment(environmentFor(home));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(10000)) << program.toStdString();
    QByteArray stderrText;
    const bool started = rr::test::waitUntil(
        [&] {
            stderrText += process.readAllStandardError();
            return stderrText.contains(startedLine);
        },
        20000);
    ASSERT_TRUE(started) << stderrText.toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}
} // namespace

TEST(Programs, RurureruStartsAndStopsOnTerm)
{
    expectStartsAndStops(QStringLiteral(RR_RURURERU), "Rurureru started");
}

TEST(Programs, HelperAgentRunsHeadlessUntilTold)
{
    expectStartsAndStops(QStringLiteral(RR_HELPER_AGENT), "SKEINHelperAgent started");
}

TEST(Programs, AutoFillHostLoadsFetchlingAndPrintsItsAnswer)
{
    rr::test::TemporaryHome home;
    QProcess host;
    host.setProcessEnvironment(environmentFor(home));
    host.start(QStringLiteral(RR_AUTOFILL_HOST),
               {QStringLiteral(RR_FETCHLING), QStringLiteral("https://example.org")});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    EXPECT_TRUE(host.readAllStandardOutput().startsWith("cancel "));
}

TEST(Programs, AutoFillHostRejectsSomethingThatIsNotAPlugin)
{
    QProcess host;
    host.start(QStringLiteral(RR_AUTOFILL_HOST), {QStringLiteral("/etc/hostname")});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(host.readAllStandardError().contains("cannot load"));
}
