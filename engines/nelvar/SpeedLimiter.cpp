#include "engines/nelvar/SpeedLimiter.h"

namespace nelvar {

namespace {
// The pacing window restarts after this long, so a pause (a slow server, a
// stop and start) is not paid back later as a burst above the limit.
constexpr auto kWindow = std::chrono::seconds(2);
constexpr auto kSleepSlice = std::chrono::milliseconds(50);
}  // namespace

CSpeedLimiter::CSpeedLimiter(Clock clock, Sleep sleep) : m_clock(std::move(clock)), m_sleep(std::move(sleep)) {}

void CSpeedLimiter::SetLimit(uint64_t bytesPerSecond) { m_limit = bytesPerSecond; }

bool CSpeedLimiter::Consume(uint64_t bytes) {
    const uint64_t limit = m_limit.load();
    auto now = m_clock();
    if (limit == 0) {
        m_windowLimit = 0;
        return true;
    }
    if (limit != m_windowLimit || m_windowBytes == 0 || now - m_windowStart > kWindow) {
        m_windowLimit = limit;
        m_windowStart = now;
        m_windowBytes = 0;
    }
    m_windowBytes += bytes;
    // When these bytes are due at the limit's rate, counted from the window's start.
    const auto due = m_windowStart + std::chrono::microseconds(m_windowBytes * 1000000 / limit);
    while (now < due) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                          std::chrono::milliseconds(1);
        if (!m_sleep(std::min<std::chrono::milliseconds>(left, kSleepSlice))) return false;
        if (m_limit.load() != limit) break;  // a new limit paces from here
        now = m_clock();
    }
    return true;
}

}  // namespace nelvar
