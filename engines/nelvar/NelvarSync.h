#pragma once

// Events of the kernel.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nelvar {

// A one-way event: Set wakes every waiter, now and later.
class CEvent {
public:
    void Set() {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_cv.notify_all();
    }
    // True when the event was set within `ms`.
    bool Wait(long ms) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_set; });
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_set; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set = false;
};

}  // namespace nelvar
