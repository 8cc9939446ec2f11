#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <mutex>

namespace rr {

// Receives every new piece of log text while it is the logger's rolling-log delegate; called
// on the thread that wrote the line.
class QVRollingLogDelegate {
  public:
    virtual ~QVRollingLogDelegate();
    virtual void appendTextToRollingLog(const QString& text) = 0;
};

// The sync log that the sync debug-log window shows: one line per addTextToLog() call, each
// with its time, at most kMaximumLines kept. Error logs are copies of the log saved to files
// when a sync failed. Never write a secret, a field value or a token into it.
class QVLogger : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaximumLines = 5000;

    static QVLogger& sharedLogger();

    void addTextToLog(const QString& text);
    void clearLog();
    void setLogging(bool on);
    bool isLogging() const;
    QString getLogContents() const;
    QStringList lines() const;

    // The delegate must clear itself (nullptr) before it goes away; a delegate that is
    // destroyed while installed is forgotten by its own destructor.
    void setRollingLogDelegate(QVRollingLogDelegate* delegate);
    QVRollingLogDelegate* rollingLogDelegate() const;
    void forgetRollingLogDelegate(QVRollingLogDelegate* delegate);

    // Saves the current log as a new error-log file; answers its name, or nothing on failure.
    QString saveErrorLog();
    bool doErrorLogsExist() const;
    QStringList errorLogFileNames() const; // newest first
    QString localizedDateDisplayForErrorLogFilename(const QString& fileName) const;
    QString fileContentsOfErrorLogFile(const QString& fileName) const;
    bool deleteErrorLogWithFilename(const QString& fileName);
    void deleteAllErrorLogs();

    static QString errorLogDirectory();

  signals:
    // Emitted on the writing thread with the formatted line.
    void lineAdded(const QString& line);
    void logCleared();

  private:
    QVLogger() = default;
    static bool isErrorLogFileName(const QString& fileName);
    static QDateTime dateOfErrorLogFileName(const QString& fileName);

    mutable std::recursive_mutex m_mutex;
    std::deque<QString> m_lines;
    bool m_logging = true;
    QVRollingLogDelegate* m_rollingLogDelegate = nullptr;
    QDateTime m_lastErrorLogDate;
};

} // namespace rr
