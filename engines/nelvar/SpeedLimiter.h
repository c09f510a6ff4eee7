#pragma once

// Paces a receive loop to a byte rate. The limit may change at any time
// (0 is unlimited); a change takes effect from the next chunk. The clock and
// the sleep are handed in, so the pacing is tested without waiting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace nelvar {

class CSpeedLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Sleeps up to the given time; false ends the wait early (a stop).
    using Sleep = std::function<bool(std::chrono::milliseconds)>;

    CSpeedLimiter(Clock clock, Sleep sleep);

    void SetLimit(uint64_t bytesPerSecond);
    uint64_t Limit() const { return m_limit.load(); }

    // Accounts `bytes` just received and waits as long as the limit asks.
    // False when the sleep was cut short.
    bool Consume(uint64_t bytes);

private:
    Clock m_clock;
    Sleep m_sleep;
    std::atomic<uint64_t> m_limit{0};
    uint64_t m_windowLimit = 0;
    std::chrono::steady_clock::time_point m_windowStart{};
    uint64_t m_windowBytes = 0;
};

}  // namespace nelvar
