// The position recorder against real stores: start positions and saves, in
// the order asked, on its worker.
#include "player/PositionRecorder.h"

#include "history/LocalVideoAccessor.h"
#include "history/PlayRecordDBManager.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

PlayInfoPtr episode(const QString& tvId) {
    auto info = std::make_shared<PlayInfo>();
    info->setAlbumId(QStringLiteral("300"));
    info->setTvId(tvId);
    info->setVid(KVid{QStringLiteral("v") + tvId, 2});
    info->setCategoryId(2);
    return info;
}

class PositionRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        records = std::make_unique<PlayRecordDBManager>(home.path() + QStringLiteral("/PlayRecord.sqlite"));
        history = std::make_unique<LocalVideoAccessor>(home.path() + QStringLiteral("/local.sqlite"));
        recorder = std::make_unique<PositionRecorder>(records.get(), history.get());
        recorder->setStoreHook([this] {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
        });
    }
    std::optional<QString> startOf(const PlayInfoPtr& info, const QString& vipType = QString()) {
        std::optional<QString> answer;
        recorder->lookUpStartPosition(info, vipType, [&](const QString& playTime) { answer = playTime; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
        return answer;
    }

    TestHome home;
    std::unique_ptr<PlayRecordDBManager> records;
    std::unique_ptr<LocalVideoAccessor> history;
    std::unique_ptr<PositionRecorder> recorder;
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

TEST_F(PositionRecorderTest, ALookUpSeesEverySaveAskedBeforeIt) {
    const PlayInfoPtr info = episode(QStringLiteral("1"));
    EXPECT_EQ(startOf(info), std::optional<QString>(QStringLiteral("-0.001")));  // no record
    recorder->savePosition(info, 12000);
    recorder->savePosition(info, 42500);
    // Asked before the saves have run: it waits its turn.
    EXPECT_EQ(startOf(info), std::optional<QString>(QStringLiteral("42.000000")));
    // Paid content starts at 0 for a user who may not resume it.
    info->setIsPurchase(true);
    EXPECT_EQ(startOf(info, QStringLiteral("3")), std::optional<QString>(QStringLiteral("0")));
    EXPECT_EQ(startOf(info, QStringLiteral("4")), std::optional<QString>(QStringLiteral("42.000000")));

    ASSERT_TRUE(recorder->waitForPendingWrites(5000));
    std::lock_guard lock(mutex);
    ASSERT_EQ(threads.size(), 6u);
    for (const std::thread::id& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(PositionRecorderTest, LocalFilesResumeWhereTheirHistorySays) {
    const QString path = home.path() + QStringLiteral("/film.mkv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'f'));
    file.close();

    const auto localStart = [&](const QString& of) {
        std::optional<std::optional<qint64>> answer;
        recorder->lookUpLocalStartPosition(of, [&](std::optional<qint64> start) { answer = start; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    };
    EXPECT_EQ(localStart(path), std::nullopt);
    recorder->saveLocalPosition(path, 12500, 60000);
    EXPECT_EQ(localStart(path), std::optional<qint64>(12000));  // whole seconds are kept
    ASSERT_TRUE(recorder->waitForPendingWrites(5000));
    const auto item = history->queryPlayHistoryByMD5(*LocalVideoAccessor::keyForFile(path));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->durationTime, QStringLiteral("60"));
    EXPECT_EQ(item->videoName, QStringLiteral("film.mkv"));
    EXPECT_EQ(item->videoPath, path);

    // A file that cannot be read has no key: nothing is written, and it starts from the beginning.
    const QString missing = home.path() + QStringLiteral("/gone.mkv");
    recorder->saveLocalPosition(missing, 5000, 60000);
    EXPECT_EQ(localStart(missing), std::nullopt);
    EXPECT_EQ(history->localVideoPlayHistory().value_or(QList<LocalVideoItem>()).size(), 1);
}

TEST_F(PositionRecorderTest, WithoutStoresNothingIsKept) {
    PositionRecorder bare(nullptr, nullptr);
    bare.savePosition(episode(QStringLiteral("1")), 5000);
    bare.saveLocalPosition(home.path() + QStringLiteral("/x.mkv"), 5000, 6000);
    std::optional<QString> answer;
    bare.lookUpStartPosition(episode(QStringLiteral("1")), QString(), [&](const QString& t) { answer = t; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("-0.001"));
    EXPECT_TRUE(bare.waitForPendingWrites(5000));
}

// A store that hangs must not hang the end of the run with it: going away
// waits only so long, and the operation still ends by itself.
// Once the end of the run's own wait has given up, going away waits no more.
TEST_F(PositionRecorderTest, GoingAwayWaitsForAHungStoreOnlySoLong) {
    for (const bool endOfRunWaitedFirst : {false, true}) {
        SCOPED_TRACE(endOfRunWaitedFirst ? "after the end of the run's wait" : "alone");
        struct Gate {
            std::mutex mutex;
            std::condition_variable changed;
            bool open = false;
            bool passed = false;
        };
        const auto gate = std::make_shared<Gate>();
        auto bare = std::make_unique<PositionRecorder>(nullptr, nullptr);
        if (!endOfRunWaitedFirst) bare->setDestructionWait(50);
        bare->setStoreHook([gate] {
            std::unique_lock lock(gate->mutex);
            gate->changed.wait_for(lock, std::chrono::seconds(3), [&] { return gate->open; });
            gate->passed = true;
            gate->changed.notify_all();
        });
        bare->lookUpLocalStartPosition(home.path() + QStringLiteral("/none.mkv"), [](std::optional<qint64>) {});

        if (endOfRunWaitedFirst) {
            EXPECT_FALSE(bare->waitForPendingWrites(50));
        }
        QElapsedTimer clock;
        clock.start();
        bare.reset();
        EXPECT_LT(clock.elapsed(), 1000);

        std::unique_lock lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
        EXPECT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate->passed; }));
        lock.unlock();
        // The worker's pool goes on the main thread once the worker is done.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace
