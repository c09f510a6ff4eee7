/*
 * Runs posted jobs one after another on a single thread, with one mutex guarding the job list and
 * the busy and stop flags. One condition wakes the worker, the other wakes those waiting for it to
 * go idle.
 */
#include "download/SerialQueue.h"

#include <chrono>

// The thread is the last member declared, so the mutex and conditions exist before run uses them.
SerialQueue::SerialQueue(QString name) : m_name(std::move(name)), m_thread([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();
        else m_thread.join();
    }
}

void SerialQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_all();
}

bool SerialQueue::waitIdle(int timeoutMs) {
    // A job waiting for its own queue would wait for itself forever.
    if (isCurrentThread()) return true;
    std::unique_lock lock(m_mutex);
    const auto idle = [this] { return m_jobs.empty() && !m_busy; };
    if (timeoutMs < 0) {
        m_idle.wait(lock, idle);
        return true;
    }
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

bool SerialQueue::isCurrentThread() const { return m_thread.get_id() == std::this_thread::get_id(); }

void SerialQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) break;  // stopping, nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        // Unlocked while the job runs, so the job can post further ones.
        lock.unlock();
        job();
        lock.lock();
        m_busy = false;
        if (m_jobs.empty()) m_idle.notify_all();
    }
    m_idle.notify_all();
}
