/*
 * Keeps the most recent sync log lines in memory and turns them into error-log files on request. A
 * new line is escaped, stamped and stored, handed to the delegate while the mutex is still held,
 * and signalled once it is released. Saved files are recognised by name alone: the time in the
 * name orders the list, gives the display date and decides whether a file may be read or deleted.
 */
#include "frameworks/CoreRurureru/QVLogger.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace rr {

namespace {
// The pattern in dateOfErrorLogFileName() spells out this prefix, suffix and digit layout again.
// Change both together, or newly saved files will not be listed, read or deleted.
const QString kErrorLogPrefix = QStringLiteral("SyncErrorLog-");
const QString kErrorLogSuffix = QStringLiteral(".log");
const QString kErrorLogDateFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");
} // namespace

QVRollingLogDelegate::~QVRollingLogDelegate()
{
    QVLogger::sharedLogger().forgetRollingLogDelegate(this);
}

QVLogger& QVLogger::sharedLogger()
{
    static QVLogger* logger = new QVLogger; // lives until exit; lines may arrive from any thread
    return *logger;
}

void QVLogger::addTextToLog(const QString& text)
{
    QString line;
    QVRollingLogDelegate* delegate = nullptr;
    {
        // The mutex is recursive, so a delegate may call back into the logger on this thread
        // without deadlocking.
        std::lock_guard lock(m_mutex);
        if (!m_logging)
            return;
        // One entry, one line: the log is read back and saved line by line.
        line = Clock::current().now().toLocalTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
               escapedForLog(text);
        m_lines.push_back(line);
        // Drops from the front, so the 5001st line pushes out the oldest one.
        while (m_lines.size() > static_cast<std::size_t>(kMaximumLines))
            m_lines.pop_front();
        delegate = m_rollingLogDelegate;
        // The delegate is called under the lock, so it cannot be removed and destroyed mid-call.
        if (delegate)
            delegate->appendTextToRollingLog(line + QLatin1Char('\n'));
    }
    // Emitted after unlocking, so a slot that runs directly does not hold up other writers. Two
    // threads may therefore signal their lines in another order than they were stored.
    emit lineAdded(line);
}

void QVLogger::clearLog()
{
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }
    emit logCleared();
}

// While logging is off, new text reaches neither the buffer, the delegate nor the signal; lines
// already kept stay.
void QVLogger::setLogging(bool on)
{
    std::lock_guard lock(m_mutex);
    m_logging = on;
}

bool QVLogger::isLogging() const
{
    std::lock_guard lock(m_mutex);
    return m_logging;
}

// Answers a copy taken under the lock, so the caller can walk it while other threads go on
// writing.
QStringList QVLogger::lines() const
{
    std::lock_guard lock(m_mutex);
    return QStringList(m_lines.begin(), m_lines.end());
}

// Ends every line, the last one too: lines "a" and "b" give "a\nb\n", while an empty log gives an
// empty string.
QString QVLogger::getLogContents() const
{
    const QStringList all = lines();
    return all.isEmpty() ? QString() : all.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void QVLogger::setRollingLogDelegate(QVRollingLogDelegate* delegate)
{
    std::lock_guard lock(m_mutex);
    m_rollingLogDelegate = delegate;
}

// Clears the pointer only if it still names this delegate, so destroying an old delegate leaves
// its successor installed.
void QVLogger::forgetRollingLogDelegate(QVRollingLogDelegate* delegate)
{
    std::lock_guard lock(m_mutex);
    if (m_rollingLogDelegate == delegate)
        m_rollingLogDelegate = nullptr;
}

QVRollingLogDelegate* QVLogger::rollingLogDelegate() const
{
    std::lock_guard lock(m_mutex);
    return m_rollingLogDelegate;
}

QString QVLogger::errorLogDirectory()
{
    return Paths::applicationSupport() + QStringLiteral("/SyncErrorLogs");
}

QString QVLogger::saveErrorLog()
{
    const QString directory = errorLogDirectory();
    if (!Paths::ensureDirectory(directory)) {
        QVLog(QStringLiteral("Unable to create the sync error log folder"));
        return {};
    }
    // UTC keeps the names in time order when local time jumps, and dateOfErrorLogFileName() reads
    // them back as UTC.
    QDateTime date = Clock::current().now().toUTC();
    {
        // Two saves within one millisecond still get two files.
        std::lock_guard lock(m_mutex);
        // Also covers a clock set back: if the last stamp ended in 500 ms and the clock now shows
        // that time or an earlier one, this file gets 501.
        if (m_lastErrorLogDate.isValid() && date <= m_lastErrorLogDate)
            date = m_lastErrorLogDate.addMSecs(1);
        m_lastErrorLogDate = date;
    }
    const QString name = kErrorLogPrefix + date.toString(kErrorLogDateFormat) + kErrorLogSuffix;
    Error error;
    if (!AtomicFile::write(directory + QLatin1Char('/') + name, getLogContents().toUtf8(), &error)) {
        QVLog(QStringLiteral("Unable to save a sync error log: %1").arg(error.localizedFailureReason()));
        return {};
    }
    return name;
}

bool QVLogger::doErrorLogsExist() const
{
    return !errorLogFileNames().isEmpty();
}

QStringList QVLogger::errorLogFileNames() const
{
    QStringList names;
    // The stamp has fixed-width digits from year to millisecond, so reversed name order is newest
    // first.
    const QStringList entries = QDir(errorLogDirectory()).entryList(QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString& entry : entries) {
        if (isErrorLogFileName(entry))
            names.append(entry);
    }
    return names;
}

QString QVLogger::localizedDateDisplayForErrorLogFilename(const QString& fileName) const
{
    const QDateTime date = dateOfErrorLogFileName(fileName);
    if (!date.isValid())
        return fileName;
    return QLocale().toString(date.toLocalTime(), QLocale::LongFormat);
}

// A refused name, a file that will not open and an empty log all give an empty string.
QString QVLogger::fileContentsOfErrorLogFile(const QString& fileName) const
{
    if (!isErrorLogFileName(fileName))
        return {};
    QFile file(errorLogDirectory() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool QVLogger::deleteErrorLogWithFilename(const QString& fileName)
{
    // Only names of our own form: a name from the interface never reaches another file.
    if (!isErrorLogFileName(fileName))
        return false;
    return QFile::remove(errorLogDirectory() + QLatin1Char('/') + fileName);
}

void QVLogger::deleteAllErrorLogs()
{
    for (const QString& name : errorLogFileNames())
        deleteErrorLogWithFilename(name);
}

bool QVLogger::isErrorLogFileName(const QString& fileName)
{
    return dateOfErrorLogFileName(fileName).isValid();
}

QDateTime QVLogger::dateOfErrorLogFileName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^SyncErrorLog-(\\d{8}-\\d{6}-\\d{3})\\.log$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return {};
    // The pattern checks only the digits; this checks the calendar. A name with month 13 matches
    // but gives an invalid date, so it is not taken for an error log.
    QDateTime date = QDateTime::fromString(match.captured(1), kErrorLogDateFormat);
    // The text was parsed as local time; this keeps the same clock digits and declares them UTC.
    date.setTimeZone(QTimeZone::utc());
    return date;
}

} // namespace rr
