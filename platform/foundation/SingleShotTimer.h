#pragma once

#include <QTimer>
#include <functional>

namespace rr {

// A timer that fires once after a delay. Code whose timing tests must drive takes one of these;
// the application hands over a QtSingleShotTimer, tests a ManualSingleShotTimer.
class SingleShotTimer {
  public:
    virtual ~SingleShotTimer() = default;
    // Replaces any pending start; onTimeout runs on the thread that owns the timer.
    virtual void start(int ms, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class QtSingleShotTimer final : public SingleShotTimer {
  public:
    QtSingleShotTimer();
    void start(int ms, std::function<void()> onTimeout) override;
    void stop() override;
    bool isActive() const override;

  private:
    QTimer m_timer;
    std::function<void()> m_onTimeout;
};

// Fires only when a test advances it past the delay.
class ManualSingleShotTimer final : public SingleShotTimer {
  public:
    void start(int ms, std::function<void()> onTimeout) override;
    void stop() override;
    bool isActive() const override { return m_remainingMs >= 0; }
    void advance(qint64 ms);

  private:
    qint64 m_remainingMs = -1;
    std::function<void()> m_onTimeout;
};

} // namespace rr
