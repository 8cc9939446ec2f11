#pragma once

#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace rr::test {

// A sync engine whose hand-over the test holds, so that an end of the session stays under way.
class HeldEngine : public QVSessionEngine {
  public:
    void startRecording() override {}
    bool handOver(HandOver, std::stop_token cancel, Error*) override
    {
        std::unique_lock lock(m_mutex);
        m_inHandOver = true;
        m_changed.notify_all();
        m_changed.wait(lock, cancel, [&] { return !m_holding; });
        m_inHandOver = false;
        sawCancel = cancel.stop_requested();
        return true;
    }
    void stopRecording(bool releaseDatabase) override { released = released || releaseDatabase; }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_changed.notify_all();
    }
    bool waitForHandOver()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_inHandOver; });
    }

    std::atomic_bool sawCancel = false, released = false;

  private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_holding = true;
    bool m_inHandOver = false;
};

// A running sync session whose end stays under way until the engine is released.
inline std::shared_ptr<HeldEngine> startHeldSessionEnd()
{
    auto engine = std::make_shared<HeldEngine>();
    QVSession& session = QVSession::sharedSession();
    session.setEngine(engine);
    session.startSession();
    session.endSession();
    EXPECT_TRUE(engine->waitForHandOver());
    return engine;
}

} // namespace rr::test
