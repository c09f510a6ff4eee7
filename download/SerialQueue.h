#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread running its jobs one at a time, in the order posted.
class SerialQueue {
public:
    explicit SerialQueue(QString name);
    // Runs what is queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> job);
    // Waits until every job posted before the call has run; false on time-out.
    // From the queue's own thread it returns true at once.
    bool waitIdle(int timeoutMs = -1);
    bool isCurrentThread() const;
    QString name() const { return m_name; }

private:
    void run();
    QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};
