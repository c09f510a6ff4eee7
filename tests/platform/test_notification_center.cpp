/*
 * Checks how a notification center delivers posts and how long its observers live. A test
 * registers callbacks by name, with a receiver whose destruction ends the registration and an
 * optional sender filter, then posts and reads counters the callbacks changed. Delivery happens
 * inside post, on the posting thread, so the counters can be read as soon as post returns. Later
 * tests change the observer list during a delivery and from several threads at once.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// GoogleTest builds a new fixture for each test, so no observer outlives its test. That matters
// because most callbacks hold references to locals of the test body.
class NotificationCenterTest : public ::testing::Test {
protected:
    NotificationCenter center;  // a private center keeps tests independent
};

TEST_F(NotificationCenterTest, DeliversSynchronouslyOnThePostingThreadWithItsPayload) {
    QObject receiver;
    QObject sender;
    std::vector<Notification> seen;
    std::thread::id deliveredOn;
    center.addObserver("kPlayStateChanged", &receiver, [&](const Notification& n) {
        // Stores a copy, because the checks read the notification after the callback has returned.
        seen.push_back(n);
        deliveredOn = std::this_thread::get_id();
    });
    // This observer fills the same vector, so a delivery under the wrong name would make the size
    // 2 instead of 1.
    center.addObserver("kOther", &receiver, [&](const Notification& n) { seen.push_back(n); });

    center.post("kPlayStateChanged", &sender, {{"state", 3}, {"标题", "中文"}});
    ASSERT_EQ(seen.size(), 1u);  // already delivered when post returns
    EXPECT_EQ(seen[0].name, "kPlayStateChanged");
    EXPECT_EQ(seen[0].object, &sender);
    EXPECT_EQ(seen[0].userInfo.value("state").toInt(), 3);
    EXPECT_EQ(seen[0].userInfo.value("标题").toString(), "中文");
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    // The vector and the thread id have no lock: the worker writes them inside post, and join()
    // orders those writes before the reads below.
    std::thread worker([&] { center.post("kPlayStateChanged"); });
    // The id must be taken before join(), since a joined std::thread reports the id of no thread.
    const std::thread::id workerId = worker.get_id();
    worker.join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(deliveredOn, workerId);
}

TEST_F(NotificationCenterTest, ObjectFilterMatchesOnlyThatSender) {
    QObject receiver, a, b;
    int filtered = 0, unfiltered = 0;
    center.addObserver("n", &receiver, [&](const Notification&) { ++filtered; }, &a);
    center.addObserver("n", &receiver, [&](const Notification&) { ++unfiltered; });

    struct Case { QObject* sender; int filtered; int unfiltered; };
    // The counts are running totals. A post from b or from no sender raises just the unfiltered
    // one, so after the four posts the filtered observer has seen the two from a, and the other
    // has seen 4.
    const Case cases[] = {{&a, 1, 1}, {&b, 1, 2}, {nullptr, 1, 3}, {&a, 2, 4}};
    for (const Case& c : cases) {
        center.post("n", c.sender);
        EXPECT_EQ(filtered, c.filtered);
        EXPECT_EQ(unfiltered, c.unfiltered);
    }
}

TEST_F(NotificationCenterTest, FilterOnADestroyedSenderMatchesNothing) {
    QObject receiver;
    int calls = 0;
    auto sender = std::make_unique<QObject>();
    center.addObserver("n", &receiver, [&](const Notification&) { ++calls; }, sender.get());
    // Once its sender is gone the filter must not turn into a null that matches a post without
    // sender, nor into no filter at all, which would match the post from another object.
    sender.reset();
    center.post("n", nullptr);
    QObject other;
    center.post("n", &other);
    EXPECT_EQ(calls, 0);
}

TEST_F(NotificationCenterTest, ObserverOfADestroyedReceiverIsDropped) {
    int calls = 0;
    auto receiver = std::make_unique<QObject>();
    center.addObserver("n", receiver.get(), [&](const Notification&) { ++calls; });
    EXPECT_EQ(center.observerCount("n"), 1);
    // The count falls as soon as the receiver is destroyed, without a post in between.
    receiver.reset();
    EXPECT_EQ(center.observerCount("n"), 0);
    center.post("n");
    EXPECT_EQ(calls, 0);
}

TEST_F(NotificationCenterTest, NullReceiverLivesUntilRemovedByToken) {
    int calls = 0;
    // Without a receiver there is no object whose destruction could end the registration, so the
    // token is what the caller must keep to remove it.
    const quint64 token = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 2);
    center.removeObserver(token);
    center.post("n");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount("n"), 0);
}

TEST_F(NotificationCenterTest, RemoveByReceiverAllOrOneName) {
    QObject receiver, other;
    center.addObserver("a", &receiver, [](const Notification&) {});
    center.addObserver("b", &receiver, [](const Notification&) {});
    center.addObserver("a", &other, [](const Notification&) {});

    // With a name, just that receiver's observer of "a" goes; the one of the other receiver stays.
    // Without a name, its remaining registrations go too.
    center.removeObserver(&receiver, "a");
    EXPECT_EQ(center.observerCount("a"), 1);
    EXPECT_EQ(center.observerCount("b"), 1);
    center.removeObserver(&receiver);
    EXPECT_EQ(center.observerCount("a"), 1);
    EXPECT_EQ(center.observerCount("b"), 0);
}

TEST_F(NotificationCenterTest, ObserverRemovedOrDestroyedDuringDeliveryIsNotCalled) {
    auto doomed = std::make_unique<QObject>();
    QObject receiver;
    quint64 removedToken = 0;
    int removedCalls = 0, doomedCalls = 0;
    // Registered first so that it runs before the two observers it disables. It captures
    // removedToken by reference, because the token is assigned only after this call.
    center.addObserver("n", &receiver, [&](const Notification&) {
        center.removeObserver(removedToken);
        doomed.reset();
    });
    removedToken = center.addObserver("n", nullptr, [&](const Notification&) { ++removedCalls; });
    center.addObserver("n", doomed.get(), [&](const Notification&) { ++doomedCalls; });

    center.post("n");
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(doomedCalls, 0);
}

TEST_F(NotificationCenterTest, CallbacksMayPostAndObserveWithoutDeadlock) {
    QObject receiver;
    int inner = 0;
    center.addObserver("outer", &receiver, [&](const Notification&) {
        // Both calls run while "outer" is still being delivered. A center that held a plain mutex
        // during callbacks would hang here; instead the nested post finishes before the outer one
        // returns.
        center.addObserver("inner", &receiver, [&](const Notification&) { ++inner; });
        center.post("inner");
    });
    center.post("outer");
    EXPECT_EQ(inner, 1);
}

TEST_F(NotificationCenterTest, ConcurrentPostsAndObserversAreSafe) {
    // Atomic, because the callback runs on whichever threads are posting, possibly at the same
    // moment.
    std::atomic<int> delivered{0};
    center.addObserver("n", nullptr, [&](const Notification&) { delivered.fetch_add(1); });
    constexpr int kThreads = 4, kPosts = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPosts; ++i) {
                // Adding and removing an observer in each round changes the list while other
                // threads post. The lasting observer of "n" must still get 4 * 500 = 2000 calls,
                // with none lost or doubled.
                const quint64 token = center.addObserver("churn", nullptr, [](const Notification&) {});
                center.post("n");
                center.post("churn");
                center.removeObserver(token);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(delivered.load(), kThreads * kPosts);
    EXPECT_EQ(center.observerCount("churn"), 0);
}

TEST(NotificationCenterDefault, IsOneSharedInstance) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
