#pragma once

// Locks and events of the kernel.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nelvar {

// A manual-reset event: Set wakes every waiter until Reset.
class CEvent {
public:
    void Set() {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_cv.notify_all();
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_set = false;
    }
    bool IsSet() const {
        std::lock_guard lock(m_mutex);
        return m_set;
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

using CLock = std::mutex;
using CAutoLock = std::lock_guard<std::mutex>;

}  // namespace nelvar
