/*
 * Helpers that change process-wide state for a test or wait on its event loop. The two guard
 * classes alter the environment or the file size limit when constructed and put the old state back
 * when destroyed, so nested guards must end in reverse order.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <csignal>
#include <sys/resource.h>

namespace rr::test {

TemporaryHome::TemporaryHome()
    : m_previous(qgetenv("RURURERU_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("RURURERU_HOME"))
{
    qputenv("RURURERU_HOME", QFile::encodeName(m_dir.path()));
}

TemporaryHome::~TemporaryHome()
{
    // A variable that was set but empty is restored as empty, not removed.
    if (m_hadPrevious)
        qputenv("RURURERU_HOME", m_previous);
    else
        qunsetenv("RURURERU_HOME");
}

FileSizeLimit::FileSizeLimit(quint64 limitBytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previousSoftLimit = limit.rlim_cur;
    // Ignoring the signal makes a write past the limit fail with an error instead of ending the
    // process. Only the soft limit is lowered, so it can be raised again without privileges.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = limitBytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_previousSoftLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QString artifactDirectory()
{
    const QString dir = QStringLiteral(RR_ARTIFACT_DIR);
    QDir().mkpath(dir);
    return dir;
}

} // namespace rr::test
