#include "platform/foundation/Log.h"

#include <QDateTime>
#include <cstdio>
#include <mutex>

namespace rr {

namespace {
std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}
LogSink& sink()
{
    static LogSink s;
    return s;
}
} // namespace

void setLogSink(LogSink newSink)
{
    std::lock_guard lock(sinkMutex());
    sink() = std::move(newSink);
}

void QVLog(const QString& line)
{
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray text =
        QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' + line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
}

void QVLog(const char* line)
{
    QVLog(QString::fromUtf8(line));
}

} // namespace rr
