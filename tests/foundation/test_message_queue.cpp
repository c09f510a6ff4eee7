/*
 * Checks two message queues: KwMessageQueueRunloop, which runs handlers, closures and timers on
 * one thread of its own, and KwMessageQueue, which hands its messages to pool threads. The
 * handlers here note what arrived and on which thread, under a lock or in atomics, because they
 * are called away from the test thread. Posted work is waited for with waitFor, while a send is
 * checked as soon as it returns. Message handlers are declared before the queue that points to
 * them, so the queue is destroyed first.
 */
#include "foundation/KwMessageQueue.h"

#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

struct Received {
    int32_t id;
    QVariantMap params;
    QThread* thread;
};

class RecordingHandler : public IMessageHandler {
public:
    void HandleMessage(int32_t msgId, const QVariantMap& params) override {
        // Runs before the message is recorded and outside the lock. The hook may send another
        // message that enters this method again on the same thread, which would deadlock if the
        // mutex were held. The inner message is therefore recorded ahead of the outer one.
        if (onMessage) onMessage(msgId);
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back({msgId, params, QThread::currentThread()});
    }
    // Returns a copy, so a test can look through it while further messages arrive.
    std::vector<Received> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    size_t count() { return snapshot().size(); }

    // Read without the lock, so set it while no message is on its way.
    std::function<void(int32_t)> onMessage;
    std::mutex mutex;
    std::vector<Received> received;
};

class CountingTimerHandler : public ITimerHandler {
public:
    void onTimer(int timerId) override {
        lastId = timerId;
        thread = QThread::currentThread();
        // Stored before the count, so whoever sees the first firing sees its time.
        qint64 unset = -1;
        // Stores the time while firstAt still holds -1, so later firings leave it alone. A test
        // has to start the clock before it adds the timer.
        firstAt.compare_exchange_strong(unset, clock.elapsed());
        fires.fetch_add(1);
        // Called after the count, so the hook already sees its own firing: fires is 2 during the
        // second call.
        if (onFire) onFire(timerId);
    }
    std::atomic<int> fires{0};
    std::atomic<int> lastId{0};
    std::atomic<qint64> firstAt{-1};
    std::atomic<QThread*> thread{nullptr};
    QElapsedTimer clock;
    std::function<void(int)> onFire;
};

// Waits the full time, since the condition does not become true.
void pause(int ms) {
    waitFor([] { return false; }, ms);
}

}  // namespace

TEST(KwMessageQueueRunloop, PostRightAfterCreationArrives) {
    RecordingHandler handler;
    KwMessageQueueRunloop queue(&handler);
    // The message thread may still be starting at this point, so the message has to be kept until
    // its loop runs.
    queue.postMessage(7, {{"k", "v"}});
    ASSERT_TRUE(waitFor([&] { return handler.count() == 1; }));
    EXPECT_EQ(handler.snapshot().front().id, 7);
}

TEST(KwMessageQueueRunloop, PostsReachTheHandlerOnceOnTheMessageThread) {
    RecordingHandler handler;
    KwMessageQueueRunloop queue(&handler);
    for (int32_t id : {1, 2, 3}) queue.postMessage(id, {{"n", id * 10}});
    ASSERT_TRUE(waitFor([&] { return handler.count() == 3; }));
    // Three messages are enough to end the wait above, so this leaves time for one delivered twice
    // to show up.
    pause(50);
    const std::vector<Received> got = handler.snapshot();
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].id, i + 1);
        EXPECT_EQ(got[i].params.value("n").toInt(), (i + 1) * 10);
        EXPECT_EQ(got[i].thread, queue.messageThread());
    }
    EXPECT_NE(queue.messageThread(), QThread::currentThread());
}

TEST(KwMessageQueueRunloop, SendReturnsAfterTheHandler) {
    RecordingHandler handler;
    std::atomic<bool> finished{false};
    handler.onMessage = [&](int32_t) {
        // Makes a send that returns too early visible, because finished would still be false.
        QThread::msleep(50);
        finished = true;
    };
    KwMessageQueueRunloop queue(&handler);
    queue.sendMessage(5, {{"a", 1}});
    EXPECT_TRUE(finished.load());
    ASSERT_EQ(handler.count(), 1u);
    EXPECT_EQ(handler.snapshot().front().thread, queue.messageThread());
}

TEST(KwMessageQueueRunloop, SendAndWaitFromTheMessageThreadRunInline) {
    RecordingHandler handler;
    // The hook needs the queue and the queue needs the handler, so the hook uses a pointer that is
    // filled in before the first message.
    KwMessageQueueRunloop* queuePtr = nullptr;
    std::atomic<bool> ranInline{false};
    handler.onMessage = [&](int32_t id) {
        if (id != 1) return;
        // Both calls come from the message thread. If they were queued and waited for, the thread
        // would wait for itself, so they have to run directly.
        queuePtr->sendMessage(2, {});
        queuePtr->runInLoop([&] { ranInline = true; }, true);
    };
    KwMessageQueueRunloop queue(&handler);
    queuePtr = &queue;
    queue.sendMessage(1, {});
    EXPECT_TRUE(ranInline.load());
    const std::vector<Received> got = handler.snapshot();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 2);  // the inner send finished before the outer handler did
    EXPECT_EQ(got[1].id, 1);
}

TEST(KwMessageQueueRunloop, RunInLoopRunsOnTheMessageThread) {
    KwMessageQueueRunloop queue(nullptr);
    QThread* ranOn = nullptr;
    // ranOn needs no lock, as the waiting call returns after the closure has finished; the sleep
    // would expose an earlier return.
    queue.runInLoop([&] {
        QThread::msleep(20);
        ranOn = QThread::currentThread();
    }, true);
    EXPECT_EQ(ranOn, queue.messageThread());

    std::atomic<bool> later{false};
    // With false the call does not wait, so the flag is atomic and has to be polled.
    queue.runInLoop([&] { later = true; }, false);
    EXPECT_TRUE(waitFor([&] { return later.load(); }));
}

TEST(KwMessageQueueRunloop, OneShotTimerFiresOnceAfterItsInterval) {
    KwMessageQueueRunloop queue(nullptr);
    CountingTimerHandler timer;
    timer.clock.start();
    const int id = queue.AddTimer(0.05, &timer, false);
    ASSERT_TRUE(waitFor([&] { return timer.fires.load() == 1; }, 60000));
    // The interval of 0.05 seconds is 50 ms; the limit of 40 allows for a slightly early firing.
    EXPECT_GE(timer.firstAt.load(), 40);
    EXPECT_EQ(timer.lastId.load(), id);
    EXPECT_EQ(timer.thread.load(), queue.messageThread());
    // A second firing would be due before this later timer: the message
    // thread runs due timers in the order of their deadlines.
    CountingTimerHandler marker;
    marker.clock.start();
    queue.AddTimer(0.15, &marker, false);
    ASSERT_TRUE(waitFor([&] { return marker.fires.load() == 1; }, 60000));
    EXPECT_EQ(timer.fires.load(), 1);
}

TEST(KwMessageQueueRunloop, RepeatingTimerFiresAtOnceThenUntilRemoved) {
    KwMessageQueueRunloop queue(nullptr);
    CountingTimerHandler timer;
    timer.clock.start();
    const int id = queue.AddTimer(0.05, &timer, true);
    ASSERT_TRUE(waitFor([&] { return timer.fires.load() >= 3; }));
    // The first firing does not wait for the 50 ms interval, so it has to come before 40 ms.
    EXPECT_LT(timer.firstAt.load(), 40);
    queue.removeTimer(id);
    const int seen = timer.fires.load();
    pause(200);
    EXPECT_LE(timer.fires.load(), seen + 1);  // at most the one firing at the moment of removal
    const int settled = timer.fires.load();
    // Covers three intervals of 50 ms, so a timer that is still active would raise the count.
    pause(150);
    EXPECT_EQ(timer.fires.load(), settled);
}

TEST(KwMessageQueueRunloop, TimerRemovedFromItsOwnHandler) {
    KwMessageQueueRunloop queue(nullptr);
    CountingTimerHandler timer;
    timer.clock.start();
    timer.onFire = [&](int timerId) {
        // Removes the timer during its second firing. The pause of 200 ms below would have room
        // for six more at 30 ms.
        if (timer.fires.load() == 2) queue.removeTimer(timerId);
    };
    queue.AddTimer(0.03, &timer, true);
    ASSERT_TRUE(waitFor([&] { return timer.fires.load() == 2; }));
    pause(200);
    EXPECT_EQ(timer.fires.load(), 2);
}

TEST(KwMessageQueueRunloop, WithoutHandlersMessagesAndTimersAreDropped) {
    KwMessageQueueRunloop queue(nullptr);
    queue.postMessage(1, {});
    queue.sendMessage(2, {});
    // A timer without a handler still gets an id, and removing it must work as usual.
    const int id = queue.AddTimer(0.01, nullptr, true);
    pause(60);
    queue.removeTimer(id);
    queue.removeTimer(12345);  // unknown ids are ignored
    SUCCEED();
}

TEST(KwMessageQueueRunloop, DestructionJoinsWithWorkPending) {
    RecordingHandler handler;
    CountingTimerHandler timer;
    {
        // The queue goes out of scope with messages possibly unhandled and a repeating timer
        // active, and its destructor has to end the thread.
        KwMessageQueueRunloop queue(&handler);
        for (int i = 0; i < 100; ++i) queue.postMessage(i, {});
        queue.AddTimer(0.01, &timer, true);
    }
    // The number handled by now is not fixed, since the block may end before all 100 messages have
    // run. What matters is that neither count moves afterwards.
    const size_t handled = handler.count();
    const int fired = timer.fires.load();
    pause(60);
    EXPECT_EQ(handler.count(), handled);
    EXPECT_EQ(timer.fires.load(), fired);
}

TEST(KwMessageQueue, CreationNeedsAHandler) {
    // Without a handler there is no queue at all, unlike KwMessageQueueRunloop, which accepts null
    // and drops its messages.
    EXPECT_EQ(KwMessageQueue::create(nullptr), nullptr);
    RecordingHandler handler;
    EXPECT_NE(KwMessageQueue::create(&handler), nullptr);
}

TEST(KwMessageQueue, PostsAndSendsReachTheHandlerOnPoolThreads) {
    RecordingHandler handler;
    std::unique_ptr<KwMessageQueue> queue = KwMessageQueue::create(&handler);
    ASSERT_NE(queue, nullptr);
    for (int32_t id : {1, 2, 3}) queue->postMessage(id, {{"n", id}});
    ASSERT_TRUE(waitFor([&] { return handler.count() == 3; }));
    std::vector<int32_t> ids;
    for (const Received& r : handler.snapshot()) {
        ids.push_back(r.id);
        EXPECT_EQ(r.params.value("n").toInt(), r.id);
        EXPECT_NE(r.thread, QThread::currentThread());
    }
    // Pool threads may finish in a different order from the posts, so the ids are sorted before
    // they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));

    std::atomic<bool> finished{false};
    handler.onMessage = [&](int32_t id) {
        if (id != 9) return;
        QThread::msleep(50);
        finished = true;
    };
    queue->sendMessage(9, {});
    EXPECT_TRUE(finished.load());
}

TEST(KwMessageQueue, SendFromInsideAHandlerDoesNotDeadlock) {
    RecordingHandler handler;
    std::unique_ptr<KwMessageQueue> queue = KwMessageQueue::create(&handler);
    handler.onMessage = [&](int32_t id) {
        // An id below 100 sends its partner, as 3 sends 103, and the partner sends nothing
        // further.
        if (id < 100) queue->sendMessage(id + 100, {});
    };
    // More nested sends than the pool has threads.
    const int n = QThread::idealThreadCount() * 2 + 2;
    // A posted message holds its pool thread until its inner send returns. With 8 threads n is 18
    // and 36 messages must arrive; if inner sends needed a free thread, all threads could wait for
    // one another.
    for (int i = 0; i < n; ++i) queue->postMessage(i, {});
    ASSERT_TRUE(waitFor([&] { return handler.count() == size_t(2 * n); }, 10000));

    std::atomic<bool> ran{false};
    // Shows that the queue still takes work after the nested sends.
    queue->runInLoop([&] { ran = true; }, true);
    EXPECT_TRUE(ran.load());
}
