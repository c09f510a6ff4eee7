/*
 * Runs submitted jobs on a fixed set of threads that all loop on one queue guarded by m_mutex.
 */
#include "engines/nelvar/NelvarThreadPool.h"

namespace nelvar {

CThreadPool::CThreadPool(int threads) {
    for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { loop(); });
}

CThreadPool::~CThreadPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void CThreadPool::Submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
}

void CThreadPool::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Testing the queue rather than m_stopping lets the threads drain it before they exit.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs unlocked, so jobs overlap and may call Submit themselves; an exception escaping one
        // ends the program.
        job();
    }
}

}  // namespace nelvar
