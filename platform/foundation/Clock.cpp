/*
 * Provides wall time and a millisecond count through one replaceable, process-wide clock, which is
 * a SystemClock until another is installed. The mutex guards the installed pointer, not the calls
 * made on the clock.
 */
#include "platform/foundation/Clock.h"

#include <QElapsedTimer>
#include <atomic>
#include <mutex>

namespace rr {

namespace {
std::mutex clockMutex;
std::shared_ptr<Clock>& installed()
{
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
} // namespace

Clock& Clock::current()
{
    std::lock_guard lock(clockMutex);
    return *installed();
}

void Clock::install(std::shared_ptr<Clock> clock)
{
    std::lock_guard lock(clockMutex);
    installed() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    // Starts at the first call, so only differences between two readings have a meaning.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}
QDateTime ManualClock::now() const
{
    return m_now;
}
qint64 ManualClock::monotonicMs() const
{
    return m_monotonic;
}

void ManualClock::advance(qint64 ms)
{
    m_now = m_now.addMSecs(ms);
    m_monotonic += ms;
}

void ManualClock::set(const QDateTime& time)
{
    // Monotonic time never runs back here: setting the clock 3000 ms ahead adds 3000, setting it
    // back adds 0.
    m_monotonic += m_now.msecsTo(time) > 0 ? m_now.msecsTo(time) : 0;
    m_now = time;
}

} // namespace rr
