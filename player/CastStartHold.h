#pragma once

#include <QtGlobal>

#include <optional>

// A local cast's start position, confirmed from the renderer's position
// reports: some renderers say they play before they can seek and drop the
// seek that follows, so it is sought again until the renderer is there or
// kHoldMs have passed. Plain logic; the caller asks and seeks.
class CastStartHold {
public:
    // The renderer's position is asked for every kCheckMs and the seek sent
    // again at most every kReseekMs.
    static constexpr int kCheckMs = 500;
    static constexpr int kReseekMs = 1000;
    static constexpr int kHoldMs = 8000;
    static constexpr qint64 kSlackSeconds = 2;

    // The first seek to `targetSeconds` has just been sent.
    void begin(qint64 targetSeconds, qint64 nowMs);
    void end() { m_hold.reset(); }
    bool isHolding() const { return m_hold.has_value(); }
    // Ends it once its time is over; whether it still holds.
    bool goOn(qint64 nowMs);
    qint64 targetSeconds() const { return m_hold ? m_hold->targetSeconds : 0; }

    enum class Step { Held, Wait, SeekAgain };
    // The renderer says it is at `atSeconds`: there (the hold ends), not yet
    // (the last seek may still be on its way), or to be sought again.
    Step heard(qint64 atSeconds, qint64 nowMs);

private:
    struct Hold {
        qint64 targetSeconds = 0;
        qint64 seekedAtMs = 0;
        qint64 untilMs = 0;
    };
    std::optional<Hold> m_hold;
};
