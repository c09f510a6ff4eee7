// The episode strip: its paging, the card titles and a card's click.
#include "foundation/KVideo.h"
#include "platform/NotificationCenter.h"
#include "player/overlays/DelayedRequests.h"
#include "player/overlays/EpisodeStrip.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// The order number is also written into the name, so cards can be told apart by either.
KVideoPtr episode(qint64 order) {
    auto video = std::make_shared<KVideo>();
    video->setVideoorder(order);
    video->setTvName(QStringLiteral("第%1集").arg(order));
    return video;
}

// Orders start at 1 while list positions start at 0: the card at position 12 shows episode 13.
QList<KVideoPtr> episodes(int count) {
    QList<KVideoPtr> list;
    for (int i = 1; i <= count; ++i) list << episode(i);
    return list;
}

// The strip uses both the window and the request queue, so it is declared last and destroyed
// first. The hooks are left empty, as these tests need no pictures.
struct StripFixture {
    qint64 now = 0;
    QWidget window;
    DelayedRequests requests{[this] { return now; }};
    SeriesViewController strip{&window, &requests, SeriesViewController::Hooks{}};
    explicit StripFixture(int width) {
        window.resize(width, 480);
        window.show();
        // The argument is the strip's bottom edge in the window, not its top; the geometry test
        // relies on this.
        strip.reLayout(400);
    }
};

// The strip is 24 narrower than the window, 12 on each side. A card of 116 plus a gap of 13 makes
// a step of 129, so six cards take 774 and five take 645. At 252 the remaining 228 is wider than
// one step and still holds no card, so a card needs more room than its own step.
TEST(EpisodeStrip, GeometryFollowsTheWindowsWidth) {
    struct Case {
        int window;
        unsigned back, max, container;
    };
    for (const Case& c : {Case{1024, 1000, 6, 774}, Case{800, 776, 5, 645}, Case{252, 228, 0, 0}, Case{200, 176, 0, 0},
                          Case{100, 76, 0, 0}}) {
        SCOPED_TRACE(c.window);
        const unsigned back = SeriesViewController::calculateBackViewMaxWidth(c.window);
        EXPECT_EQ(back, c.back);
        EXPECT_EQ(SeriesViewController::calculateCardMaxAmount(back), c.max);
        EXPECT_EQ(SeriesViewController::calculateCardContainerMaxWidth(back), c.container);
    }
    StripFixture f(1024);
    EXPECT_EQ(f.strip.view()->geometry(), QRect(12, 400 - 103, 1000, 103));
    f.strip.fillWithData(episodes(3));
    ASSERT_EQ(f.strip.seriesViews().size(), 3);
    // The third card starts two steps in: 2 * 129 = 258.
    EXPECT_EQ(f.strip.seriesViews().at(2)->geometry(), QRect(258, 19, 116, 65));
    EXPECT_EQ(f.strip.seriesViews().at(2)->parentWidget()->parentWidget()->geometry().x(), 118);
}

TEST(EpisodeStrip, PagesFortyCardsFromThePlayingOne) {
    StripFixture f(1024);
    f.strip.fillWithData(episodes(40));
    // The play index counts from 1, while temp() and the card list count from 0, so 13 puts card
    // 12 first.
    f.strip.setPlayIndex(13);
    EXPECT_EQ(f.strip.temp(), 12);
    EXPECT_TRUE(f.strip.seriesViews().at(12)->isPlayOn());
    EXPECT_FALSE(f.strip.seriesViews().at(11)->isPlayOn());
    f.strip.setHidden(false);
    EXPECT_FALSE(f.strip.isHidden());
    // The scroll offset is the first card's position times the step: 12 * 129 = 1548.
    EXPECT_EQ(f.strip.scrollX(), 1548);

    std::vector<qint64> left;
    // Each press goes back a page of six, from 12 to 6 to 0, and the third press stays at 0.
    for (int i = 0; i < 3; ++i) {
        f.strip.leftBtnPressed();
        left.push_back(f.strip.temp());
    }
    EXPECT_EQ(left, (std::vector<qint64>{6, 0, 0}));

    f.strip.setPlayIndex(13);
    std::vector<qint64> right;
    // From 12 the pages start at 18, 24, 30 and 36. The next would start at 42, past the 40 cards,
    // so the last press changes nothing. The final page keeps its start at 36 and shows just four
    // cards.
    for (int i = 0; i < 5; ++i) {
        f.strip.rightBtnPressed();
        right.push_back(f.strip.temp());
    }
    EXPECT_EQ(right, (std::vector<qint64>{18, 24, 30, 36, 36}));
    EXPECT_EQ(f.strip.scrollX(), 36 * 129);

    // A layout hides the strip and returns it to its first page, unmarked.
    f.strip.reLayout(400);
    EXPECT_TRUE(f.strip.isHidden());
    EXPECT_EQ(f.strip.temp(), 0);
    EXPECT_FALSE(f.strip.seriesViews().at(12)->isPlayOn());
}

// Covers two different ways of having nothing to page: a window too narrow for one card, and a
// wide one with an empty list.
TEST(EpisodeStrip, WithoutRoomForACardPagingStays) {
    StripFixture f(200);
    f.strip.fillWithData(episodes(5));
    f.strip.rightBtnPressed();
    EXPECT_EQ(f.strip.temp(), 0);
    f.strip.leftBtnPressed();
    EXPECT_EQ(f.strip.temp(), 0);
    StripFixture empty(1024);
    empty.strip.fillWithData({});
    empty.strip.rightBtnPressed();
    EXPECT_EQ(empty.strip.temp(), 0);
}

// The cases fix the order of precedence: playing beats the date, the date beats the recommended
// name, and the episode number is what remains.
TEST(EpisodeStrip, CardTitles) {
    struct Case {
        const char* name;
        bool playing;
        const char* journal;
        bool recommended;
        const char* tvName;
        const char* title;
    };
    for (const Case& c : {
             Case{"numbered", false, nullptr, false, "山海长歌", "第3集"},
             Case{"dated", false, "20260301", false, "山海长歌", "第20260301期"},
             Case{"dated and recommended", false, "20260301", true, "山海长歌", "第20260301期"},
             Case{"recommended, 6 characters", false, nullptr, true, "一二三四五六", "一二三四五六"},
             Case{"recommended, 7 characters", false, nullptr, true, "一二三四五六七", "一二三四五六…"},
             Case{"playing", true, "20260301", true, "山海长歌", "播放中"},
         }) {
        SCOPED_TRACE(c.name);
        KVideo video;
        video.setVideoorder(3);
        // A null journal means the field is left untouched, not set to an empty text.
        if (c.journal) video.setJournal(c.journal);
        video.setIsRecommended(c.recommended);
        video.setTvName(c.tvName);
        EXPECT_EQ(SeriesCard::titleText(&video, c.playing), QString(c.title));
    }
    const QString desc28 = QString(28, QChar(u'字'));
    EXPECT_EQ(SeriesCard::hoverText(desc28), desc28);
    // The limit is 28 characters: exactly 28 stay whole, and a 29th is replaced by the ellipsis.
    EXPECT_EQ(SeriesCard::hoverText(desc28 + "多"), desc28 + "…");
}

// The first leave at 0 would hide the strip at 2000, but the pointer returns at 1500 and cancels
// that, so it still shows at 2500. Leaving again at 2500 starts a full two seconds, which end at
// exactly 4500.
TEST(EpisodeStrip, HidesItselfTwoSecondsAfterThePointerLeft) {
    StripFixture f(1024);
    f.strip.fillWithData(episodes(3));
    f.strip.setHidden(false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(f.strip.view(), &leave);
    f.now = 1500;
    f.requests.runDue();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(f.strip.view(), &enter);
    f.now = 2500;
    f.requests.runDue();
    EXPECT_FALSE(f.strip.isHidden());
    QCoreApplication::sendEvent(f.strip.view(), &leave);
    f.now = 4500;
    f.requests.runDue();
    EXPECT_TRUE(f.strip.isHidden());
}

TEST(EpisodeStrip, PicturesComeFromTheWebOrOfflineFromBesideTheDownload) {
    QTemporaryDir dir;
    QImage picture(116, 65, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The data is PNG although the name ends in .jpg, so the strip has to load it by content. The
    // file lies in the folder that the video's file path points to; the .rvf itself is never
    // created.
    ASSERT_TRUE(picture.save(dir.path() + "/ep1.jpg", "PNG"));
    bool reachable = false;
    QStringList fetched;
    QWidget window;
    window.resize(1024, 480);
    DelayedRequests requests([] { return qint64(0); });
    SeriesViewController::Hooks hooks;
    // Captured by reference, so flipping the flag later changes the answer for the same strip.
    hooks.isReachable = [&reachable] { return reachable; };
    hooks.loadPicture = [&fetched](const QUrl& url, QObject*, std::function<void(const QImage&)> done) {
        fetched << url.toString();
        QImage image(116, 65, QImage::Format_RGB32);
        image.fill(Qt::blue);
        done(image);
    };
    hooks.background = [](std::function<void()> work) { work(); };
    SeriesViewController strip(&window, &requests, hooks);
    strip.reLayout(400);
    KVideoPtr video = episode(1);
    video->setVideoImage("http://h/ep1.jpg");
    video->setFilePath(dir.path() + "/ep1.rvf");

    strip.fillWithData({video});
    // Waits because the offline picture may reach the card through the event loop, even though the
    // background hook runs its work at once.
    ASSERT_TRUE(waitFor([&] { return strip.seriesViews().at(0)->hasPicture(); }, 2000));
    EXPECT_TRUE(fetched.isEmpty());

    reachable = true;
    // The second fill goes to the web although the local file is still there. The loader hook
    // calls back immediately, so no wait is needed.
    strip.fillWithData({video});
    EXPECT_EQ(fetched, QStringList{"http://h/ep1.jpg"});
    EXPECT_TRUE(strip.seriesViews().at(0)->hasPicture());
}

TEST(EpisodeStrip, ACardPostsItsVideo) {
    StripFixture f(1024);
    const QList<KVideoPtr> list = episodes(3);
    f.strip.fillWithData(list);
    KVideoPtr clicked;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("SERIESCARD_CLICKED", &receiver, [&clicked](const Notification& n) {
        clicked = n.userInfo.value("VALUE").value<KVideoPtr>();
    });
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // A release with no press before it is enough for the card to post its video.
    QCoreApplication::sendEvent(f.strip.seriesViews().at(1), &release);
    // Compares shared pointers, so the notification must carry the very object the strip was
    // filled with, not an equal copy.
    EXPECT_EQ(clicked, list.at(1));
    NotificationCenter::defaultCenter().removeObserver(&receiver);
}

}  // namespace
