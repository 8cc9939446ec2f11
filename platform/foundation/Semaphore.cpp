/*
 * Guards a counter with a mutex and lets waiters sleep on a condition variable until the counter
 * is above zero.
 */
#include "platform/foundation/Semaphore.h"

#include <chrono>
#include <stdexcept>

namespace rr {

Semaphore::Semaphore(int value) : m_value(value)
{
    if (value < 0)
        throw std::invalid_argument("a semaphore cannot start below zero");
}

void Semaphore::signal()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_value;
    }
    m_signalled.notify_one();
}

bool Semaphore::wait(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // Checked again after each wake-up, since another thread may have taken the unit first.
    auto available = [this] { return m_value > 0; };
    if (timeoutMs < 0)
        m_signalled.wait(lock, available);
    else if (!m_signalled.wait_for(lock, std::chrono::milliseconds(timeoutMs), available))
        return false;
    --m_value;
    return true;
}

} // namespace rr
