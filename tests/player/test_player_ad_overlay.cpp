// The advertisement overlay: its countdown digits, the skip panel and its
// address, the addresses it follows and the resource service's reply.
#include "platform/UserDefaults.h"
#include "player/overlays/ADMaskView.h"
#include "player/overlays/SubAdView.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/PlayerChrome.h"
#include "tests/player/FakeEngineWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimAdModule.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using Digit = ADMaskView::Digit;

// Each expected pair is a digit and its x offset inside the countdown's background. Places are 9
// pixels apart, and the row shifts with its length: three digits start at 3, two at 9, and a
// single one stands at 13. Thus 125 gives 1 at 3, 2 at 12 and 5 at 21. A negative time shows as 0.
TEST(AdCountdown, DigitsAndPlacesBySeconds) {
    struct Row {
        qint64 seconds;
        QVector<Digit> digits;
    } rows[] = {
        {125, {{1, 3}, {2, 12}, {5, 21}}},
        {250, {{2, 3}, {5, 12}, {0, 21}}},
        {99, {{9, 9}, {9, 18}}},
        {10, {{1, 9}, {0, 18}}},
        {9, {{9, 13}}},
        {0, {{0, 13}}},
        {999, {{9, 3}, {9, 12}, {9, 21}}},
        // Three places: longer countdowns stand at 999, not at their last three digits.
        {1000, {{9, 3}, {9, 12}, {9, 21}}},
        {86400, {{9, 3}, {9, 12}, {9, 21}}},
        {-4, {{0, 13}}},
    };
    for (const Row& row : rows) EXPECT_EQ(ADMaskView::digitsFor(row.seconds), row.digits) << row.seconds;
}

// Runs the overlay without a player window. Its hooks read the fields below for their answers and
// append to the lists there, so a test sets the fields, acts on the view and then reads the order
// of calls.
class AdOverlayTest : public ::testing::Test {
protected:
    AdOverlayTest() : defaults(dir.path() + QStringLiteral("/defaults.plist")) {}
    // The hooks capture this fixture, so a view must not outlive it; the tests keep theirs in
    // local variables. The size matters beyond layout, because it decides whether skipping opens
    // the panel or goes straight to the address.
    std::unique_ptr<ADMaskView> overlay(QSize size) {
        ADMaskView::Hooks hooks;
        // Read on each call, so a test changes remaining and then refreshes to move the countdown
        // on.
        hooks.countDown = [this] { return remaining; };
        hooks.clickThrough = [this] { calls << "click"; };
        hooks.skipPanelOpened = [this] { calls << "opened"; };
        hooks.skipPanelClosed = [this] { calls << "closed"; };
        hooks.skipPanelClicked = [this] { calls << "panel"; };
        hooks.isFullScreen = [this] { return fullScreen; };
        hooks.exitFullScreen = [this] {
            calls << "exit";
            // The flag is lowered as a real window would do it, so a later question about full
            // screen gets the new answer.
            fullScreen = false;
        };
        hooks.openUrl = [this](const QUrl& url) { opened << url; };
        hooks.authCookie = [this] { return cookie; };
        hooks.host = [](const QString& key) {
            // The account host is deliberately plain http, which lets the tests see that the
            // relogin address comes out as https all the same.
            return key == QLatin1String("account") ? QStringLiteral("http://passport.example")
                                                   : QStringLiteral("https://vip.example");
        };
        auto view = std::make_unique<ADMaskView>(&defaults, hooks);
        view->resize(size);
        view->show();
        return view;
    }

    // Must stay declared before defaults: the constructor builds the defaults file's path from
    // this directory, and members are initialised in declaration order. The directory is also
    // removed only after defaults is gone.
    QTemporaryDir dir;
    UserDefaults defaults;
    int remaining = 0;
    bool fullScreen = false;
    // Empty means that there is no login to pass on, and the panel's address is then used as it
    // stands.
    std::optional<QString> cookie;
    QStringList calls;
    QList<QUrl> opened;
};

TEST_F(AdOverlayTest, TheCountdownShowsItsDigitsAndStopsAtZero) {
    auto view = overlay({800, 450});
    view->initCountDownTime(125);
    const QPoint bg = view->countDownBackground()->pos();
    // The background is placed from the right edge: 800 - 98 - 44 = 658.
    EXPECT_EQ(bg, QPoint(800 - 98 - 44, 10));
    for (int place = 0; place < 3; ++place) EXPECT_FALSE(view->digitView(place)->isHidden());
    EXPECT_EQ(view->digitView(0)->geometry(), QRect(bg.x() + 3, bg.y() + 6, 7, 12));
    EXPECT_EQ(view->digitView(2)->number(), 5);
    remaining = 8;
    view->refreshCountDownTime();
    // A shorter number fills the views from the right. The single digit 8 therefore uses the third
    // view, at offset 13, and the first two are hidden.
    EXPECT_TRUE(view->digitView(0)->isHidden());
    EXPECT_TRUE(view->digitView(1)->isHidden());
    EXPECT_EQ(view->digitView(2)->number(), 8);
    EXPECT_EQ(view->digitView(2)->x(), bg.x() + 13);
    remaining = 0;
    view->refreshCountDownTime();
    EXPECT_FALSE(view->isTimerRunning());
    // Reaching zero stops the timer without redrawing, so the last digit shown remains 8.
    EXPECT_EQ(view->digitView(2)->number(), 8);
    // The limit of 999 also holds for the views, not just for digitsFor.
    view->initCountDownTime(5000);
    EXPECT_EQ(view->digitView(0)->number(), 9);
    EXPECT_EQ(view->digitView(1)->number(), 9);
}

// Without a cookie the chosen address is returned unchanged. With one, the result is the relogin
// page on the account host, always https and without the port 8080 given there, carrying the
// chosen address as openurl. Schemes other than http and https give an empty address, and so does
// a cookie without an account host.
TEST(SkipPanelAddress, TheCookieGoesEncodedAndOnlyOverHttps) {
    struct Row {
        const char* chosen;
        std::optional<QString> cookie;
        const char* account;
        const char* expected;  // "" : nothing opens
    } rows[] = {
        {"https://vip.example/order/preview.action", std::nullopt, "http://passport.example",
         "https://vip.example/order/preview.action"},
        {"http://vip.example/order/preview.action", QStringLiteral("c+k/1=2&x"), "http://passport.example:8080",
         "https://passport.example/user/relogin.php?&openurl=http%3A%2F%2Fvip.example%2Forder%2Fpreview.action"
         "&authcookie=c%2Bk%2F1%3D2%26x"},
        {"javascript:alert(1)", std::nullopt, "http://passport.example", ""},
        {"file:///etc/passwd", QStringLiteral("c"), "http://passport.example", ""},
        {"ftp://vip.example/x", QStringLiteral("c"), "http://passport.example", ""},
        {"https://vip.example/o", QStringLiteral("c"), "", ""},
    };
    for (const Row& row : rows) {
        const QUrl url = ADMaskView::skipPanelClickUrl(QString::fromLatin1(row.chosen), row.cookie,
                                                       QString::fromLatin1(row.account));
        // Compared fully encoded, so the escapes themselves are checked. In the cookie "c+k/1=2&x"
        // a bare & would end the value early, and a bare + could be read as a space.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromLatin1(row.expected)) << row.chosen;
    }
}

// The same press is tried at two sizes: 800 by 450 opens the panel and no address, while 480 by
// 300 opens the address and no panel.
TEST_F(AdOverlayTest, SkipOpensThePanelOrInASmallWindowTheAddressAndNeverLogsTheCookie) {
    cookie = QStringLiteral("SECRET-cookie-42");
    // Created before either overlay, so the final check covers the log lines of both.
    LogCapture capture;
    auto big = overlay({800, 450});
    big->skipAD();
    EXPECT_EQ(calls, QStringList{"opened"});
    EXPECT_TRUE(opened.isEmpty());
    // The panel's address: the order page through the relogin page.
    const QUrl panel = big->skipPanel()->clickUrl();
    EXPECT_EQ(panel.scheme(), QStringLiteral("https"));
    EXPECT_EQ(QUrlQuery(panel).queryItemValue(QStringLiteral("authcookie")), *cookie);
    EXPECT_EQ(big->skipAdUrl(), QStringLiteral("https://vip.example/order/preview.action"));
    // A second press while the panel is open does nothing.
    big->hideSubView(false);
    big->skipAD();
    EXPECT_EQ(calls, QStringList{"opened"});
    // A click on the panel in full screen leaves it first.
    fullScreen = true;
    big->skipPanel()->click();
    // The order counts: the panel's click is reported first, then full screen is left. The missing
    // second "opened" shows again that the repeated press had no effect.
    EXPECT_EQ(calls, (QStringList{"opened", "panel", "exit"}));
    EXPECT_EQ(opened, QList<QUrl>{panel});
    big->skipPanel()->close();
    EXPECT_EQ(calls.last(), QStringLiteral("closed"));

    // Both lists are emptied so that what follows belongs to the small window alone.
    calls.clear();
    opened.clear();
    auto small = overlay({480, 300});
    small->skipAD();
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().host(), QStringLiteral("passport.example"));
    EXPECT_TRUE(small->isSubViewHidden());
    for (const QString& line : capture.lines()) EXPECT_FALSE(line.contains(*cookie)) << line.toStdString();
}

TEST_F(AdOverlayTest, TheServicesPanelAddressIsKeptOnlyWhenItIsAWebAddress) {
    struct Row {
        const char* url;
        bool kept;
    } rows[] = {{"https://vip.example/offer", true},
                {"http://vip.example/offer2", true},
                {"javascript:void(0)", false},
                {"file:///tmp/x.html", false}};
    for (const Row& row : rows) {
        // An address kept by an earlier row would otherwise still be there when a rejected one is
        // checked.
        defaults.removeObjectForKey(QStringLiteral("skipAdClickUrl"));
        auto view = overlay({800, 450});
        // The address is pasted into the JSON without escaping, so a row must not contain quotes
        // or backslashes.
        const QByteArray body = QByteArray(R"({"items":[{"kvs":{"url":")") + row.url + R"("}}]})";
        view->resourcesArrived(body);
        // Both sides are truth values: a rejected address must differ from what the view and the
        // defaults hold, whatever that is.
        EXPECT_EQ(view->skipAdUrl() == QLatin1String(row.url), row.kept) << row.url;
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("skipAdClickUrl")) == QLatin1String(row.url), row.kept);
        view->skipAD();
        // After a rejected reply the panel must still have an http or https address to open.
        EXPECT_TRUE(view->skipPanel()->clickUrl().scheme().startsWith(QStringLiteral("http"))) << row.url;
    }
    // Remembered from an earlier run, without a reply in this one.
    defaults.setObject(QStringLiteral("https://vip.example/remembered"), QStringLiteral("skipAdClickUrl"));
    auto view = overlay({800, 450});
    view->skipAD();
    EXPECT_EQ(view->skipPanel()->clickUrl(), QUrl(QStringLiteral("https://vip.example/remembered")));
}

// Only the release of the button is sent, so that alone is enough to count as a click.
TEST_F(AdOverlayTest, AClickOnThePictureLeavesFullScreenAndClicksThrough) {
    auto view = overlay({800, 450});
    const auto release = [&view](QPoint at) {
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &up);
    };
    // The countdown's place takes no click.
    release(QPoint(800 - 115, 20));
    EXPECT_TRUE(calls.isEmpty());
    fullScreen = true;
    release(QPoint(300, 200));
    // Full screen is left before the click goes through.
    EXPECT_EQ(calls, (QStringList{"exit", "click"}));
}

// Uses the simulated services in place of hand-made hooks, so the request, the reply and the image
// take their real path through the player window.
class AdOverlayServiceTest : public SimulatorTest {};

TEST_F(AdOverlayServiceTest, TheWindowAsksTheResourceServiceForTheSkipPanel) {
    FakePlayerEngine* engine = nullptr;
    PlayerWindowController pwc;
    // Installed before the window is shown, so that showing it already works with the fake engine.
    useFakeEngine(pwc, engine);
    pwc.showWindow();
    ADMaskView* mask = pwc.chrome()->adMask();
    // The image is the last thing to arrive, as its address comes with the reply. Waiting for it
    // keeps the checks below from running before the reply has been handled.
    ASSERT_TRUE(waitFor([&] { return mask->skipPanel()->bkImage().size() == QSize(480, 290); }, 10000));
    EXPECT_EQ(mask->skipAdUrl(), sim.baseUrl() + "/ads/order");
    // The window stores the address in the standard defaults, not in a separate file as the
    // fixture above does.
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("skipAdClickUrl")), sim.baseUrl() + "/ads/order");
    const auto asked = sim.requestsTo(QString::fromLatin1(SimAds::kSkipPanelResourcePath));
    // Exactly one request is expected; asking again for the same window would fail here.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().query, srcQuery());
}

}  // namespace
