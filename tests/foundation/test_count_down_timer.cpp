/*
 * Checks a countdown that reports its remaining count once at the start and once per tick, on the
 * main thread, until the count is used up. Starting and reporting both go through the main
 * thread's event queue, so a test starts the timer, lets waitFor run that queue and compares the
 * recorded values. Most tests then wait a few more ticks to catch reports that should not have
 * come. Restart, cancel, destruction of the target or of the timer, and use from other threads are
 * covered in turn.
 */
#include "foundation/CountDownTimer.h"
#include "platform/Dispatch.h"

#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A short tick keeps the tests quick. The timing bounds and settle times below are multiples of
// it, so they follow if it is changed.
constexpr int kTickMs = 40;

// Lets a few more ticks pass so late reports would show.
void settle(int ticks = 3) {
    // The condition is never true, so this waits for the full time, 3 * 40 = 120 ms by default,
    // while queued reports are still delivered.
    waitFor([] { return false; }, kTickMs * ticks);
}

// Collects the reported counts and their arrival times. The callback holds a pointer to the
// recorder, so it must stay in place for as long as the countdown may still report.
struct Recorder {
    std::vector<double> values;
    std::vector<qint64> at;
    QElapsedTimer clock;
    std::function<void(double)> report() {
        // The clock starts when the callback is made, just before startTimer is entered, so the
        // times include the delay before the first report.
        clock.start();
        return [this](double v) {
            values.push_back(v);
            at.push_back(clock.elapsed());
        };
    }
};

// The timer is declared after the target and so is destroyed first, which means the target
// outlives the countdown.
class CountDownTest : public ::testing::Test {
protected:
    void SetUp() override { timer.setTickIntervalForTesting(kTickMs); }
    QObject target;
    CountDownTimer timer;
};

}  // namespace

TEST_F(CountDownTest, ReportsEachRemainingCountThenStops) {
    struct Case {
        double count;
        std::vector<double> reports;
    };
    // The countdown ends with the first report that is not above zero. From 2.5 it passes 0.5,
    // which is still above zero, so one more tick follows and reports -0.5. From 0 the first
    // report is also the last.
    const Case cases[] = {
        {3, {3, 2, 1, 0}},
        {0, {0}},
        {2.5, {2.5, 1.5, 0.5, -0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Recorder rec;
        timer.startTimer(c.count, &target, rec.report());
        ASSERT_TRUE(waitFor([&] { return rec.values.size() >= c.reports.size(); }));
        // Without this wait an additional report after the last expected one would go unnoticed.
        settle();
        EXPECT_EQ(rec.values, c.reports);
        EXPECT_FALSE(timer.isRunning());
        // First report at once, then one per tick.
        EXPECT_LT(rec.at.front(), kTickMs);
        // Four fifths of the nominal time is required, for example 3 * 40 * 8 / 10 = 96 ms for the
        // fourth report, because timers may fire slightly early. There is no upper bound, since a
        // busy machine can delay them.
        for (size_t i = 1; i < rec.at.size(); ++i) EXPECT_GE(rec.at[i], qint64(i) * kTickMs * 8 / 10) << i;
    }
}

TEST_F(CountDownTest, ReportsAreQueuedNotInline) {
    Recorder rec;
    timer.startTimer(1, &target, rec.report());
    // Even when started on the main thread, startTimer returns before the first report, so a
    // caller is not called back in the middle of its own code.
    EXPECT_TRUE(rec.values.empty());
    ASSERT_TRUE(waitFor([&] { return rec.values.size() == 2; }));
}

TEST_F(CountDownTest, RestartDiscardsTheOldSequence) {
    Recorder first;
    Recorder second;
    // A count of 50 lasts about two seconds, so the old sequence cannot have ended by itself
    // before the checks below.
    timer.startTimer(50, &target, first.report());
    ASSERT_TRUE(waitFor([&] { return first.values.size() >= 2; }));
    timer.startTimer(2, &target, second.report());
    ASSERT_TRUE(waitFor([&] { return second.values.size() >= 3; }));
    // Taken once the second countdown is done. The count must be the same after the wait, so the
    // old sequence is no longer running.
    const size_t oldCount = first.values.size();
    settle();
    EXPECT_EQ(second.values, (std::vector<double>{2, 1, 0}));
    EXPECT_EQ(first.values.size(), oldCount);
    EXPECT_LE(oldCount, 4u) << "the old countdown went on after the restart";

    // Two starts in one pass: only the later one runs.
    Recorder overtaken;
    Recorder latest;
    timer.startTimer(5, &target, overtaken.report());
    timer.startTimer(1, &target, latest.report());
    ASSERT_TRUE(waitFor([&] { return latest.values.size() >= 2; }));
    settle();
    EXPECT_TRUE(overtaken.values.empty());
    EXPECT_EQ(latest.values, (std::vector<double>{1, 0}));
}

TEST_F(CountDownTest, CancelStopsAndIsHarmlessWhenIdle) {
    // Cancelling a timer that was never started must do nothing.
    timer.cancelTimer();
    EXPECT_FALSE(timer.isRunning());

    Recorder rec;
    timer.startTimer(50, &target, rec.report());
    ASSERT_TRUE(waitFor([&] { return rec.values.size() >= 2; }));
    timer.cancelTimer();
    EXPECT_FALSE(timer.isRunning());
    settle();
    // The count is read after one wait and compared after another, so a sequence still running
    // would be seen to grow.
    const size_t seen = rec.values.size();
    settle();
    EXPECT_EQ(rec.values.size(), seen);
    EXPECT_LE(seen, 3u);

    // A cancel right after a start drops the start.
    Recorder dropped;
    // The start is only queued at this point, so the cancel has to invalidate it before it has
    // run.
    timer.startTimer(3, &target, dropped.report());
    timer.cancelTimer();
    settle();
    EXPECT_TRUE(dropped.values.empty());
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(CountDownTest, AReportQueuedBeforeACancelOrARestartIsDropped) {
    // The start runs first, queueing its first report; the cancel or restart
    // queued behind the start runs before that report does.
    Recorder cancelled;
    timer.startTimer(3, &target, cancelled.report());
    // Queued behind the start, unlike the direct cancel in the test above, so the start has
    // already run when the cancel takes effect.
    dispatchMain([this] { timer.cancelTimer(); });
    settle();
    EXPECT_TRUE(cancelled.values.empty());
    EXPECT_FALSE(timer.isRunning());

    Recorder replaced;
    Recorder latest;
    timer.startTimer(3, &target, replaced.report());
    dispatchMain([&] { timer.startTimer(1, &target, latest.report()); });
    ASSERT_TRUE(waitFor([&] { return latest.values.size() >= 2; }));
    settle();
    EXPECT_TRUE(replaced.values.empty());
    EXPECT_EQ(latest.values, (std::vector<double>{1, 0}));
}

TEST_F(CountDownTest, DestroyedTargetGetsNothingButTheCountRunsDown) {
    // Owned by a pointer so that the target can be destroyed in the middle of the countdown.
    auto receiver = std::make_unique<QObject>();
    Recorder rec;
    timer.startTimer(2, receiver.get(), rec.report());
    ASSERT_TRUE(waitFor([&] { return rec.values.size() == 1; }));
    ASSERT_TRUE(timer.isRunning());
    receiver.reset();
    ASSERT_TRUE(waitFor([&] { return !timer.isRunning(); }));
    // Only the report from before the destruction was received. The remaining counts 1 and 0
    // passed without a receiver, and the timer still stopped by itself.
    EXPECT_EQ(rec.values, (std::vector<double>{2}));

    Recorder none;
    // A null target behaves the same: no report, but the count of 1 still runs down. Waiting four
    // ticks leaves room for the one tick it needs.
    timer.startTimer(1, nullptr, none.report());
    settle(4);
    EXPECT_TRUE(none.values.empty());
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(CountDownTest, StartFromAnotherThreadRunsOnTheMainThread) {
    std::vector<double> values;
    std::vector<bool> onMain;
    QThread* mainThread = QThread::currentThread();
    auto report = [&](double v) {
        values.push_back(v);
        onMain.push_back(QThread::currentThread() == mainThread);
    };
    QThread* starter = QThread::create([&] { timer.startTimer(1, &target, report); });
    starter->start();
    // The main thread is blocked while it waits, so no report can run until waitFor. The vectors
    // are therefore touched by the main thread alone and need no lock.
    starter->wait();
    delete starter;
    ASSERT_TRUE(waitFor([&] { return values.size() >= 2; }));
    EXPECT_EQ(values, (std::vector<double>{1, 0}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
}

TEST(CountDownLifetime, DestroyingTheCountdownStopsIt) {
    // The target stays alive to the end, so the reports can only stop because the timer was
    // destroyed.
    QObject target;
    int reports = 0;
    auto timer = std::make_unique<CountDownTimer>();
    timer->setTickIntervalForTesting(kTickMs);
    timer->startTimer(50, &target, [&](double) { ++reports; });
    ASSERT_TRUE(waitFor([&] { return reports >= 1; }));
    timer.reset();
    settle();
    // Read after a first wait, so that the second wait measures only what comes after the
    // destruction.
    const int seen = reports;
    settle();
    EXPECT_EQ(reports, seen);
}

TEST(CountDownLifetime, MadeOnAWorkerThreadItStillTicksOnTheMainThread) {
    std::unique_ptr<CountDownTimer> timer;
    QThread* maker = QThread::create([&] { timer = std::make_unique<CountDownTimer>(); });
    maker->start();
    maker->wait();
    delete maker;
    // A Qt object belongs to the thread that creates it unless it is moved. The maker thread has
    // ended and handles no events any more, so the timer could not tick if it still belonged
    // there.
    ASSERT_EQ(timer->thread(), QThread::currentThread());
    timer->setTickIntervalForTesting(kTickMs);
    QObject target;
    std::vector<double> values;
    timer->startTimer(1, &target, [&](double v) { values.push_back(v); });
    ASSERT_TRUE(waitFor([&] { return values.size() >= 2; }));
    settle();
    EXPECT_EQ(values, (std::vector<double>{1, 0}));
}
