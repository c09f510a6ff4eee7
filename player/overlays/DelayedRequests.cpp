/*
 * Keeps delayed requests in a list and serves them with a single one-shot timer set for the
 * earliest due time. Scheduling and cancelling both call arm() to set the timer anew; when it
 * fires, runDue() runs what is due and arms it for the rest.
 */
#include "player/overlays/DelayedRequests.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

DelayedRequests::DelayedRequests(Clock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {
    if (!m_clock) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        // The shared pointer keeps the elapsed timer alive for as long as a copy of the clock
        // exists.
        m_clock = [elapsed] { return elapsed->elapsed(); };
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DelayedRequests::runDue);
}

void DelayedRequests::schedule(const QString& owner, const QString& name, qint64 delayMs, std::function<void()> work) {
    cancel(owner, name);
    scheduleAnother(owner, name, delayMs, std::move(work));
}

void DelayedRequests::scheduleAnother(const QString& owner, const QString& name, qint64 delayMs,
                                      std::function<void()> work) {
    // A negative delay counts as 0. The rising order number lets requests with the same due time
    // run in the order they were added.
    m_entries.push_back({owner, name, m_clock() + std::max<qint64>(0, delayMs), m_order++, std::move(work)});
    arm();
}

void DelayedRequests::cancel(const QString& owner, const QString& name) {
    m_entries.remove_if([&](const Entry& e) { return e.owner == owner && e.name == name; });
    arm();
}

void DelayedRequests::cancelAll(const QString& owner) {
    m_entries.remove_if([&](const Entry& e) { return e.owner == owner; });
    arm();
}

bool DelayedRequests::isPending(const QString& owner, const QString& name) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return e.owner == owner && e.name == name; });
}

void DelayedRequests::runDue() {
    // The clock is read and the list searched afresh each round, so changes made by the last
    // request count at once.
    for (;;) {
        const qint64 now = m_clock();
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->due <= now && (next == m_entries.end() || it->due < next->due ||
                                   (it->due == next->due && it->order < next->order))) {
                next = it;
            }
        }
        if (next == m_entries.end()) break;
        // A request may schedule or cancel others.
        std::function<void()> work = std::move(next->work);
        // Erased before it runs, so isPending() is already false inside the work and it can
        // schedule itself again.
        m_entries.erase(next);
        work();
    }
    arm();
}

void DelayedRequests::arm() {
    if (m_entries.empty()) {
        m_timer.stop();
        return;
    }
    qint64 due = m_entries.front().due;
    for (const Entry& e : m_entries) due = std::min(due, e.due);
    // An overdue request gives 0. The one-day cap keeps the value within int; a 30-hour delay
    // fires after 24 hours, finds nothing due and is armed for the other 6.
    m_timer.start(int(std::clamp<qint64>(due - m_clock(), 0, 24 * 3600 * 1000)));
}
