/*
 * Runs the AutoFill host as a child process beside the application's session and talks to it in
 * lines of JSON over its standard input and output. A test makes the vault first, starts the host,
 * sends a request, works the host's windows by keyboard and then reads the answer. The host shares
 * the session's home folder and bus, so it finds the vault the application left there.
 */
#include "tests/e2e/AutoFillSession.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace rr::e2e {

const QString AutoFillSession::kPassword = QStringLiteral("Correct Horse 42");

void AutoFillSession::TearDown()
{
    // Null when the test never started a host. The end of its input lets the host exit by itself;
    // it is killed only after 10 seconds.
    if (m_host) {
        m_host->closeWriteChannel();
        if (!m_host->waitForFinished(10000))
            m_host->kill();
    }
    UserSession::TearDown();
}

void AutoFillSession::makeVault()
{
    // A failed ASSERT leaves only this function, so the calling test still goes on.
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    ASSERT_TRUE(quit());
}

bool AutoFillSession::startHost()
{
    m_host = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RURURERU_HOME"), home());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress());
    m_host->setProcessEnvironment(environment);
    // Keeps error output out of the answer lines.
    m_host->setProcessChannelMode(QProcess::SeparateChannels);
    m_host->start(QStringLiteral(RR_AUTOFILL_HOST),
                  {QStringLiteral("--json-lines"), QStringLiteral(RR_FETCHLING)});
    return m_host->waitForStarted(kPatienceMs);
}

void AutoFillSession::send(const QJsonObject& request)
{
    // Compact JSON has no line breaks, so the newline ends exactly one request.
    m_host->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

QJsonObject AutoFillSession::nextAnswer(int timeoutMs)
{
    QByteArray line;
    waitUntil(
        [&] {
            // The result is ignored because a whole line may already be buffered; canReadLine
            // decides. A host that has exited ends the wait early.
            m_host->waitForReadyRead(50);
            if (!m_host->canReadLine())
                return m_host->state() != QProcess::Running;
            line = m_host->readLine();
            return true;
        },
        timeoutMs);
    // A wait without an answer adds an empty entry too, so the list's size counts calls.
    m_answers.append(line.trimmed());
    return QJsonDocument::fromJson(line).object();
}

WindowId AutoFillSession::hostWindow(const QString& title, bool notTitled)
{
    WindowId found = 0;
    waitUntil([&] {
        for (WindowId window : m_display.windowsOf(m_host->processId())) {
            const auto frame = m_display.geometry(window);
            const bool titled = m_display.title(window) == title;
            // With notTitled true, a window titled "AutoFill" gives true != true and is passed
            // over, while a question with another title matches.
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

QJsonObject AutoFillSession::listRequest(const QString& id, const QString& url)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("credentialList")},
            {QStringLiteral("services"), QJsonArray{url}}};
}

} // namespace rr::e2e
