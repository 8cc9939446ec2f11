#pragma once

#include "platform/foundation/Clock.h"

#include <QDateTime>
#include <mutex>

namespace rr::test {

// The process-wide clock for one test, restored afterwards. Read by the lock's background wait
// too, so it is guarded.
class TestClock final : public Clock {
  public:
    TestClock() = default;
    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_start.addMSecs(m_elapsed);
    }
    qint64 monotonicMs() const override
    {
        std::lock_guard lock(m_mutex);
        return m_elapsed;
    }
    void advance(qint64 ms)
    {
        std::lock_guard lock(m_mutex);
        m_elapsed += ms;
    }

  private:
    mutable std::mutex m_mutex;
    const QDateTime m_start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    qint64 m_elapsed = 0;
};

} // namespace rr::test
