/*
 * Checks on which thread, in what order and how late the dispatch functions run their work. The
 * tests run on the main thread, so work queued for it can run only once waitFor lets events
 * through. Results travel in a Probe held by shared pointer, with atomics for what another thread
 * may write.
 */
#include "platform/Dispatch.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Shared with the queued work, so a failed wait leaves nothing dangling.
struct Probe {
    std::atomic<bool> ran{false};
    std::atomic<bool> onMain{false};
    std::atomic<qint64> elapsedAtRun{-1};
    QElapsedTimer clock;
    std::vector<int> order;  // main thread only
};

TEST(Dispatch, MainQueueNeverRunsInlineAndKeepsOrder) {
    auto p = std::make_shared<Probe>();
    dispatchMain([p] { p->order.push_back(1); });
    dispatchMain([p] { p->order.push_back(2); });
    // Both pieces are queued, but the test still holds the main thread, so neither can have run.
    EXPECT_TRUE(p->order.empty());
    ASSERT_TRUE(waitFor([&] { return p->order.size() == 2; }));
    EXPECT_EQ(p->order, (std::vector<int>{1, 2}));
}

TEST(Dispatch, WorkFromOtherThreadsRunsOnTheMainThread) {
    auto p = std::make_shared<Probe>();
    std::thread worker([p] {
        p->onMain = isMainThread();  // false here; the queued work sets it again
        EXPECT_FALSE(p->onMain.load());
        dispatchMain([p] {
            p->onMain = isMainThread();
            p->ran = true;
        });
    });
    // The worker has ended before the main thread handles the queued work, so delivery cannot
    // depend on the thread that queued it.
    worker.join();
    ASSERT_TRUE(waitFor([&] { return p->ran.load(); }));
    EXPECT_TRUE(p->onMain.load());
}

TEST(Dispatch, MainAfterWaitsItsDelayOnTheMainThread) {
    for (const bool fromWorker : {false, true}) {
        auto p = std::make_shared<Probe>();
        p->clock.start();
        auto schedule = [p] {
            dispatchMainAfter(40, [p] {
                p->elapsedAtRun = p->clock.elapsed();
                p->onMain = isMainThread();
                // Set last, so that whoever sees ran as true also sees the time and thread noted
                // before it.
                p->ran = true;
            });
        };
        // This thread is gone long before the 40 ms are over, so the delay cannot be kept by a
        // timer living on it.
        if (fromWorker) std::thread(schedule).join();
        else schedule();
        EXPECT_FALSE(p->ran.load());
        ASSERT_TRUE(waitFor([&] { return p->ran.load(); })) << fromWorker;
        EXPECT_GE(p->elapsedAtRun.load(), 35) << fromWorker;  // coarse timers may fire a little early
        EXPECT_TRUE(p->onMain.load());
    }
}

TEST(Dispatch, GlobalRunsOffTheMainThread) {
    auto p = std::make_shared<Probe>();
    // Starts as true, so the false expected below proves that the work wrote it.
    p->onMain = true;
    dispatchGlobal([p] {
        p->onMain = isMainThread();
        p->ran = true;
    });
    ASSERT_TRUE(waitFor([&] { return p->ran.load(); }));
    EXPECT_FALSE(p->onMain.load());
    EXPECT_TRUE(isMainThread());
}

}  // namespace
