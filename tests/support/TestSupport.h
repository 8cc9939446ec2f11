#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace rr::test {

// A private RURURERU_HOME for one test; the previous value comes back on destruction.
class TemporaryHome {
  public:
    TemporaryHome();
    ~TemporaryHome();
    QString path() const { return m_dir.path(); }

  private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// While it lives, every write of this process that would grow a regular file past limitBytes
// fails with EFBIG (the kernel's file-size limit, SIGXFSZ ignored): a disk that fills up after N
// bytes, for testing what a failed write leaves behind.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(quint64 limitBytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    quint64 m_previousSoftLimit;
    void (*m_previousHandler)(int);
};

// Runs the event loop until the condition holds or the timeout passes.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// The build folder, for files a person may look at afterwards (screenshots).
QString artifactDirectory();

} // namespace rr::test
