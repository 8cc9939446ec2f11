/*
 * Two timers that hold one callback each: one leaves the countdown to QTimer, the other counts
 * down only in advance(). Starting again replaces callback and delay together.
 */
#include "platform/foundation/SingleShotTimer.h"

namespace rr {

QtSingleShotTimer::QtSingleShotTimer()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (m_onTimeout)
            m_onTimeout();
    });
}

void QtSingleShotTimer::start(int ms, std::function<void()> onTimeout)
{
    m_onTimeout = std::move(onTimeout);
    m_timer.start(ms);
}

void QtSingleShotTimer::stop()
{
    m_timer.stop();
}

bool QtSingleShotTimer::isActive() const
{
    return m_timer.isActive();
}

void ManualSingleShotTimer::start(int ms, std::function<void()> onTimeout)
{
    m_onTimeout = std::move(onTimeout);
    // Below 0 means stopped, so a negative delay counts as 0; that timer stays active and fires
    // even on advance(0).
    m_remainingMs = qMax(0, ms);
}

void ManualSingleShotTimer::stop()
{
    m_remainingMs = -1;
}

void ManualSingleShotTimer::advance(qint64 ms)
{
    if (!isActive())
        return;
    // With 100 ms left, advance(250) fires once and drops the other 150.
    m_remainingMs -= ms;
    if (m_remainingMs > 0)
        return;
    m_remainingMs = -1;
    // Moved out first: the callback may start the timer again.
    std::function<void()> onTimeout = std::move(m_onTimeout);
    if (onTimeout)
        onTimeout();
}

} // namespace rr
