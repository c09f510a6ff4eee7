#include "account/AccountCountdown.h"

#include "foundation/CountDownTimer.h"

#include <QPointer>

#include <cmath>

namespace {
// The receiver of the timer's reports; a report queued before a cancel or a
// restart carries an older start's number and is dropped.
class TickTarget : public QObject {
public:
    quint64 start = 0;
};
}  // namespace

SecondsCountdown::SecondsCountdown(int tickMs)
    : m_target(std::make_unique<TickTarget>()), m_timer(std::make_unique<CountDownTimer>()) {
    m_timer->setTickIntervalForTesting(tickMs);
}

SecondsCountdown::~SecondsCountdown() { m_timer->cancelTimer(); }

void SecondsCountdown::startTimer(int seconds, std::function<void(int)> tick) {
    auto* target = static_cast<TickTarget*>(m_target.get());
    const quint64 start = ++target->start;
    QPointer<TickTarget> guard(target);
    m_timer->startTimer(seconds, target, [guard, start, tick = std::move(tick)](double remaining) {
        if (guard && guard->start == start && tick) tick(int(std::lround(remaining)));
    });
}

void SecondsCountdown::cancelTimer() {
    ++static_cast<TickTarget*>(m_target.get())->start;
    m_timer->cancelTimer();
}

bool SecondsCountdown::isRunning() const { return m_timer->isRunning(); }
