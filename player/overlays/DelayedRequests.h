#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <list>

// One-shot delayed requests of the player window, each under a name and an
// owner (the part that schedules it), run on the main thread when due. The
// clock is handed in, so tests move time themselves and call runDue().
class DelayedRequests : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;  // milliseconds, never going back
    // Null clock: the monotonic clock.
    explicit DelayedRequests(Clock clock = {}, QObject* parent = nullptr);

    // Cancels a pending request of the same owner and name first.
    void schedule(const QString& owner, const QString& name, qint64 delayMs, std::function<void()> work);
    // Keeps a pending one: both run.
    void scheduleAnother(const QString& owner, const QString& name, qint64 delayMs, std::function<void()> work);
    void cancel(const QString& owner, const QString& name);
    // Every pending request of one owner; the others stay.
    void cancelAll(const QString& owner);
    bool isPending(const QString& owner, const QString& name) const;

    // The time on the clock, ms.
    qint64 now() const { return m_clock(); }
    // Runs the requests that are due now, earliest first.
    void runDue();

private:
    struct Entry {
        QString owner, name;
        qint64 due;
        quint64 order;
        std::function<void()> work;
    };
    void arm();

    Clock m_clock;
    std::list<Entry> m_entries;
    quint64 m_order = 0;
    QTimer m_timer;
};
