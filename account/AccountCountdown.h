#pragma once

#include <QObject>

#include <functional>
#include <memory>

class CountDownTimer;

// The one countdown of a login view, shared by the QR code and the SMS code:
// starting it stops a running one. The tick gets the remaining seconds, the
// full count at once and 0 last, on the main thread.
class AccountCountdown {
public:
    virtual ~AccountCountdown() = default;
    virtual void startTimer(int seconds, std::function<void(int remaining)> tick) = 0;
    virtual void cancelTimer() = 0;
    virtual bool isRunning() const = 0;
};

// Once a second, on the foundation's countdown timer.
class SecondsCountdown : public AccountCountdown {
public:
    // `tickMs`: the length of a second (tests shorten it).
    explicit SecondsCountdown(int tickMs = 1000);
    ~SecondsCountdown() override;
    void startTimer(int seconds, std::function<void(int remaining)> tick) override;
    void cancelTimer() override;
    bool isRunning() const override;

private:
    std::unique_ptr<QObject> m_target;
    std::unique_ptr<CountDownTimer> m_timer;
};
