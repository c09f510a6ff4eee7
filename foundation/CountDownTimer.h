#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QTimer;

// Counts down and reports each remaining count (the full count first, then one
// less per tick, 0 last) to a receiver on the main thread. Lives on the main
// thread; startTimer may be called from any thread.
class CountDownTimer : public QObject {
    Q_OBJECT
public:
    explicit CountDownTimer(QObject* parent = nullptr);
    ~CountDownTimer() override;

    // Starts or restarts the countdown shortly afterwards on the main thread.
    // Reports are queued to the main thread and stop once `target` is
    // destroyed (the count still runs down), the countdown is cancelled or
    // started again; a null target or an empty `report` gets no reports.
    void startTimer(double count, QObject* target, std::function<void(double)> report);
    // Stops the running countdown and drops a start not yet carried out.
    void cancelTimer();

    bool isRunning() const;
    void setTickIntervalForTesting(int ms);

private:
    void restart(double count, QObject* target, std::function<void(double)> report);
    void countDown();
    void stopTicking();

    QTimer* m_timer = nullptr;
    QPointer<QObject> m_target;
    std::function<void(double)> m_report;
    double m_countTime = 0;
    int m_tickMs = 1000;
    // Bumped by every start and cancel, so a queued start or report that was
    // overtaken is dropped.
    std::atomic<quint64> m_generation{0};
};
