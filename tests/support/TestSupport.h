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

// Runs the event loop until the condition holds or the timeout passes.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// The build folder, for files a person may look at afterwards (screenshots).
QString artifactDirectory();

} // namespace rr::test
