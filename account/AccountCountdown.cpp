/*
 * Puts the foundation's countdown timer behind the whole-second interface of the login view,
 * rounding what remains to the nearest second and cancelling the timer on destruction.
 */
#include "account/AccountCountdown.h"

#include "foundation/CountDownTimer.h"

#include <cmath>

SecondsCountdown::SecondsCountdown(int tickMs)
    : m_target(std::make_unique<QObject>()), m_timer(std::make_unique<CountDownTimer>()) {
    m_timer->setTickIntervalForTesting(tickMs);
}

SecondsCountdown::~SecondsCountdown() { m_timer->cancelTimer(); }

void SecondsCountdown::startTimer(int seconds, std::function<void(int)> tick) {
    m_timer->startTimer(seconds, m_target.get(), [tick = std::move(tick)](double remaining) {
        // An empty function is accepted and skipped; 2.6 remaining is reported as 3.
        if (tick) tick(int(std::lround(remaining)));
    });
}

void SecondsCountdown::cancelTimer() { m_timer->cancelTimer(); }

bool SecondsCountdown::isRunning() const { return m_timer->isRunning(); }
