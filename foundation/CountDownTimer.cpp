/*
 * Runs a countdown whose starts and reports are queued to the main thread. Each start or cancel
 * raises m_generation, and queued work carries the number it was made under, so work from an
 * overtaken countdown drops out. startTimer() queues restart(), which sends the first report and
 * leaves the timer to call countDown() until the count is used up.
 */
#include "foundation/CountDownTimer.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

CountDownTimer::CountDownTimer(QObject* parent) : QObject(parent) {
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &CountDownTimer::countDown);
    // Ticks belong on the main thread; the timer moves along as a child.
    if (!parent && QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread()) {
        // Qt does not move an object that has a parent, hence the test for none.
        moveToThread(QCoreApplication::instance()->thread());
    }
}

CountDownTimer::~CountDownTimer() { stopTicking(); }

void CountDownTimer::setTickIntervalForTesting(int ms) { m_tickMs = ms; }

bool CountDownTimer::isRunning() const { return m_timer->isActive(); }

void CountDownTimer::startTimer(double count, QObject* target, std::function<void(double)> report) {
    const quint64 generation = ++m_generation;
    QPointer<CountDownTimer> self(this);
    QPointer<QObject> receiver(target);
    const bool hasTarget = target != nullptr;
    dispatchMain([self, generation, count, receiver, hasTarget, report = std::move(report)]() mutable {
        if (!self || self->m_generation.load() != generation) return;
        // A receiver destroyed before the start simply gets nothing.
        self->restart(count, hasTarget ? receiver.data() : nullptr, std::move(report));
    });
}

void CountDownTimer::cancelTimer() {
    ++m_generation;
    if (QThread::currentThread() == thread()) {
        stopTicking();
        return;
    }
    QPointer<CountDownTimer> self(this);
    const quint64 generation = m_generation.load();
    dispatchMain([self, generation]() {
        // QTimer may only be stopped on its own thread; the check spares a countdown started
        // since.
        if (self && self->m_generation.load() == generation) self->stopTicking();
    });
}

void CountDownTimer::stopTicking() {
    if (m_timer) m_timer->stop();
}

void CountDownTimer::restart(double count, QObject* target, std::function<void(double)> report) {
    stopTicking();
    m_countTime = count;
    m_target = target;
    m_report = std::move(report);
    // Started before countDown(), which must be able to stop it: a count of 0 reports 0 and ends
    // at once.
    m_timer->start(m_tickMs);
    countDown();  // the first report goes out at once
}

void CountDownTimer::countDown() {
    if (m_target && m_report) {
        QPointer<CountDownTimer> self(this);
        QPointer<QObject> target = m_target;
        auto report = m_report;
        const double value = m_countTime;
        const quint64 generation = m_generation.load();
        // A report still queued when a cancel or a restart comes is stale.
        dispatchMain([self, generation, target, report, value]() {
            if (self && self->m_generation.load() == generation && target) report(value);
        });
    }
    m_countTime -= 1;
    // From 2 the reports are 2, 1 and 0; the step after 0 gives -1 and stops the timer.
    if (m_countTime <= -1) stopTicking();
}
