/*
 * Runs posted closures on one thread in the order they came, with a periodic tick between them.
 * Posters and the loop share the queue and the stop flag under one mutex, which the loop lets go
 * of around each closure and tick so that these may post more work.
 */
#include "downloadmodule/CVELDWorker.h"

#include <algorithm>

CVELDWorker::CVELDWorker(std::function<void()> tick) : m_tick(std::move(tick)), m_thread([this] { loop(); }) {}

CVELDWorker::~CVELDWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void CVELDWorker::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_cv.notify_one();
}

void CVELDWorker::loop() {
    auto nextTick = std::chrono::steady_clock::now() + kTick;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait_until(lock, nextTick, [this] { return m_stopping || !m_queue.empty(); });
        const auto now = std::chrono::steady_clock::now();
        // A busy queue does not hold the tick off.
        if (now >= nextTick && !m_stopping) {
            // A tick that runs 2500 ms late leaves one more due at once, not one for each period
            // missed.
            nextTick = std::max(nextTick + kTick, now);
            lock.unlock();
            m_tick();
            lock.lock();
        }
        if (!m_queue.empty()) {
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            work();
            lock.lock();
        } else if (m_stopping) {
            return;
        }
    }
}
