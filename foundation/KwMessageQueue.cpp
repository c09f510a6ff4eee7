/*
 * Delivers messages to a handler in two ways: on one dedicated thread with an event loop, which
 * also drives timers, or on a private thread pool. The run-loop queue turns messages, functions
 * and timer set-ups into calls queued to a worker object; the message thread creates that object,
 * so callers go through waitInitilize() before using it. Ids of live timers sit in a locked set
 * that any thread may change, while the QTimer objects stay with the message thread. The pool
 * queue notes in a thread-local which queue a thread is working for, so that it recognises a
 * nested synchronous call.
 */
#include "foundation/KwMessageQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

// The message thread: publishes a worker object living in it, then runs its
// event loop until the queue is destroyed.
class KwMessageQueueRunloop::Thread : public QThread {
public:
    explicit Thread(KwMessageQueueRunloop* queue) : m_queue(queue) {}

    // Touched only on the message thread.
    std::map<int, QTimer*> timers;

protected:
    void run() override {
        // Has to be created inside run(): a QObject belongs to the thread that creates it, and
        // calls queued to it are executed by that thread's loop.
        auto* worker = new QObject;
        {
            std::lock_guard<std::mutex> lock(m_queue->m_initLock);
            m_queue->m_worker = worker;
            m_queue->m_bInitilized = true;
        }
        m_queue->m_initCond.notify_all();
        exec();
        // Pending calls die with the worker; its timers are its children.
        timers.clear();
        // Deleted on this thread, since a QTimer has to be stopped by the thread it belongs to.
        delete worker;
    }

private:
    KwMessageQueueRunloop* m_queue;
};

KwMessageQueueRunloop::KwMessageQueueRunloop(IMessageHandler* handler)
    : m_handler(handler), m_thread(std::make_unique<Thread>(this)) {
    m_thread->setObjectName(QStringLiteral("KwMessageQueueRunloop"));
    // Started in the body and not in the initialiser list, because run() uses the lock, the
    // condition and the worker pointer, which are declared after m_thread and constructed later.
    m_thread->start();
}

KwMessageQueueRunloop::~KwMessageQueueRunloop() {
    waitInitilize();
    // exit() before exec() has begun is remembered by QThread, so this cannot hang.
    m_thread->quit();
    // Queued calls capture this, so the members may go only once the thread has ended.
    m_thread->wait();
}

QThread* KwMessageQueueRunloop::messageThread() const { return m_thread.get(); }

void KwMessageQueueRunloop::waitInitilize() {
    std::unique_lock<std::mutex> lock(m_initLock);
    // The flag stays set, so late callers pass straight through, and a spurious wake-up goes back
    // to waiting.
    m_initCond.wait(lock, [this] { return m_bInitilized; });
}

void KwMessageQueueRunloop::handle(int32_t msgId, const QVariantMap& params) {
    if (m_handler) m_handler->HandleMessage(msgId, params);
}

void KwMessageQueueRunloop::postMessage(int32_t msgId, const QVariantMap& params) {
    waitInitilize();
    // Captures a copy of params, as the caller may have gone on before the call runs.
    QMetaObject::invokeMethod(m_worker, [this, msgId, params] { handle(msgId, params); }, Qt::QueuedConnection);
}

void KwMessageQueueRunloop::sendMessage(int32_t msgId, const QVariantMap& params) {
    // A reference to params is enough here because the call waits for the handler.
    runInLoop([this, msgId, &params] { handle(msgId, params); }, true);
}

void KwMessageQueueRunloop::runInLoop(std::function<void()> fn, bool wait) {
    waitInitilize();
    if (!fn) return;
    if (!wait) {
        QMetaObject::invokeMethod(m_worker, std::move(fn), Qt::QueuedConnection);
    } else if (QThread::currentThread() == m_thread.get()) {
        fn();  // waiting for ourselves would never end
    } else {
        QMetaObject::invokeMethod(m_worker, std::move(fn), Qt::BlockingQueuedConnection);
    }
}

bool KwMessageQueueRunloop::isTimerLive(int timerId) const {
    std::lock_guard<std::mutex> lock(m_timerLock);
    return m_liveTimers.count(timerId) != 0;
}

// The id is marked live before the set-up is queued, so the caller can remove the timer at once;
// the set-up then finds the id gone and creates nothing.
int KwMessageQueueRunloop::AddTimer(double seconds, ITimerHandler* handler, bool repeat) {
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(m_timerLock);
        id = m_nextTimerId++;
        m_liveTimers.insert(id);
    }
    waitInitilize();
    // Rounds to whole milliseconds: 1.5 gives 1500, while -2, NaN and infinity give 0.
    const int ms = std::isfinite(seconds) ? static_cast<int>(std::clamp(std::lround(seconds * 1000.0), 0L, 0x7fffffffL)) : 0;
    QMetaObject::invokeMethod(
        m_worker,
        [this, id, ms, handler, repeat] {
            if (!isTimerLive(id)) return;  // removed before it was set up
            auto* timer = new QTimer(m_worker);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(ms);
            timer->setSingleShot(!repeat);
            // Stored before the handler can run, so that removeTimer() called from within
            // onTimer() finds the timer.
            m_thread->timers[id] = timer;
            QObject::connect(timer, &QTimer::timeout, timer, [this, id, handler, repeat] {
                // Another thread may have removed the id while the call that stops the timer is
                // still queued.
                if (!isTimerLive(id)) return;
                // The id of a one-shot timer is retired before its handler runs. The captures used
                // below stay valid, since the timer is deleted only after control returns to the
                // loop.
                if (!repeat) removeTimer(id);
                if (handler) handler->onTimer(id);
            });
            timer->start();
            if (repeat && handler) handler->onTimer(id);  // a repeating timer fires at once
        },
        Qt::QueuedConnection);
    return id;
}

// Erasing the id silences the timer from any thread at once; the QTimer itself is then dropped on
// the message thread. Removing an unknown id, or the same one twice, does nothing.
void KwMessageQueueRunloop::removeTimer(int timerId) {
    {
        std::lock_guard<std::mutex> lock(m_timerLock);
        if (m_liveTimers.erase(timerId) == 0) return;
    }
    waitInitilize();
    auto drop = [this, timerId] {
        auto it = m_thread->timers.find(timerId);
        if (it == m_thread->timers.end()) return;
        it->second->stop();
        it->second->deleteLater();  // may be inside its own timeout
        m_thread->timers.erase(it);
    };
    if (QThread::currentThread() == m_thread.get()) drop();
    else QMetaObject::invokeMethod(m_worker, drop, Qt::QueuedConnection);
}

namespace {
// The queue whose handler runs on this pool thread, if any.
thread_local const KwMessageQueue* tl_runningQueue = nullptr;
}  // namespace

std::unique_ptr<KwMessageQueue> KwMessageQueue::create(IMessageHandler* handler) {
    // Refused here because the message lambdas call the handler without a null check.
    if (!handler) return nullptr;
    return std::unique_ptr<KwMessageQueue>(new KwMessageQueue(handler));
}

KwMessageQueue::KwMessageQueue(IMessageHandler* handler) : m_handler(handler) {}

KwMessageQueue::~KwMessageQueue() {
    m_pool.clear();
    // Running tasks still use this queue and its handler, so they must finish before the members
    // are destroyed.
    m_pool.waitForDone();
}

void KwMessageQueue::post(std::function<void()> fn) {
    m_pool.start(QRunnable::create([this, fn = std::move(fn)] {
        const KwMessageQueue* previous = tl_runningQueue;
        tl_runningQueue = this;
        fn();
        tl_runningQueue = previous;
    }));
}

void KwMessageQueue::send(std::function<void()> fn) {
    // Compares with this very queue: a handler of one queue that sends to another still waits for
    // the other's pool.
    if (tl_runningQueue == this) {
        fn();
        return;
    }
    // Shared with the task, so the semaphore outlives release() even when the waiter wakes and
    // returns first.
    auto done = std::make_shared<QSemaphore>(0);
    post([fn = std::move(fn), done] {
        fn();
        done->release();
    });
    done->acquire();
}

void KwMessageQueue::postMessage(int32_t msgId, const QVariantMap& params) {
    post([this, msgId, params] { m_handler->HandleMessage(msgId, params); });
}

void KwMessageQueue::sendMessage(int32_t msgId, const QVariantMap& params) {
    send([this, msgId, params] { m_handler->HandleMessage(msgId, params); });
}

void KwMessageQueue::runInLoop(std::function<void()> fn, bool wait) {
    if (!fn) return;
    if (wait) send(std::move(fn));
    else post(std::move(fn));
}
