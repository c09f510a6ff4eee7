// The thumbnails over the slider, the quality list and the episode strip in
// the running player window, against the simulator and a recording engine.
// Pictures of them are saved when MC_SCREENSHOT_DIR names a folder (run
// under a display to see the video area as well).
#include "foundation/AppGlobals.h"
#include "foundation/VideosAlbumEngine.h"
#include "platform/NotificationCenter.h"
#include "player/KrelGLView.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/PreviewImageManager.h"
#include "player/ScreenSaverInhibitor.h"
#include "player/VideoInfoFetcher.h"
#include "player/overlays/IdleHider.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayerControllerDelegate.h"
#include "player/overlays/PreviewHover.h"
#include "player/overlays/PreviewThumbnails.h"
#include "tests/player/FakePlayerEngine.h"
#include "tests/player/PlayerTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Grants each inhibit request at once, before inhibit returns, with the fixed cookie 1, and
// ignores the release. The controller can then start and stop playback with no desktop service
// behind it.
class QuietSaver : public ScreenSaverBackend {
public:
    void inhibit(const QString&, const QString&, CookieHandler done) override { done(true, 1); }
    void uninhibit(quint32) override {}
};

// Delivers a whole left click directly to the widget. sendEvent does no hit testing, so (5, 5)
// reaches this widget even where a child lies on top, and the handlers have run by the time click
// returns.
void click(QWidget* widget) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    // The buttons argument is the state after the event: left is down after the press, nothing is
    // down after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Does nothing unless the variable is set, so ordinary runs leave no pictures behind. A failed
// ASSERT in here leaves just this helper, and the calling test goes on.
void saveShot(QWidget* window, const char* name) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(window->grab().save(QDir(dir).filePath(QString::fromLatin1(name))));
}

class PlayerPopupsTest : public PlayerSimTest {
protected:
    void SetUp() override {
        // The base goes first because the lines below already use home.
        PlayerSimTest::SetUp();
        isNetworkReachable = true;
        previews = std::make_shared<PreviewImageManager>(home.path() + "/previewImages/");
        pwc = std::make_unique<PlayerWindowController>();
        // Ownership goes to the caller of the factory while the fixture keeps a plain pointer for
        // scripting and reading calls. Should the factory run again, engine points to the newer
        // fake.
        pwc->setEngineFactory([this] {
            auto fake = std::make_unique<FakePlayerEngine>();
            engine = fake.get();
            return fake;
        });
        pwc->setInfoFetcher(std::make_unique<VideoInfoFetcher>(&albums));
        pwc->setPreviewImageStore(previews);
        pwc->setScreenSaverInhibitor(std::make_unique<ScreenSaverInhibitor>(std::make_unique<QuietSaver>()));
        // Real time, which a test may move on.
        realClock.start();
        // The overlays see real elapsed time plus movedMs. After 200 ms of real time and
        // later(4000) the clock reads 4200, so tests can either wait in real time or jump.
        pwc->setOverlayClock([this] { return realClock.elapsed() + movedMs; });
        // The hooks above are installed before the window is shown, since the engine is expected
        // to exist as soon as this returns.
        pwc->showWindow();
        pwc->playerWindow()->resize(800, 480);
        frame = pwc->overlays();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use engine without
        // checking it again.
        ASSERT_NE(engine, nullptr);
        // Without an animation the list has its final state when a call returns, and the tests can
        // check it on the next line.
        frame->qualityList()->setAnimationDuration(0);
    }
    void TearDown() override {
        // The controller goes while the base's environment is still up. engine and frame must not
        // be used after this.
        pwc.reset();
        PlayerSimTest::TearDown();
    }
    // The first episode of the series plays, its list and sprites fetched.
    void playFirstEpisode() {
        // Builds the request as a caller of the player would, then plays the engine's part by
        // hand: state change, start, and the state it holds from then on.
        auto info = std::make_shared<PlayInfo>();
        const qint64 tvId = seriesEpisode(1);
        info->setAlbumId(QString::number(kSeriesAlbum));
        info->setTvId(QString::number(tvId));
        info->setVid(KVid{vidOf(tvId), 2});
        info->setVidlist({*info->vid()});
        info->setPlaySource("036000000");
        info->setCategoryId(2);
        info->setIsQueryPlaytime(false);
        // Three streams with 2 as the current one. The quality list adds the automatic entry in
        // front, so index 0 is automatic, 1 is stream 1, 2 is stream 2 and 3 is stream 4.
        engine->setBitStreams({1, 2, 4}, 2);
        // A length of 4000 ms is short enough for the first sprite picture to serve every tile,
        // which the thumbnail test counts on.
        engine->setTimes(2000, 4000);
        pwc->playMovieByInfo(info, true);
        engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnPlayerStateChanged(16); });
        engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnPlayerStart(); });
        engine->setState(16);
        // The episode list and the sprite arrive independently and in either order, so each has
        // its own wait.
        ASSERT_TRUE(waitFor([&] { return frame->episodeStrip()->seriesViews().size() == 5; }, 10000));
        ASSERT_TRUE(waitFor([&] { return frame->thumbnails()->sprites().hasImageAt(0); }, 10000));
    }

    // `ms` later: what falls due meanwhile runs.
    void later(qint64 ms) {
        // The clock moves first, then the due requests run on the caller's stack. Their effects
        // can be checked as soon as this returns.
        movedMs += ms;
        frame->requests().runDue();
    }
    // A move with no button held, sent straight to the widget. The position is the same each time,
    // so what differs between calls is the widget that gets it.
    static void moveOver(QWidget* widget) {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }

    QElapsedTimer realClock;
    qint64 movedMs = 0;
    // Declared before pwc because the info fetcher given to the controller holds a plain pointer
    // to it, and members are destroyed in reverse order.
    VideosAlbumEngine albums;
    // Shared with the controller, so a test reads the very store that playback fills.
    std::shared_ptr<PreviewImageManager> previews;
    std::unique_ptr<PlayerWindowController> pwc;
    // Not owned, like frame below: the engine was handed out by the factory, and the overlays come
    // from the controller.
    FakePlayerEngine* engine = nullptr;
    OverlayFrame* frame = nullptr;
};

TEST_F(PlayerPopupsTest, HoveringTheSliderShowsThumbnailsThatSeek) {
    playFirstEpisode();
    // The sprite reached the disk and the store for the next playback.
    const QString tvId = QString::number(seriesEpisode(1));
    // The overlay may have its sprite before the store does, so the store gets a wait of its own.
    ASSERT_TRUE(waitFor([&] { return previews->getPreviewImageByTVID(tvId).has_value(); }, 10000));
    // The name on disk is the video id and the sprite number. The picture size 160_90 appears in
    // the requested address but not in the file name.
    EXPECT_TRUE(QFile::exists(home.path() + "/previewImages/" + tvId + "_1.jpg"));
    EXPECT_FALSE(sim.requestsTo("/img/preview-" + tvId + "_160_90_1.jpg").empty());

    // Calls the step directly, without the delay that a resting pointer goes through. 400 is half
    // the window's 800 pixels and 2000 is half the 4000 ms clip.
    frame->previewHover()->showPreviewImagesViews({{"POINT", "{400, 10}"}, {"FLOATVALUE", 2000.0}});
    ASSERT_TRUE(waitFor([&] { return !frame->thumbnails()->isHidden(); }, 3000));
    EXPECT_TRUE(frame->previewHover()->preImgViewHasShown());
    EXPECT_TRUE(frame->timeTip()->isHidden());
    const auto tiles = frame->thumbnails()->showViewList();
    ASSERT_EQ(tiles.size(), 6);
    // A four-second clip: every tile shows its first picture.
    for (const auto& tile : tiles) {
        EXPECT_EQ(tile->seekTime(), 0);
        EXPECT_TRUE(tile->hasPicture());
    }
    // The row stands on the slider strip.
    const QRect content = frame->thumbnails()->contentView()->geometry();
    // QRect::bottom() is the last row inside, so adding 1 gives the lower edge. Less kBelow, the
    // margin under the tiles, that edge has to meet the top of the slider strip.
    EXPECT_EQ(content.bottom() + 1 - PreviewImageContentView::kBelow,
              OverlayFrame::sliderFrame(pwc->playerWindow()->size(), true).top());
    saveShot(pwc->playerWindow(), "player-thumbnails.png");

    engine->clearCalls();
    click(tiles.at(3));
    EXPECT_EQ(engine->lastArg("SeekTo").toLongLong(), 0);
    EXPECT_TRUE(frame->thumbnails()->isHidden());
    EXPECT_TRUE(frame->previewHover()->previewMouseClicked());

    // The slider's compaction takes them away too.
    frame->previewHover()->showPreviewImagesViews({{"POINT", "{400, 10}"}, {"FLOATVALUE", 2000.0}});
    ASSERT_TRUE(waitFor([&] { return !frame->thumbnails()->isHidden(); }, 3000));
    // The relayout hides the row and clears the shown flag before it returns, so no wait is needed
    // here.
    frame->relayoutSliderWindow();
    EXPECT_TRUE(frame->thumbnails()->isHidden());
    EXPECT_FALSE(frame->previewHover()->preImgViewHasShown());
}

TEST_F(PlayerPopupsTest, ThumbnailsComeHalfASecondAfterThePointerRestsAndGoWhenItLeaves) {
    playFirstEpisode();
    PlaySlider* slider = frame->slider();
    slider->pointerEntered(QPointF(slider->width() / 2.0, 10));
    // Until they come, the time tip shows.
    EXPECT_TRUE(frame->requests().isPending(PreviewHover::kOwner, "showPreviewImagesViews"));
    EXPECT_FALSE(frame->timeTip()->isHidden());
    // A real wait: the clock is not moved, and the request falls due by itself within the 3 s
    // allowed.
    ASSERT_TRUE(waitFor([&] { return !frame->thumbnails()->isHidden(); }, 3000));
    EXPECT_TRUE(frame->timeTip()->isHidden());
    // While shown they follow the pointer, and the time tip stays away.
    slider->pointerMoved(QPointF(60, 10));
    // value(0) gives a null pointer for an empty list, so the condition can be polled before there
    // are tiles. The pointer at x 60 is near the left end and has to select the first tile.
    ASSERT_TRUE(waitFor([&] { return frame->thumbnails()->showViewList().value(0) &&
                                     frame->thumbnails()->showViewList().value(0)->isSeleted(); }, 3000));
    EXPECT_TRUE(frame->timeTip()->isHidden());
    slider->pointerExited();
    // Leaving schedules the hiding instead of doing it at once, so the row is still there for a
    // moment.
    EXPECT_TRUE(frame->requests().isPending(PreviewHover::kOwner, "hidePreviewImageViews"));
    ASSERT_TRUE(waitFor([&] { return frame->thumbnails()->isHidden(); }, 3000));
    EXPECT_FALSE(frame->previewHover()->preImgViewHasShown());

    // Leaving before they came cancels them.
    slider->pointerEntered(QPointF(slider->width() / 2.0, 10));
    // No event loop runs between entering and leaving, so the request cannot have fired before it
    // is cancelled.
    slider->pointerExited();
    EXPECT_FALSE(frame->requests().isPending(PreviewHover::kOwner, "showPreviewImagesViews"));
}

TEST_F(PlayerPopupsTest, TheQualityButtonOpensTheListThatSwitchesStreams) {
    playFirstEpisode();
    // Four is the automatic entry plus streams 1, 2 and 4. playFirstEpisode does not wait for this
    // list, so the test does.
    ASSERT_TRUE(waitFor([&] { return frame->qualityList()->getDefinitionItemsCount() == 4; }, 3000));
    frame->controlBar()->delegate()->bitStreamButtonClicked();
    DefinitionViewController* list = frame->qualityList();
    EXPECT_TRUE(list->isOpen());
    EXPECT_FALSE(list->isHidden());
    QStringList names;
    for (const DefinitionItem* item : list->definitionItems()) names << item->textContent();
    // The simulator's cloud list names these three.
    EXPECT_EQ(names, (QStringList{"自动", "流畅", "高清", "超清"}));
    // Index 2 is stream 2, the one the fake engine gives as current.
    EXPECT_TRUE(list->definitionItems().at(2)->bSelected());
    // The button's geometry is relative to the bar. Adding the bar's position puts it in the
    // coordinates the list's geometry uses.
    const QRect button = frame->controlBar()->bitStreamButton()->geometry().translated(frame->controlBar()->pos());
    // The list's lower edge stands 25 pixels above the button's lower edge, and its left edge 5
    // pixels left of the button's.
    EXPECT_EQ(list->geometry().bottom() + 1, button.bottom() + 1 - 25);
    EXPECT_EQ(list->geometry().x(), button.x() - 5);
    saveShot(pwc->playerWindow(), "player-quality-list.png");

    // A click on the bar's background closes it; the button opens it again.
    click(frame->controlBar());
    EXPECT_FALSE(list->isOpen());
    frame->controlBar()->delegate()->bitStreamButtonClicked();
    ASSERT_TRUE(list->isOpen());

    // So does a press on another of its buttons, through the application.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // No release follows: the list has to close on the press alone.
    QCoreApplication::sendEvent(frame->controlBar()->playButton(), &press);
    EXPECT_FALSE(list->isOpen());
    frame->controlBar()->delegate()->bitStreamButtonClicked();
    ASSERT_TRUE(list->isOpen());

    engine->clearCalls();
    // Index 1 is stream 1, because the automatic entry takes index 0. The click both switches the
    // engine and closes the list.
    click(list->definitionItems().at(1));
    EXPECT_EQ(engine->lastArg("SwitchBitStream").toInt(), 1);
    EXPECT_FALSE(list->isOpen());
}

TEST_F(PlayerPopupsTest, TheSeriesButtonShowsTheStripWhoseCardsPlay) {
    playFirstEpisode();
    frame->controlBar()->delegate()->seriesButtonClicked();
    SeriesViewController* strip = frame->episodeStrip();
    EXPECT_FALSE(strip->isHidden());
    EXPECT_TRUE(strip->seriesViews().at(0)->isPlayOn());
    // The playing card shows a playing label where the others show their number. Numbers start at
    // 1, so the card at index 1 is episode 2.
    EXPECT_EQ(strip->seriesViews().at(0)->titleText(), "播放中");
    EXPECT_EQ(strip->seriesViews().at(1)->titleText(), "第2集");
    // The cards exist before their pictures do. Waiting for all five keeps the saved shot from
    // showing blank cards.
    ASSERT_TRUE(waitFor(
        [&] {
            for (SeriesCard* card : strip->seriesViews()) {
                if (!card->hasPicture()) return false;
            }
            return true;
        },
        10000));
    saveShot(pwc->playerWindow(), "player-episode-strip.png");

    // The quality button closes it; the series button brings it back.
    frame->controlBar()->delegate()->bitStreamButtonClicked();
    EXPECT_TRUE(strip->isHidden());
    frame->controlBar()->delegate()->seriesButtonClicked();
    EXPECT_FALSE(strip->isHidden());
    EXPECT_FALSE(frame->qualityList()->isOpen());

    // The playing card plays nothing again.
    engine->clearCalls();
    click(strip->seriesViews().at(0));
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(engine->count("PrepareMovie"), 0);

    frame->controlBar()->delegate()->seriesButtonClicked();
    // Index 4 is the fifth card, and the video order counts from 1, hence 5 below.
    click(strip->seriesViews().at(4));
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(pwc->videoOrder(), 5);
    EXPECT_EQ(pwc->playinfo()->tvId(), QString::number(seriesEpisode(5)));
    // The last one: no next episode.
    EXPECT_FALSE(frame->controlBar()->nextSerieButton()->isEnabled());
    // The list and the strip stay.
    EXPECT_EQ(strip->seriesViews().size(), 5);
}

TEST_F(PlayerPopupsTest, ClosingTheStripWithItsButtonAsksForTheIdleStepAgain) {
    playFirstEpisode();
    DelayedRequests& requests = frame->requests();
    const QString idleStep = QStringLiteral("checkToHideSubview");
    // Starting playback may have left this request pending. Clearing it means that what is found
    // below was scheduled by the button.
    requests.cancel(IdleHider::kOwner, idleStep);
    frame->controlBar()->delegate()->seriesButtonClicked();
    ASSERT_FALSE(frame->episodeStrip()->isHidden());
    EXPECT_FALSE(requests.isPending(IdleHider::kOwner, idleStep)) << "opening schedules nothing";
    frame->controlBar()->delegate()->seriesButtonClicked();
    EXPECT_TRUE(frame->episodeStrip()->isHidden());
    EXPECT_TRUE(requests.isPending(IdleHider::kOwner, idleStep));

    // 3 s after the button, not 5 s after the pointer last moved over the video.
    moveOver(pwc->playerWindow());
    frame->controlBar()->delegate()->seriesButtonClicked();
    later(4000);
    frame->controlBar()->delegate()->seriesButtonClicked();
    ASSERT_TRUE(frame->episodeStrip()->isHidden());
    later(1500);
    EXPECT_FALSE(frame->isCursorHidden()) << "the idle step waits for the button's 3 s";
    later(2000);
    EXPECT_TRUE(frame->isCursorHidden());
}

TEST_F(PlayerPopupsTest, TheQualityButtonHoldsTheListOpenForTenSeconds) {
    playFirstEpisode();
    ASSERT_TRUE(waitFor([&] { return frame->qualityList()->getDefinitionItemsCount() == 4; }, 3000));
    DefinitionViewController* list = frame->qualityList();
    // Over the video the 5-s count starts; over the bar it goes on.
    moveOver(pwc->playerWindow());
    // The button is pressed 4 s into the 5 s count, so the old count would end 1 s after the
    // press.
    later(4000);
    moveOver(frame->controlBar());
    frame->controlBar()->delegate()->bitStreamButtonClicked();
    ASSERT_TRUE(list->isOpen());
    // 5.5 s after the button and 9.5 s after the move over the video: past the old count, within
    // the button's ten seconds.
    later(5500);
    EXPECT_TRUE(list->isOpen()) << "closed by the count from before the button";
    // Another move over the bar must not stretch the hold. The next steps reach 9.5 s, still open,
    // and then 10.5 s, closed.
    moveOver(frame->controlBar());
    later(4000);
    EXPECT_TRUE(list->isOpen());
    later(1000);
    EXPECT_FALSE(list->isOpen()) << "10 s after the button";
    EXPECT_TRUE(frame->isCursorHidden());
}

TEST_F(PlayerPopupsTest, AClickOnTheVideoOrTheBarsBackgroundClosesTheListAndTheStrip) {
    playFirstEpisode();
    ASSERT_TRUE(waitFor([&] { return frame->qualityList()->getDefinitionItemsCount() == 4; }, 3000));
    KrelGLView* video = pwc->movieView();
    ASSERT_NE(video, nullptr);
    // A single click is acted on after the double-click interval has passed. At 1 ms the wait
    // below stays short.
    video->setDoubleClickInterval(1);
    DefinitionViewController* list = frame->qualityList();
    SeriesViewController* strip = frame->episodeStrip();
    // Presses the button and reports whether its popup is showing. The buttons toggle, so both
    // popups have to be closed before each call.
    const auto opened = [&](bool quality) {
        if (quality) {
            frame->controlBar()->delegate()->bitStreamButtonClicked();
            return list->isOpen();
        }
        frame->controlBar()->delegate()->seriesButtonClicked();
        return !strip->isHidden();
    };
    for (bool quality : {true, false}) {
        SCOPED_TRACE(quality ? "quality list" : "episode strip");
        ASSERT_TRUE(opened(quality));
        click(video);
        ASSERT_TRUE(waitFor([&] { return !list->isOpen() && strip->isHidden(); }, 2000));
        // The bar's background posts its click; nothing else of the bar is pressed.
        ASSERT_TRUE(opened(quality));
        // Observers run inside post, so the result is checked with no wait, unlike the click on
        // the video above.
        NotificationCenter::defaultCenter().post(QStringLiteral("CLICK_PLAY_CONTROL_WINDOW"));
        EXPECT_FALSE(list->isOpen());
        EXPECT_TRUE(strip->isHidden());
    }
}

}  // namespace
