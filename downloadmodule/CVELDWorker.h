#pragma once

// The library's one worker thread: runs posted work in order and calls the
// tick every 1000 ms between them.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CVELDWorker {
public:
    static constexpr std::chrono::milliseconds kTick{1000};

    explicit CVELDWorker(std::function<void()> tick);
    ~CVELDWorker();  // runs what is queued, then joins
    CVELDWorker(const CVELDWorker&) = delete;
    CVELDWorker& operator=(const CVELDWorker&) = delete;

    void Post(std::function<void()> work);
    // True on the worker's own thread, where waiting for posted work would
    // wait for itself.
    bool IsWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void loop();

    std::function<void()> m_tick;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};
