#pragma once

// A fixed pool of threads running jobs in the order they were submitted.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nelvar {

class CThreadPool {
public:
    explicit CThreadPool(int threads);
    ~CThreadPool();  // runs the jobs still queued, then joins
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    void Submit(std::function<void()> job);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace nelvar
