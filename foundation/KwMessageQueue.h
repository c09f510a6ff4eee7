#pragma once

#include <QThreadPool>
#include <QVariantMap>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

class QObject;
class QThread;

// Receives every message of a queue.
class IMessageHandler {
public:
    virtual ~IMessageHandler() = default;
    virtual void HandleMessage(int32_t msgId, const QVariantMap& params) = 0;
};

// Called by a queue's timers with the id that AddTimer answered.
class ITimerHandler {
public:
    virtual ~ITimerHandler() = default;
    virtual void onTimer(int timerId) = 0;
};

class IMessageQueue {
public:
    virtual ~IMessageQueue() = default;
    // Queues the message and returns at once.
    virtual void postMessage(int32_t msgId, const QVariantMap& params) = 0;
    // Returns after the handler has handled the message.
    virtual void sendMessage(int32_t msgId, const QVariantMap& params) = 0;
    // Runs fn where the queue runs its messages; with wait, returns after it ran.
    virtual void runInLoop(std::function<void()> fn, bool wait) = 0;
};

// A dedicated message thread with its own event loop. The handler, timer
// handlers and functions run only there, one at a time. Handlers are not
// owned and must outlive the queue. Destroy the queue from another thread than
// its own: destruction stops the loop and joins the thread, dropping what is
// still pending.
class KwMessageQueueRunloop : public IMessageQueue {
public:
    // A null handler is allowed: its messages are dropped.
    explicit KwMessageQueueRunloop(IMessageHandler* handler);
    ~KwMessageQueueRunloop() override;
    KwMessageQueueRunloop(const KwMessageQueueRunloop&) = delete;
    KwMessageQueueRunloop& operator=(const KwMessageQueueRunloop&) = delete;

    void postMessage(int32_t msgId, const QVariantMap& params) override;
    void sendMessage(int32_t msgId, const QVariantMap& params) override;
    void runInLoop(std::function<void()> fn, bool wait) override;

    // A repeating timer fires at once and then every interval; a one-shot timer
    // fires once, the interval after it was added. A null handler is never
    // called. The answer is the id for removeTimer.
    int AddTimer(double seconds, ITimerHandler* handler, bool repeat);
    // After this returns the timer no longer fires (unless it is firing now).
    void removeTimer(int timerId);

    // Blocks until the message thread is ready to take messages.
    void waitInitilize();

    QThread* messageThread() const;

private:
    class Thread;
    bool isTimerLive(int timerId) const;
    void handle(int32_t msgId, const QVariantMap& params);

    IMessageHandler* m_handler;
    std::unique_ptr<Thread> m_thread;
    QObject* m_worker = nullptr;  // lives in the message thread; guarded by m_initLock until published
    bool m_bInitilized = false;
    std::mutex m_initLock;
    std::condition_variable m_initCond;

    mutable std::mutex m_timerLock;
    std::set<int> m_liveTimers;
    int m_nextTimerId = 1;
};

// The same interface over a thread pool of its own (default size): messages
// may be handled at the same time and in any order, so the handler must be
// safe for that. Destruction drops messages not yet started and waits for the
// running ones.
class KwMessageQueue : public IMessageQueue {
public:
    // Nullptr without a handler.
    static std::unique_ptr<KwMessageQueue> create(IMessageHandler* handler);
    ~KwMessageQueue() override;
    KwMessageQueue(const KwMessageQueue&) = delete;
    KwMessageQueue& operator=(const KwMessageQueue&) = delete;

    void postMessage(int32_t msgId, const QVariantMap& params) override;
    // Waits until the message was handled. Called from inside a handler of
    // this queue it runs inline, so a full pool cannot deadlock on itself.
    void sendMessage(int32_t msgId, const QVariantMap& params) override;
    void runInLoop(std::function<void()> fn, bool wait) override;

private:
    explicit KwMessageQueue(IMessageHandler* handler);
    void post(std::function<void()> fn);
    void send(std::function<void()> fn);

    IMessageHandler* m_handler;
    QThreadPool m_pool;
};
