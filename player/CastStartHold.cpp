/*
 * Tracks one pending start seek on the caller's clock: begin() arms it, goOn() ends it by time and
 * heard() by position.
 */
#include "player/CastStartHold.h"

void CastStartHold::begin(qint64 targetSeconds, qint64 nowMs) { m_hold = Hold{targetSeconds, nowMs, nowMs + kHoldMs}; }

bool CastStartHold::goOn(qint64 nowMs) {
    if (m_hold && nowMs >= m_hold->untilMs) m_hold.reset();
    return m_hold.has_value();
}

CastStartHold::Step CastStartHold::heard(qint64 atSeconds, qint64 nowMs) {
    if (!m_hold) return Step::Held;
    const qint64 target = m_hold->targetSeconds;
    // At the target, or played on from it since the last seek.
    const qint64 since = (nowMs - m_hold->seekedAtMs) / 1000;
    // With target 100 and a seek 3 seconds ago, 98 to 105 counts as there.
    if (atSeconds >= target - kSlackSeconds && atSeconds <= target + since + kSlackSeconds) {
        m_hold.reset();
        return Step::Held;
    }
    if (nowMs - m_hold->seekedAtMs < kReseekMs) return Step::Wait;
    m_hold->seekedAtMs = nowMs;
    return Step::SeekAgain;
}
