#pragma once

#include <condition_variable>
#include <mutex>

namespace rr {

// A counting semaphore: signal() gives one back, wait() takes one.
class Semaphore {
  public:
    // Throws std::invalid_argument for a negative value.
    explicit Semaphore(int value = 0);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    // False when timeoutMs passed before one could be taken (negative: no limit).
    bool wait(int timeoutMs = -1);

  private:
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    int m_value;
};

} // namespace rr
