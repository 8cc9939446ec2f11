#pragma once

#include <QDateTime>
#include <memory>

namespace rr {

// The time source of auto-lock, two-step codes and reminders; tests install a ManualClock.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds, for intervals.
    virtual qint64 monotonicMs() const = 0;

    static Clock& current();
    // Replaces the process-wide clock; nullptr restores the system clock.
    static void install(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
  public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
};

class ManualClock final : public Clock {
  public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    void advance(qint64 ms);
    void set(const QDateTime& time);

  private:
    QDateTime m_now;
    qint64 m_monotonic = 0;
};

} // namespace rr
