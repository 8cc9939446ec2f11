#include "tests/e2e/UserSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace rr::e2e {

namespace {

const QString kPassword = QStringLiteral("Correct Horse 42");

// The AutoFill host of this build with the Fetchling plug-in, driven as a browser bridge would:
// one JSON request a line, one answer a line. Its windows are what the user works with.
class AutoFillTest : public UserSession {
  protected:
    void TearDown() override
    {
        if (m_host) {
            m_host->closeWriteChannel();
            if (!m_host->waitForFinished(10000))
                m_host->kill();
        }
        UserSession::TearDown();
    }

    // First-run setup in the real application (its sample entry is "My Website" at
    // https://www.example.com), which then quits: the vault file is the application's.
    void makeVault()
    {
        ASSERT_TRUE(start());
        ASSERT_TRUE(createVault(kPassword));
        ASSERT_TRUE(quit());
    }

    bool startHost()
    {
        m_host = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("RURURERU_HOME"), home());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress());
        m_host->setProcessEnvironment(environment);
        m_host->setProcessChannelMode(QProcess::SeparateChannels);
        m_host->start(QStringLiteral(RR_AUTOFILL_HOST),
                      {QStringLiteral("--json-lines"), QStringLiteral(RR_FETCHLING)});
        return m_host->waitForStarted(kPatienceMs);
    }

    void send(const QJsonObject& request)
    {
        m_host->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    }

    // The next answer line, or an empty object when none came.
    QJsonObject nextAnswer(int timeoutMs = kPatienceMs)
    {
        QByteArray line;
        waitUntil(
            [&] {
                m_host->waitForReadyRead(50);
                if (!m_host->canReadLine())
                    return m_host->state() != QProcess::Running;
                line = m_host->readLine();
                return true;
            },
            timeoutMs);
        m_answers.append(line.trimmed());
        return QJsonDocument::fromJson(line).object();
    }

    // The host's window of that title (any other title when notTitled), focused.
    WindowId hostWindow(const QString& title, bool notTitled = false)
    {
        WindowId found = 0;
        waitUntil([&] {
            for (WindowId window : m_display.windowsOf(m_host->processId())) {
                const auto frame = m_display.geometry(window);
                const bool titled = m_display.title(window) == title;
                if (frame && frame->width > 50 && frame->height > 50 && titled != notTitled) {
                    found = window;
                    return true;
                }
            }
            return false;
        });
        if (found) {
            m_display.focus(found);
            waitUntilSettled(found);
        }
        return found;
    }

    static QJsonObject listRequest(const QString& id, const QString& url)
    {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("type"), QStringLiteral("credentialList")},
                {QStringLiteral("services"), QJsonArray{url}}};
    }

    std::unique_ptr<QProcess> m_host;
    QList<QByteArray> m_answers;
};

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
