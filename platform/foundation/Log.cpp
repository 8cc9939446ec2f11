/*
 * Writes each diagnostic line, once escaped, either to an installed sink or, with a time stamp, to
 * standard error. One mutex guards both the sink and the output, so lines from several threads do
 * not mix.
 */
#include "platform/foundation/Log.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace rr {

namespace {
// Function-local statics are built on first use, so logging works even from another file's static
// initializer.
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
    // Waits for a line being delivered; once this returns, the old sink is not called again.
    std::lock_guard lock(sinkMutex());
    sink() = std::move(newSink);
}

QString escapedForLog(const QString& line)
{
    auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    };
    // Ordinary lines return here as a shared copy, with no new string built.
    if (std::none_of(line.cbegin(), line.cend(), [&](QChar c) { return needsEscape(c.unicode()); }))
        return line;
    QString escaped;
    escaped.reserve(line.size() + 16);
    for (const QChar c : line) {
        const char16_t code = c.unicode();
        if (!needsEscape(code))
            escaped.append(c);
        else if (code == u'\n')
            escaped.append(QLatin1String("\\n"));
        else if (code == u'\r')
            escaped.append(QLatin1String("\\r"));
        else if (code == u'\t')
            escaped.append(QLatin1String("\\t"));
        else if (code <= 0xff)
            escaped.append(QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0')));
        else
            escaped.append(QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0')));
    }
    return escaped;
}

void QVLog(const QString& rawLine)
{
    const QString line = escapedForLog(rawLine);
    // The lock stays held while the sink runs, so a sink must not call QVLog or setLogSink: the
    // mutex is not recursive.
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
