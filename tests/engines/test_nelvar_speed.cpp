// The kernel's pacing of a receive loop, on a clock the test moves.
#include "engines/nelvar/SpeedLimiter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono;

struct FakeTime {
    steady_clock::time_point now{};
    milliseconds slept{0};
    bool allowSleep = true;
    nelvar::CSpeedLimiter limiter{[this] { return now; },
                                  [this](milliseconds ms) {
                                      if (!allowSleep) return false;
                                      now += ms;
                                      slept += ms;
                                      return true;
                                  }};
};

}  // namespace

TEST(NelvarSpeedLimiter, PacesChunksToTheLimit) {
    struct Case {
        const char* what;
        uint64_t limit;      // bytes per second
        size_t chunk;
        int chunks;
        milliseconds gap;    // time the network takes per chunk
        int expectedMs;      // total time for all chunks
    };
    const Case cases[] = {
        {"unlimited", 0, 64 * 1024, 20, milliseconds(1), 20},
        {"100 KB/s, fast network", 100 * 1024, 10 * 1024, 20, milliseconds(1), 2000},
        {"300 KB/s, big chunks", 300 * 1024, 256 * 1024, 6, milliseconds(0), 5120},
        {"a network slower than the limit", 100 * 1024, 10 * 1024, 10, milliseconds(200), 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTime t;
        t.limiter.SetLimit(c.limit);
        const auto start = t.now;
        for (int i = 0; i < c.chunks; ++i) {
            t.now += c.gap;
            ASSERT_TRUE(t.limiter.Consume(c.chunk));
        }
        const auto took = duration_cast<milliseconds>(t.now - start).count();
        // The first chunk is paced from its own arrival, so one chunk's time may be missing.
        const int chunkMs = c.limit ? int(c.chunk * 1000 / c.limit) : 0;
        EXPECT_GE(took, c.expectedMs - chunkMs - 10);
        EXPECT_LE(took, c.expectedMs + 10 * c.chunks);
    }
}

TEST(NelvarSpeedLimiter, AnIdlePauseIsNotPaidBackAsABurst) {
    FakeTime t;
    t.limiter.SetLimit(100 * 1024);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.limiter.Consume(10 * 1024));
    t.now += seconds(10);  // the task stood still
    const auto before = t.slept;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(t.limiter.Consume(10 * 1024));
    // Ten chunks at 100 KB/s still take about a second.
    EXPECT_GE((t.slept - before).count(), 900);
}

TEST(NelvarSpeedLimiter, ANewLimitTakesOverAndAStopCutsTheWait) {
    FakeTime t;
    t.limiter.SetLimit(10 * 1024);
    ASSERT_TRUE(t.limiter.Consume(10 * 1024));
    t.limiter.SetLimit(0);
    const auto before = t.slept;
    ASSERT_TRUE(t.limiter.Consume(1024 * 1024));
    EXPECT_EQ(t.slept, before);

    t.limiter.SetLimit(1024);
    t.allowSleep = false;
    EXPECT_FALSE(t.limiter.Consume(64 * 1024));
}
