// The login view's one countdown, shared by the QR code and the SMS code.
#include "account/AccountCountdown.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
// Runs a second countdown on the same tick length through its whole count:
// its ticks are queued after anything the one under test had queued or
// would have ticked meanwhile, so when they are all in, that moment has passed.
void waitForLaterTicks(int tickMs) {
    SecondsCountdown later(tickMs);
    QList<int> ticks;
    later.startTimer(3, [&](int n) { ticks << n; });
    ASSERT_TRUE(waitFor([&] { return ticks.size() == 4; }));
}
}  // namespace

TEST(SecondsCountdownTest, StartingAgainStopsTheFirstUseAndCancelDropsQueuedTicks) {
    SecondsCountdown countdown(5);
    QList<int> qr, sms;
    countdown.startTimer(3, [&](int n) { qr << n; });
    ASSERT_TRUE(waitFor([&] { return !qr.isEmpty(); }));
    countdown.startTimer(3, [&](int n) { sms << n; });
    ASSERT_TRUE(waitFor([&] { return sms.size() == 4; }));
    EXPECT_EQ(sms, (QList<int>{3, 2, 1, 0}));
    const QList<int> qrSeen = qr;
    EXPECT_LT(qrSeen.size(), 4) << "the QR count stopped when the SMS count started";
    waitForLaterTicks(5);
    EXPECT_EQ(qr, qrSeen);
    EXPECT_FALSE(countdown.isRunning());

    QList<int> cancelled;
    countdown.startTimer(60, [&](int n) { cancelled << n; });
    countdown.cancelTimer();
    waitForLaterTicks(5);
    EXPECT_TRUE(cancelled.isEmpty()) << "a tick queued before the cancel is dropped";
}
