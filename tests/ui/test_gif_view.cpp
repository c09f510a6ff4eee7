/*
 * Builds small GIFs in memory, decodes them through AnimatedImage and drives a GifView to check
 * which frame is drawn, where it lands and how the timer and the frame index move. Pictures reach
 * the view directly through setImage, or over HTTP through setImageURL from a local simulator.
 * Grabbing the view is itself a step: the redraw shows a frame and moves the index on, so the
 * order of grabs and index checks matters.
 */
#include "tests/ui/GifBuilder.h"
#include "ui/GifView.h"
#include "platform/HttpClient.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/ViewsTestUtil.h"

#include <QBuffer>
#include <QTest>
#include <QTimer>

#include <set>

namespace {

const QColor kRed(0xff, 0, 0);
const QColor kBlue(0, 0, 0xff);
const QColor kGreen(0, 0xff, 0);

// delayCs is in hundredths of a second, the unit GIF stores, while the view's timer counts
// milliseconds: a delay of 2 reads back as 20.
AnimatedImage gif(int width, int height, const std::vector<QColor>& frames, int delayCs) {
    return AnimatedImage::fromData(makeGif(width, height, frames, delayCs));
}

QByteArray pngBytes(const QColor& colour) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open before save() can write to it, and the format is named because a
    // buffer has no file suffix to derive it from.
    buffer.open(QIODevice::WriteOnly);
    solidImage(20, 20, colour).save(&buffer, "PNG");
    return bytes;
}

// A view on a white ground, so that undrawn pixels are white.
struct WhiteGifView : GifView {
    WhiteGifView() {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        // The placement cases are worked out for this size, and (50, 50) is its centre.
        resize(100, 100);
    }
};

}  // namespace

TEST(AnimatedImageTest, ReadsEveryFrameAndTheFirstDelay) {
    const AnimatedImage image = gif(8, 6, {kRed, kBlue}, 2);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(8, 6));
    EXPECT_EQ(image.frameCount(), 2);
    EXPECT_EQ(image.currentFrameDuration(), 20);
    EXPECT_TRUE(pixelIs(image.frameAt(0).convertToFormat(QImage::Format_ARGB32), 3, 3, kRed));
    EXPECT_TRUE(pixelIs(image.frameAt(1).convertToFormat(QImage::Format_ARGB32), 3, 3, kBlue));

    // Still pictures have no frames; what does not decode is no image.
    const AnimatedImage still = AnimatedImage::fromData(pngBytes(kRed));
    EXPECT_FALSE(still.isNull());
    EXPECT_EQ(still.frameCount(), 0);
    EXPECT_TRUE(AnimatedImage::fromData("not an image").isNull());
}

TEST(GifViewTest, EachRedrawShowsTheNextFrameAndWrapsAround) {
    WhiteGifView view;
    view.setImage(gif(100, 100, {kRed, kBlue, kGreen}, 5));
    ASSERT_NE(view.gifbitmapRep(), nullptr);
    ASSERT_NE(view.giftimer(), nullptr);
    EXPECT_EQ(view.giftimer()->interval(), 50);

    struct Step {
        QColor shown;
        qint64 nextIndex;
    };
    // The index names the frame to draw next, so after a redraw it is one past the frame shown.
    // After green it rests at 3, the frame count; the next redraw shows frame 0 again and leaves
    // 1, which is why 0 does not come back in this table.
    for (const Step& step : {Step{kRed, 1}, Step{kBlue, 2}, Step{kGreen, 3}, Step{kRed, 1}, Step{kBlue, 2}}) {
        EXPECT_TRUE(pixelIs(grabImage(view), 50, 50, step.shown));
        EXPECT_EQ(view.currentFrameIdx(), step.nextIndex);
    }
}

TEST(GifViewTest, TimerStepsThroughTenFramesAtTheFirstDelay) {
    std::vector<QColor> frames;
    for (int i = 0; i < 10; ++i) frames.push_back(i % 2 ? kBlue : kRed);
    WhiteGifView view;
    view.setImage(gif(10, 10, frames, 2));
    ASSERT_NE(view.giftimer(), nullptr);
    EXPECT_EQ(view.giftimer()->interval(), 20);
    EXPECT_TRUE(view.giftimer()->isActive());
    // The index moves when the view paints, and Qt sends no paint events to a hidden widget, so
    // the window has to be up before the polling starts.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Watch the index run up to the tenth frame and start over.
    std::set<qint64> seen;
    bool wrapped = false;
    qint64 last = view.currentFrameIdx();
    EXPECT_TRUE(waitFor(
        [&] {
            const qint64 now = view.currentFrameIdx();
            seen.insert(now);
            // The index grows by one per draw, so a smaller value than the last one polled means
            // that the loop has restarted, for example 10 followed by 1.
            if (now < last) wrapped = true;
            last = now;
            // 10 is where the index rests once the tenth frame is drawn. A frame lasts 20 ms, so a
            // poll can miss that value; the wait then runs on through further loops until it has
            // been caught, for at most 5 seconds.
            return wrapped && seen.count(10) == 1;
        },
        5000));
}

// The expected rectangle is fractional because centring can land on half a pixel: 100 x 400
// shrinks by 4 to 25 x 100, and (100 - 25) / 2 puts its left edge at 37.5.
struct PlacementCase {
    QSize image;
    QRectF drawn;  // in a 100 x 100 view
};

class GifPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(GifPlacementTest, CentresTheFrameShrunkToFit) {
    const PlacementCase c = GetParam();
    EXPECT_EQ(GifView::frameRect(c.image, QSizeF(100, 100)), c.drawn);

    WhiteGifView view;
    view.setImage(gif(c.image.width(), c.image.height(), {kRed}, 10));
    const QImage image = grabImage(view);
    // One pixel is taken off each side so that the samples stay clear of edges blended by scaling
    // or half-pixel positions. For the 37.5 case the rectangle rounds to x 38 to 62, and the
    // samples are taken at 39 and 61.
    const QRect inside = c.drawn.toRect().adjusted(1, 1, -1, -1);
    EXPECT_TRUE(pixelIs(image, inside.left(), inside.top(), kRed));
    EXPECT_TRUE(pixelIs(image, inside.right(), inside.bottom(), kRed));
    // White is looked for just outside the frame, and only if there is a margin; without the check
    // a frame that touches the top would be sampled at y = -1.
    if (c.drawn.top() >= 1) {
        EXPECT_TRUE(pixelIs(image, 50, int(c.drawn.top()) - 1, Qt::white));
    }
    if (c.drawn.left() >= 1) {
        EXPECT_TRUE(pixelIs(image, int(c.drawn.left()) - 1, 50, Qt::white));
    }
}

// A wide image is limited by its width (200 x 100 halves, leaving 25 above and below) and a tall
// one by its height. 50 x 50 keeps its size, as frames are shrunk but not enlarged.
INSTANTIATE_TEST_SUITE_P(Sizes, GifPlacementTest,
                         ::testing::Values(PlacementCase{QSize(200, 100), QRectF(0, 25, 100, 50)},
                                           PlacementCase{QSize(50, 50), QRectF(25, 25, 50, 50)},
                                           PlacementCase{QSize(100, 400), QRectF(37.5, 0, 25, 100)},
                                           PlacementCase{QSize(100, 100), QRectF(0, 0, 100, 100)}));

TEST(GifViewTest, StillImageIsNotDrawn) {
    WhiteGifView view;
    // The view takes the picture in, but with no frames to play it has neither bitmap nor timer,
    // and the white ground stays bare.
    view.setImage(AnimatedImage::fromData(pngBytes(kRed)));
    EXPECT_FALSE(view.image().isNull());
    EXPECT_EQ(view.gifbitmapRep(), nullptr);
    EXPECT_EQ(view.giftimer(), nullptr);
    EXPECT_TRUE(pixelIs(grabImage(view), 50, 50, Qt::white));
}

TEST(GifViewTest, NullImageLeavesTheAnimationRunningAndANewOneRestartsIt) {
    WhiteGifView view;
    view.setImage(gif(10, 10, {kRed, kBlue}, 3));
    QTimer* timer = view.giftimer();
    ASSERT_NE(timer, nullptr);
    // One redraw moves the index off 0, so that a null image that restarted the animation would be
    // noticed below.
    grabImage(view);
    ASSERT_EQ(view.currentFrameIdx(), 1);

    view.setImage(AnimatedImage());
    EXPECT_EQ(view.giftimer(), timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(view.image().frameCount(), 2);
    EXPECT_EQ(view.currentFrameIdx(), 1);

    // Colour and delay differ from the first animation, so anything left over from it would show.
    view.setImage(gif(10, 10, {kGreen, kBlue}, 4));
    ASSERT_NE(view.giftimer(), nullptr);
    EXPECT_EQ(view.giftimer()->interval(), 40);
    // Read before the grab on the next line, which moves the index to 1.
    EXPECT_EQ(view.currentFrameIdx(), 0);
    EXPECT_TRUE(pixelIs(grabImage(view), 50, 50, kGreen));
}

class GifViewUrlTest : public ::testing::Test {
protected:
    TestHome home;
    ServiceSimulator sim;
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    QString url(const QString& path) const { return sim.baseUrl() + path; }
};

TEST_F(GifViewUrlTest, ShowsWhatTheAddressServes) {
    SimReply reply;
    reply.body = makeGif(30, 20, {kRed, kBlue}, 5);
    reply.contentType = "image/gif";
    sim.setReply("GET", "/code.gif", reply);

    WhiteGifView view;
    view.setImageURL(url("/code.gif"));
    ASSERT_TRUE(waitFor([&] { return !view.image().isNull(); }));
    EXPECT_EQ(view.image().size(), QSize(30, 20));
    EXPECT_NE(view.giftimer(), nullptr);
    ASSERT_EQ(sim.requestsTo("/code.gif").size(), 1u);
    EXPECT_EQ(sim.requestsTo("/code.gif")[0].method, QStringLiteral("GET"));
}

TEST_F(GifViewUrlTest, FailuresLeaveTheViewAsItWas) {
    sim.setReply("GET", "/missing.gif", SimReply::text("gone", 404));
    sim.setReply("GET", "/page.gif", SimReply::text("<html>not a picture</html>", 200));

    // An empty list of operations means that the client has finished with the request, failed or
    // not.
    const auto noRequestInFlight = [] { return HttpClient::shared().operations().isEmpty(); };
    WhiteGifView view;
    view.setImage(gif(10, 10, {kRed, kBlue}, 3));
    QTimer* timer = view.giftimer();
    for (const char* path : {"/missing.gif", "/page.gif"}) {
        view.setImageURL(url(QString::fromLatin1(path)));
        ASSERT_TRUE(waitFor([&] { return sim.requestsTo(QString::fromLatin1(path)).size() == 1; }));
        // The simulator having seen the request is not enough: the view could look unchanged just
        // because the reply is still on its way.
        ASSERT_TRUE(waitFor(noRequestInFlight));
        EXPECT_EQ(view.image().size(), QSize(10, 10)) << path;
        EXPECT_EQ(view.giftimer(), timer) << path;
    }
    // Nothing listening there at all.
    sim.stop();
    // No server can count this request, so the client's list running empty is the one sign that
    // the attempt is over.
    view.setImageURL(QStringLiteral("http://127.0.0.1:9/none.gif"));
    ASSERT_TRUE(waitFor(noRequestInFlight));
    EXPECT_EQ(view.image().size(), QSize(10, 10));
}
