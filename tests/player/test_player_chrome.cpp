// The player window's full screen with its top tool bar, the advertisement
// overlay, the control-bar and title-bar button tips, the title buttons and
// the settings dialog, on the real window with a recording engine.
#include "foundation/AlertHook.h"
#include "foundation/AppGlobals.h"
#include "foundation/SubTitleWindowDelegate.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/KrelGLView.h"
#include "player/PlayerWindow.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayControlBar.h"
#include "ui/ColorTextButton.h"
#include "player/overlays/PlayerChrome.h"
#include "player/SubtitleController.h"
#include "player/overlays/PlayerSetting.h"
#include "tests/player/FakeEngineWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The tests put a fake engine behind a real player controller, push it with direct button calls,
// mouse events or engine callbacks, and read the outcome from widget geometry, the engine's
// recorded calls and the event log. Engine callbacks run on the engine's thread, so a test has to
// let the main thread work through its events before it checks. Pinning depends on two things at
// once, the window's own level and the process-wide `isAlwaysOnTop`, which the fixture clears
// before and after each test. The settings dialog tests need no player and keep their defaults in
// a temporary file.
const QRect kScreen(0, 0, 1280, 720);

// Turns playback events into short strings, so that a test can compare kinds, arguments and order
// in a single list. The type is glued to the word: entering full screen with "2" gives "enter2",
// pinning gives "top1" and unpinning "top0". Kinds not listed here leave no entry.
struct EventLog : PlaybackEventListener {
    QStringList events;
    void playbackEvent(const PlaybackEvent& e) override {
        if (e.kind == PlaybackEventKind::EnterFullScreen) events << "enter" + e.type;
        if (e.kind == PlaybackEventKind::ExitFullScreen) events << "exit" + e.type;
        if (e.kind == PlaybackEventKind::SetTopButton) events << "top" + e.type;
        if (e.kind == PlaybackEventKind::ChangeFilmFrame) events << "frame";
    }
};

// The subtitle window as the plug-in runs it: placed by its host, modal, and
// "modalWindowClosed" when it ends; `shown` looks at it while it shows.
struct SubtitleWindowRecorder : SubTitleWindowDelegate {
    std::function<void(QDialog&)> shown;
    SubTitleWindowHost* host = nullptr;
    void setHost(SubTitleWindowHost* h) override { host = h; }
    void setVideo(const QString&) override {}
    // No event loop runs here: the host places the dialog, `shown` looks at it, and the
    // notification is posted before the call returns. A click that opens this window is therefore
    // finished, re-pinning included, when it comes back. The dialog lives on the stack, so `shown`
    // may copy facts out of it but must not keep it.
    qint64 showModalWindow() override {
        QDialog dialog;
        if (host) host->placeWindow(&dialog);
        if (shown) shown(dialog);
        NotificationCenter::defaultCenter().post(QStringLiteral("modalWindowClosed"));
        return 0;
    }
    QVariantMap onSubtitleFile(const QString&) override { return {}; }
    void dragSubtitleTovideo(const QUrl&) override {}
};

class ChromeTest : public ::testing::Test {
protected:
    // The control bar's subtitle button, with `subtitleWindow` as the plug-in.
    void clickSubtitleButton(SubTitleWindowDelegate& subtitleWindow) {
        SubTitleWindowDelegate* plugin = pwc.subtitles().delegate();
        pwc.subtitles().setDelegate(&subtitleWindow);
        pwc.overlays()->controlBar()->delegate()->subtitleButtonClicked();
        // The recorder is a local of the calling test and dies before the controller does, so the
        // earlier delegate goes back at once and no pointer to the recorder stays behind.
        pwc.subtitles().setDelegate(plugin);
    }
    // The engine is replaced and the listener added before the window is shown. The 800 x 500 size
    // set here is the base for the centred and restored rectangles that the tests expect, and the
    // hooks fix the screen and the system version so that results don't depend on the machine.
    void SetUp() override {
        isAlwaysOnTop.store(false);
        useFakeEngine(pwc, engine);
        pwc.addPlaybackEventListener(&log);
        pwc.showWindow();
        window = pwc.playerWindow();
        window->setGeometry(60, 60, 800, 500);
        chrome = pwc.chrome();
        PlayerChrome::Hooks hooks;
        hooks.screenFrame = [] { return kScreen; };
        hooks.systemVersion = [] { return QStringLiteral("12.0.0"); };
        hooks.runFeedback = [this] { ++feedbackRuns; };
        chrome->setHooks(hooks);
    }
    void TearDown() override {
        // `log` is declared after `pwc` and so is destroyed first; without this the controller
        // would hold a listener that no longer exists while it shuts down.
        pwc.removePlaybackEventListener(&log);
        isAlwaysOnTop.store(false);
    }
    // The state is set after the movie starts, then the recorded calls are dropped, so a test
    // counts only what its own steps send to the engine. The tests use 8 for a running
    // advertisement and 16 for the movie itself.
    void playOnline(int state) {
        pwc.playMovieByInfo(onlineVideo("1", "101"), false);
        engine->setState(state);
        engine->clearCalls();
    }

    // Declared ahead of the controller so that it is constructed first and destroyed last, and
    // thus exists for the controller's whole life.
    TestHome home;
    // Filled in by `useFakeEngine` during set-up; the fixture doesn't delete it.
    FakePlayerEngine* engine = nullptr;
    PlayerWindowController pwc;
    PlayerWindow* window = nullptr;
    PlayerChrome* chrome = nullptr;
    EventLog log;
    int feedbackRuns = 0;
};

// Both rows run on the same window, so the second also shows that leaving full screen restored
// enough to enter again. The rows differ on entry: an advertisement keeps the controls' strip free
// and the tool bar hidden, while a movie takes the whole screen.
TEST_F(ChromeTest, FullScreenDuringAnAdvertisementAndNot) {
    struct Row {
        int state;
        bool ad;
    } rows[] = {{16, false}, {8, true}};
    for (const Row& row : rows) {
        playOnline(row.state);
        // Cleared in each round so that the final comparison sees exactly one entry and one exit.
        log.events.clear();
        chrome->fullScreen().enterFullScreen(QStringLiteral("2"));
        EXPECT_TRUE(window->isFullScreen());
        EXPECT_EQ(window->geometry(), kScreen);
        EXPECT_TRUE(window->isAtStatusLevel());
        EXPECT_TRUE(window->titleBar()->isHidden());
        const QRect video = pwc.hardDecodeMovieView()->geometry();
        TopToolBarView* bar = chrome->topToolBar();
        if (row.ad) {
            // The controls keep the lowest 50 points; zoom 100 whatever was chosen.
            EXPECT_EQ(video, QRect(0, 0, 1280, 670));
            EXPECT_EQ(engine->calls().last().name, QStringLiteral("Zoom"));
            EXPECT_EQ(engine->calls().last().arg.toInt(), 100);
            EXPECT_TRUE(bar->isHidden());
            // The advertisement ends: the tool bar and the whole screen come.
            chrome->adViews()->layoutForFullScreenAd(false);
            EXPECT_EQ(pwc.hardDecodeMovieView()->geometry(), QRect(0, 0, 1280, 720));
            EXPECT_FALSE(bar->isHidden());
        } else {
            EXPECT_EQ(video, QRect(0, 0, 1280, 720));
            // Playing: the bars go at once and come back with the pointer.
            EXPECT_TRUE(pwc.overlays()->controlBar()->isHidden());
            EXPECT_TRUE(bar->isHidden());
            // Only the control bar is asked for; the tool bar has to follow by itself.
            pwc.overlays()->showControlBar(true);
            EXPECT_FALSE(bar->isHidden());
            EXPECT_EQ(bar->geometry(), QRect(0, 0, 1280, TopToolBarView::kHeight));
            // No zoom stored: 100 %.
            EXPECT_EQ(engine->count("Zoom"), 1);
            EXPECT_EQ(engine->calls().first().arg.toInt(), 100);
        }
        EXPECT_TRUE(pwc.hardDecodeMovieView()->isFullScreen());
        EXPECT_EQ(bar->titleText(), window->windowTitle());

        // Drops the calls made on entry, so the list checked below holds just what leaving sends:
        // the zoom first, then the video scale.
        engine->clearCalls();
        chrome->fullScreen().exitFullScreen(QStringLiteral("4"));
        EXPECT_FALSE(window->isFullScreen());
        EXPECT_EQ(window->geometry(), QRect(60, 60, 800, 500));
        EXPECT_FALSE(window->isAtStatusLevel());
        EXPECT_FALSE(window->titleBar()->isHidden());
        EXPECT_TRUE(bar->isHidden());
        EXPECT_FALSE(pwc.hardDecodeMovieView()->isFullScreen());
        // The view's rectangle is relative to the window, so it starts at 0, 0 although the window
        // itself is back at 60, 60.
        EXPECT_EQ(pwc.hardDecodeMovieView()->geometry(), QRect(0, 0, 800, 500));
        EXPECT_EQ(engine->names(), (QStringList{"Zoom", "SetVideoScale"}));
        EXPECT_EQ(log.events, (QStringList{"enter2", "exit4"}));
        EXPECT_FALSE(pwc.overlays()->controlBar()->isHidden());
    }
}

TEST_F(ChromeTest, AnAdvertisementInFullScreenShowsItsCountdownAndEndsAtTheChosenZoom) {
    playOnline(8);
    // The answers are in place before the callback, because the mask's countdown and link are
    // checked against them: 125000 has to show up as 125.
    engine->setAdAnswers(125000, "https://127.0.0.1:9/advertiser");
    chrome->fullScreen().enterFullScreen(QStringLiteral("3"));
    // Passes the addresses of its own copies of the two numbers, as the callback takes pointers.
    // The pending events are run afterwards so that work queued for the main thread is done before
    // the checks. In this test event 1 brings the mask and event 0 takes it away.
    const auto adCallback = [&](int event, int slot) {
        engine->onEngineThread([&](KrelPlayerProtocol* h) { h->OnAdCallBack(0, &event, &slot); });
        QCoreApplication::processEvents();
    };
    adCallback(1, 0);
    ADMaskView* mask = chrome->adMask();
    ASSERT_FALSE(mask->isHidden());
    // The mask covers the picture only, 720 - 50 = 670 points high, which leaves the control bar
    // reachable.
    EXPECT_EQ(mask->geometry(), QRect(0, 0, 1280, 670));
    EXPECT_EQ(mask->countDownTime(), 125);
    EXPECT_EQ(mask->clickUrl(), QUrl(QStringLiteral("https://127.0.0.1:9/advertiser")));
    // Entering full screen has already sent a zoom of 100; without this the check below could pass
    // on that older call.
    engine->clearCalls();
    adCallback(0, 0);
    EXPECT_TRUE(mask->isHidden());
    EXPECT_FALSE(mask->isTimerRunning());
    // Nothing chosen yet: 100 %, not 50 %.
    EXPECT_EQ(engine->lastArg("Zoom").toInt(), 100);
    EXPECT_FALSE(chrome->topToolBar()->isHidden());
    EXPECT_EQ(pwc.hardDecodeMovieView()->geometry(), QRect(0, 0, 1280, 720));
    chrome->fullScreen().exitFullScreen(QStringLiteral("1"));
}

// The two idle checks have separate jobs: the first hides the control bar and with it the tool
// bar, the second takes away the notice label.
TEST_F(ChromeTest, InFullScreenTheToolBarGoesAndComesWithTheControlBar) {
    playOnline(16);
    chrome->fullScreen().enterFullScreen(QStringLiteral("3"));
    OverlayFrame* overlays = pwc.overlays();
    TopToolBarView* bar = chrome->topToolBar();
    overlays->showControlBar(true);
    ASSERT_FALSE(bar->isHidden());
    // A label has to be showing first, or the later check that it is gone would prove nothing.
    chrome->notices().showSkipTrailerView(1200);
    overlays->idle().checkToHidePlayControlWindow();
    EXPECT_TRUE(overlays->controlBar()->isHidden());
    EXPECT_TRUE(bar->isHidden());
    overlays->idle().checkToHideSubview();
    EXPECT_FALSE(chrome->notices().isLabelShown());
    overlays->showControlBar(true);
    EXPECT_FALSE(bar->isHidden());
    chrome->fullScreen().exitFullScreen(QStringLiteral("1"));
    // The bar was visible just before the exit, so it is leaving full screen that hides it and not
    // the idle check.
    EXPECT_TRUE(bar->isHidden());
}

// Being hidden for lack of room is temporary, being closed by the viewer is final. The test
// shrinks and regrows the window for the first case, then closes both panels and grows it again
// for the second.
TEST_F(ChromeTest, AdvertisementPanelsHideInASmallWindowAndComeBackWhenItGrows) {
    playOnline(8);
    AdOverlayViews* views = chrome->adViews();
    views->showAdOverlay(30);
    views->showSkipPanel();
    views->showPauseAd(QImage(455, 350, QImage::Format_RGB32), {{"ad_id", 1}});
    ADMaskView* mask = chrome->adMask();
    EXPECT_EQ(mask->geometry(), window->rect());
    EXPECT_FALSE(mask->isSubViewHidden());
    // Centred in the 800 x 500 window: (800 - 500) / 2 = 150 and (500 - 308) / 2 = 96.
    EXPECT_EQ(mask->skipPanel()->geometry(), QRect((800 - 500) / 2, (500 - 308) / 2, 500, 308));
    EXPECT_TRUE(views->isPauseAdVisible());
    EXPECT_EQ(chrome->pauseAd()->geometry(), QRect((800 - 455) / 2, (500 - 350) / 2, 455, 350));
    struct Row {
        QSize size;
        bool skipPanel, pauseAd;
    } rows[] = {{{700, 420}, true, false}, {{490, 420}, false, false}, {{800, 500}, true, true}};
    for (const Row& row : rows) {
        window->resize(row.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(!mask->isSubViewHidden(), row.skipPanel) << row.size.width() << "x" << row.size.height();
        EXPECT_EQ(views->isPauseAdVisible(), row.pauseAd) << row.size.width() << "x" << row.size.height();
    }
    // Closed by the viewer, they stay closed.
    chrome->pauseAd()->close();
    mask->skipPanel()->close();
    // Larger than the 800 x 500 at which both panels came back before, so size can't be what keeps
    // them hidden now.
    window->resize(900, 560);
    QCoreApplication::processEvents();
    EXPECT_FALSE(views->isPauseAdVisible());
    EXPECT_TRUE(mask->isSubViewHidden());
    pwc.hideViewsForInit();
    EXPECT_FALSE(views->isAdOverlayVisible());
}

TEST_F(ChromeTest, ALocalFileShowsTheSubtitleBubbleUntilItIsClosed) {
    const QString clip = QDir(ServiceSimulator::defaultClipsDir()).filePath(QStringLiteral("clip-a-1.mp4"));
    // The first round leaves the bubble open, so playing the file again must show it again. The
    // second round closes it, and the play after the loop must then come up without it.
    for (bool closeIt : {false, true}) {
        pwc.playLocalMovieByFilePath(clip, QStringLiteral("03"));
        engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnPlayerStart(); });
        QCoreApplication::processEvents();
        BubbleTipView* bubble = chrome->bubble();
        ASSERT_FALSE(bubble->isHidden()) << closeIt;
        EXPECT_EQ(bubble->tipType(), 0);
        QWidget* button = pwc.overlays()->controlBar()->subtitleButton();
        const QPoint at = button->mapTo(window, QPoint(0, 0));
        // `QRect::bottom()` is the last row inside the rectangle, so 1 is added to get the edge;
        // the bubble ends 5 points above the button.
        EXPECT_EQ(bubble->geometry().bottom() + 1, at.y() - 5);
        // Its button has no tip while it shows.
        ControlButtonTips::Facts facts;
        facts.systemVersion = QStringLiteral("12.0.0");
        // The same number as the bubble's `tipType()`, which ties the bubble to the button whose
        // tip is held back.
        facts.bubbleShown = 0;
        EXPECT_FALSE(ControlButtonTips::tipAt(*pwc.overlays()->controlBar(), QPointF(button->geometry().center()), facts));
        if (closeIt) bubble->closeButtonClicked();
    }
    pwc.playLocalMovieByFilePath(clip, QStringLiteral("03"));
    engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnPlayerStart(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(chrome->bubble()->isHidden());
    EXPECT_TRUE(UserDefaults::standard().contains(QStringLiteral("SHOWSUBTITLETIP")));
}

// Opening the subtitle window counts as having seen the bubble. The stored 1 is checked as well as
// the hidden widget, because the stored value outlasts this bubble.
TEST_F(ChromeTest, TheSubtitleButtonDismissesTheSubtitleBubbleForGood) {
    const QString clip = QDir(ServiceSimulator::defaultClipsDir()).filePath(QStringLiteral("clip-a-1.mp4"));
    pwc.playLocalMovieByFilePath(clip, QStringLiteral("03"));
    engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnPlayerStart(); });
    QCoreApplication::processEvents();
    BubbleTipView* bubble = chrome->bubble();
    ASSERT_FALSE(bubble->isHidden());
    // Whether the bubble was gone when the window opened.
    QList<bool> opened;
    SubtitleWindowRecorder subtitleWindow;
    // Sampled while the window is up, since a check after the click couldn't tell whether the
    // bubble went before or after it. Comparing the whole list also proves that the window opened
    // just once.
    subtitleWindow.shown = [&](QDialog&) { opened << bubble->isHidden(); };
    clickSubtitleButton(subtitleWindow);
    EXPECT_EQ(opened, QList<bool>{true});
    EXPECT_TRUE(bubble->isHidden());
    EXPECT_EQ(UserDefaults::standard().objectForKey(QStringLiteral("SHOWSUBTITLETIP")).toInt(), 1);
}

TEST_F(ChromeTest, APinnedPlayerMakesWayForTheSubtitleWindowItsChildAndIsPinnedAgain) {
    chrome->titleButtons().topButtonClicked();
    ASSERT_TRUE(window->isAtStatusLevel());
    QList<bool> pinnedWhileShown;
    // Copied out during the callback, because the dialog no longer exists when the click returns.
    QWidget* parent = nullptr;
    SubtitleWindowRecorder subtitleWindow;
    subtitleWindow.shown = [&](QDialog& dialog) {
        parent = dialog.parentWidget();
        pinnedWhileShown << window->isAtStatusLevel();
    };
    clickSubtitleButton(subtitleWindow);
    // Pinned before, lowered while the dialog shows, pinned after: the middle state can be seen
    // only from inside the callback. The return to the top comes from the "modalWindowClosed" that
    // the recorder posts.
    EXPECT_EQ(pinnedWhileShown, QList<bool>{false});
    EXPECT_EQ(parent, window);
    EXPECT_TRUE(window->isAtStatusLevel());
    chrome->titleButtons().topButtonClicked();
}

TEST_F(ChromeTest, TheStoredZoomChoiceIsAppliedOnEntry) {
    // Stored before the bar is built, because the bar's first highlight is what is checked.
    UserDefaults::standard().setObject(9, QStringLiteral("CUSTOMPLAYERZOOM"));
    TopToolBarView bar(&UserDefaults::standard());
    // Any other value than 0, 1, 2 is the fill choice.
    EXPECT_TRUE(bar.zoomButton(3)->heightLight());
    EXPECT_FALSE(bar.zoomButton(2)->heightLight());
    bar.percentBtnClick(0);
    // One click both stores the choice, replacing the 9, and moves the highlight from button 3 to
    // button 0.
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("CUSTOMPLAYERZOOM")), 0);
    EXPECT_TRUE(bar.zoomButton(0)->heightLight());
    EXPECT_FALSE(bar.zoomButton(3)->heightLight());

    // The window's own tool bar is a different object from the local one above, so the choice is
    // set on it directly; the local bar's click had left 0 in the defaults.
    chrome->topToolBar()->setCustomPlayerZoom(3);
    playOnline(16);
    chrome->fullScreen().enterFullScreen(QStringLiteral("1"));
    ASSERT_EQ(engine->names(), (QStringList{"Zoom", "SetVideoScale"}));
    EXPECT_EQ(engine->calls()[0].arg.toInt(), 100);
    // The fill choice leaves the zoom at 100 and takes effect through the video scale, sent second
    // with the value 3.
    EXPECT_EQ(engine->calls()[1].arg.toInt(), 3);
    chrome->fullScreen().exitFullScreen(QStringLiteral("1"));
}

TEST(TopToolBar, ALongTitleIsCutBeforeTheZoomChoicesAndTheClockWaits) {
    QDateTime at(QDate(2026, 3, 4), QTime(9, 7));
    // Without defaults the bar falls back to choice 2. The clock function replaces the system
    // time, and it holds `at` by reference, so `at` has to outlive the bar.
    TopToolBarView bar(nullptr, nullptr, [&at] { return at; });
    bar.resize(1280, TopToolBarView::kHeight);
    EXPECT_TRUE(bar.zoomButton(2)->heightLight());
    // The clock text stays empty until the first update; building the bar doesn't fill it.
    EXPECT_TRUE(bar.clockText().isEmpty());
    bar.updateSystemTime();
    EXPECT_EQ(bar.clockText(), QStringLiteral("09:07"));
    const QString longTitle(80, QChar(0x5267));
    bar.setTitle(longTitle);
    EXPECT_TRUE(bar.titleText().endsWith(QStringLiteral("...")));
    const QFontMetrics metrics(TopToolBarView::titleFont());
    // The three dots are taken off before measuring: the limit, 60 points left of the first zoom
    // button, applies to the kept characters and not to the dots.
    EXPECT_LE(metrics.horizontalAdvance(bar.titleText().chopped(3)), bar.zoomButton(0)->x() - 60);
    bar.setTitle(QStringLiteral("第1集"));
    EXPECT_EQ(bar.titleText(), QStringLiteral("第1集"));
    // Too narrow for a limit: shown uncut.
    EXPECT_EQ(TopToolBarView::cutTitle(longTitle, TopToolBarView::titleFont(), 0), longTitle);
    // A name from the service of any length: cut once, capped where no room is known.
    for (int length : {20000, 300000}) {
        const QString name(length, QChar(0x5267));
        bar.setTitle(name);
        EXPECT_TRUE(bar.titleText().endsWith(QStringLiteral("..."))) << length;
        EXPECT_LE(metrics.horizontalAdvance(bar.titleText().chopped(3)), bar.zoomButton(0)->x() - 60);
        // Without a known room the cut goes by count: at most 1024 characters are kept, plus the
        // three dots.
        EXPECT_LE(TopToolBarView::cutTitle(name, TopToolBarView::titleFont(), 0).size(), 1024 + 3);
    }
}

// A click acts only when the level and the flag agree: both off pins the window, both on unpins
// it. When they differ, the click leaves level and flag as they are and sends no event. The image
// is "non_top" only after the click that pins.
TEST_F(ChromeTest, TheAlwaysOnTopButtonByLevelAndFlag) {
    struct Row {
        bool statusLevel;
        bool flag;
        bool afterLevel;
        bool afterFlag;
        const char* image;
        const char* event;  // null: none
    } rows[] = {
        {false, false, true, true, "non_top", "top1"},
        {true, true, false, false, "top", "top0"},
        // Another window holds the flag: nothing changes.
        {false, true, false, true, "top", nullptr},
        {true, false, true, false, "top", nullptr},
    };
    playOnline(16);
    TitleButtons& buttons = chrome->titleButtons();
    for (const Row& row : rows) {
        // Level and flag are written directly, because clicking can't produce the rows where they
        // differ. The button is then refreshed to match, and the log is cleared so that it holds
        // only the click's event.
        window->setStatusLevel(row.statusLevel);
        isAlwaysOnTop.store(row.flag);
        buttons.resetTopButton();
        log.events.clear();
        buttons.topButtonClicked();
        EXPECT_EQ(window->isAtStatusLevel(), row.afterLevel) << row.statusLevel << row.flag;
        EXPECT_EQ(isAlwaysOnTop.load(), row.afterFlag) << row.statusLevel << row.flag;
        EXPECT_EQ(buttons.topImageName(), QString::fromLatin1(row.image)) << row.statusLevel << row.flag;
        EXPECT_EQ(log.events, row.event ? QStringList{QString::fromLatin1(row.event)} : QStringList());
    }
}

TEST_F(ChromeTest, TitleButtonsSitAtTheRightEndWithTheirTips) {
    window->resize(900, 500);
    QCoreApplication::processEvents();
    TitleButtons& buttons = chrome->titleButtons();
    const int right = window->titleBar()->width();
    EXPECT_EQ(buttons.feedbackButton()->x(), right - 30);
    EXPECT_EQ(buttons.setTopButton()->x(), right - 66);
    // The expected frames are offsets from this point. The tips start 10, 35 or 50 points to its
    // left, and 16 points below it or 20 for the exit button, so 400 - 35 = 365 and 15 + 16 = 31.
    const QPointF p(400, 15);
    struct Row {
        QObject* sender;
        bool pinned;
        const char* text;
        QRect frame;
    } rows[] = {
        {buttons.setTopButton(), false, "置顶", QRect(390, 31, 34, 20)},
        {buttons.setTopButton(), true, "取消置顶", QRect(365, 31, 56, 20)},
        {buttons.feedbackButton(), false, "意见反馈", QRect(365, 31, 56, 20)},
        {chrome->topToolBar()->exitButton(), false, "退出全屏", QRect(350, 35, 56, 20)},
    };
    for (const Row& row : rows) {
        // Written for unpinned rows too, so that the pinned row's state doesn't reach those after
        // it.
        window->setStatusLevel(row.pinned);
        isAlwaysOnTop.store(row.pinned);
        buttons.resetTopButton();
        // The pinned state should come from a real click. Level and flag are cleared first because
        // a click toggles: with both still set it would unpin the window and the tip would read
        // "置顶".
        if (row.pinned) {
            window->setStatusLevel(false);
            isAlwaysOnTop.store(false);
            buttons.topButtonClicked();
        }
        const auto tip = buttons.tipFor(row.sender, p);
        ASSERT_TRUE(tip) << row.text;
        EXPECT_EQ(tip->text, QString::fromUtf8(row.text));
        EXPECT_EQ(tip->frame, row.frame) << row.text;
    }
    // The play button belongs to the control bar, whose tips come from `ControlButtonTips`, so
    // nothing is returned for it here.
    EXPECT_FALSE(buttons.tipFor(pwc.overlays()->controlBar()->playButton(), p));
    // Older systems have no tip on the always-on-top button.
    PlayerChrome::Hooks old;
    old.systemVersion = [] { return QStringLiteral("10.7.5"); };
    chrome->setHooks(old);
    EXPECT_FALSE(buttons.tipFor(buttons.setTopButton(), p));
}

// Two ways of ending the dialog, its own button and closing the window from outside, must both
// lead back to a pinned player. The second row starts from the state the first one left, so a
// failed return would show there too.
TEST_F(ChromeTest, EveryCloseOfTheSettingsDialogPinsThePlayerAgain) {
    playOnline(16);
    chrome->titleButtons().topButtonClicked();
    ASSERT_TRUE(window->isAtStatusLevel());
    struct Row {
        const char* name;
        std::function<void(PlayerSetting&)> close;
    } rows[] = {
        {"close button", [](PlayerSetting& d) { d.closeButtonClicked(); }},
        {"window closed", [](PlayerSetting& d) { d.window()->close(); }},
    };
    for (const Row& row : rows) {
        bool lowered = false;
        PlayerChrome::Hooks hooks;
        hooks.runSettings = [&](PlayerSetting& dialog) {
            lowered = !window->isAtStatusLevel();
            // The close is queued before the dialog is shown, as nothing after
            // `showSettingWindow()` would run until it returns. The timer fires once the event
            // loop turns, which is when the dialog is up.
            QTimer::singleShot(0, [&dialog, &row] { row.close(dialog); });
            dialog.showSettingWindow();
        };
        chrome->setHooks(hooks);
        chrome->openSettings();
        EXPECT_TRUE(lowered) << row.name;
        EXPECT_TRUE(window->isAtStatusLevel()) << row.name;
        // `isTop()` doesn't say that the window is pinned. It is set while a pinned window is
        // lowered for a dialog and has to be pinned again, so it is false once that has happened.
        EXPECT_FALSE(pwc.isTop()) << row.name;
    }
}

// The first click, on an unpinned window, has nothing to restore. The second lowers the pinned
// window and notes the debt in `isTop()`, which the closing notification then settles.
TEST_F(ChromeTest, FeedbackFromAPinnedWindowLowersItForTheDialog) {
    chrome->titleButtons().feedbackButtonClicked();
    EXPECT_EQ(feedbackRuns, 1);
    EXPECT_FALSE(pwc.isTop());
    chrome->titleButtons().topButtonClicked();
    chrome->titleButtons().feedbackButtonClicked();
    EXPECT_FALSE(window->isAtStatusLevel());
    EXPECT_TRUE(pwc.isTop());
    // The feedback hook only counts its runs and posts nothing, so the test announces the end of
    // the dialog itself.
    NotificationCenter::defaultCenter().post(QStringLiteral("modalWindowClosed"));
    EXPECT_TRUE(window->isAtStatusLevel());
    EXPECT_EQ(chrome->titleButtons().topImageName(), QStringLiteral("non_top"));
}

TEST_F(ChromeTest, AnErrorInAPinnedFullScreenShowsItsAlertBelowOtherWindows) {
    playOnline(16);
    chrome->titleButtons().topButtonClicked();
    chrome->fullScreen().enterFullScreen(QStringLiteral("3"));
    ASSERT_TRUE(window->isAtStatusLevel());
    // Optional, so that "the alert has not come yet" differs from "it came and the answer was
    // false"; the wait below depends on that.
    std::optional<bool> pinnedAtAlert, fullScreenAtAlert;
    setAlertPresenter([&](const AlertRequest&) {
        pinnedAtAlert = window->isAtStatusLevel();
        fullScreenAtAlert = window->isFullScreen();
        return kAlertRightButton;
    });
    engine->onEngineThread([](KrelPlayerProtocol* h) {
        h->OnError({{QStringLiteral("krel_error_code"), 2001}, {QStringLiteral("server_code"), QString()}});
    });
    const bool alerted = waitFor([&] { return pinnedAtAlert.has_value(); });
    // Removed before the assertion, which leaves the test on failure: the presenter refers to
    // locals of this function and must not outlast them.
    setAlertPresenter({});
    ASSERT_TRUE(alerted);
    EXPECT_FALSE(*pinnedAtAlert);
    EXPECT_FALSE(*fullScreenAtAlert);
    // "关闭" closes the window; the flag is free for another window.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isAtStatusLevel());
    EXPECT_FALSE(isAlwaysOnTop.load());
    EXPECT_EQ(chrome->titleButtons().topImageName(), QStringLiteral("top"));
}

// The flag is shared with other windows, so closing may clear it only for a player that set it. A
// lowered player has already left the top level and still counts as pinned for the flag's sake,
// but its closing sends no "top0".
TEST_F(ChromeTest, ClosingFreesTheAlwaysOnTopFlagOnlyWhenThePlayerHoldsIt) {
    TitleButtons& buttons = chrome->titleButtons();
    struct Row {
        const char* name;
        std::function<void()> before;
        bool flagAfter;
        QStringList events;
    } rows[] = {
        {"pinned", [&] { buttons.topButtonClicked(); }, false, {"top0"}},
        {"lowered for a dialog still open",
         [&] {
             buttons.topButtonClicked();
             pwc.lowerForWindowInFront();
         },
         false,
         {}},
        {"the browser holds it", [] { isAlwaysOnTop.store(true); }, true, {}},
    };
    for (const Row& row : rows) {
        // The previous round closed the window, so it is shown again and a movie started.
        pwc.showWindow();
        playOnline(16);
        row.before();
        // Cleared after `before()`, so the "top1" sent by pinning isn't mistaken for an effect of
        // closing.
        log.events.clear();
        window->close();
        EXPECT_EQ(isAlwaysOnTop.load(), row.flagAfter) << row.name;
        EXPECT_FALSE(window->isAtStatusLevel()) << row.name;
        EXPECT_EQ(buttons.topImageName(), QStringLiteral("top")) << row.name;
        EXPECT_EQ(log.events, row.events) << row.name;
        // The dialog ends after the window closed: nothing is pinned again.
        NotificationCenter::defaultCenter().post(QStringLiteral("modalWindowClosed"));
        EXPECT_FALSE(window->isAtStatusLevel()) << row.name;
        // The third row leaves the flag set on purpose; a round that followed would otherwise
        // start with it taken.
        isAlwaysOnTop.store(false);
    }
}

// Stored values and button positions don't match one to one. For the scale, 1 lights button 2 and
// 2 lights button 1, and an unknown value such as 7 lights button 3. For skipping, an absent key
// counts as on, so button 0 is lit, while a stored 0 lights button 1.
TEST(PlayerSettingDialog, ChoicesFromTheDefaultsAndTheMovie) {
    struct Row {
        const char* name;
        std::optional<int> skip;   // "ISSKIPTITLETRAILER"; none: absent
        std::optional<int> scale;  // "VIDEOSCALE"
        int h265Stream;
        bool h265Selected;
        int skipChoice, scaleChoice, codingChoice;
        const char* h265Image;
    } rows[] = {
        {"nothing stored", std::nullopt, std::nullopt, 0, false, 0, 0, 0, "PlayerWindowRadioInvalid"},
        {"skip off, 4:3", 0, 1, 17, false, 1, 2, 0, "off"},
        {"16:9", 1, 2, 17, true, 0, 1, 1, "off"},
        {"an unknown scale fills", std::nullopt, 7, 18, false, 0, 3, 0, "off"},
        {"H.265 chosen, the movie has none", std::nullopt, 3, 0, true, 0, 3, 0, "PlayerWindowRadioInvalid"},
    };
    for (const Row& row : rows) {
        QTemporaryDir dir;
        // Each row gets a file of its own, so keys stored by one row can't stand in for the absent
        // keys of another.
        UserDefaults defaults(dir.path() + QStringLiteral("/defaults.plist"));
        if (row.skip) defaults.setObject(*row.skip, QStringLiteral("ISSKIPTITLETRAILER"));
        if (row.scale) defaults.setObject(*row.scale, QStringLiteral("VIDEOSCALE"));
        PlayerSetting dialog(&defaults, {});
        // Starts from a movie without the stream and gives the row's stream only after the choice
        // is set. This shows that the choice survives and that a later stream lifts the
        // "PlayerWindowRadioInvalid" image.
        dialog.movieSupportH265(0);
        dialog.setH265Selected(row.h265Selected);
        if (row.h265Stream) dialog.movieSupportH265(row.h265Stream);
        dialog.window();
        for (int i = 0; i < 2; ++i) EXPECT_EQ(dialog.skipChoice(i)->heightLight(), i == row.skipChoice) << row.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.scaleChoice(i)->heightLight(), i == row.scaleChoice) << row.name;
        EXPECT_EQ(dialog.codingChoice(row.codingChoice)->heightLight(), true) << row.name;
        EXPECT_EQ(dialog.h265ImageName(), QString::fromLatin1(row.h265Image)) << row.name;
        // The choice is kept apart from what is lit: in the last row it stays true although button
        // 0 is lit, because this movie can't use it.
        EXPECT_EQ(dialog.h265Selected(), row.h265Selected) << row.name;
        EXPECT_TRUE(dialog.warningLabel()->isHidden());
    }
}

// Every click reaches its hook, a repeated one included. The warning depends on the processor
// check and stays up when the viewer goes back to the first coding.
TEST(PlayerSettingDialog, ClicksApplyAtOnceAndTheWarningStays) {
    for (bool i7 : {true, false}) {
        QTemporaryDir dir;
        UserDefaults defaults(dir.path() + QStringLiteral("/defaults.plist"));
        QList<int> scales;
        QList<bool> skips;
        PlayerSetting::Hooks hooks;
        hooks.setPlayerScale = [&scales](int scale) { scales << scale; };
        hooks.setSkipTitleTrailer = [&skips](bool skip) { skips << skip; };
        hooks.powerThanI7 = [i7] { return i7; };
        PlayerSetting dialog(&defaults, hooks);
        dialog.movieSupportH265(17);
        dialog.window();
        dialog.screenSizeBtnClicked(1);
        dialog.screenSizeBtnClicked(1);
        dialog.screenSizeBtnClicked(2);
        dialog.skipOverHeadBtnClicked(1);
        // Button 1 sends scale 2 and button 2 sends scale 1, the same crossing as between the
        // stored values and the buttons. The second click on button 1 is sent again, hence 2
        // twice.
        EXPECT_EQ(scales, (QList<int>{2, 2, 1}));
        EXPECT_EQ(skips, QList<bool>{false});
        EXPECT_TRUE(dialog.skipChoice(1)->heightLight());
        EXPECT_FALSE(dialog.skipChoice(0)->heightLight());
        dialog.codingBtnClicked(1);
        EXPECT_TRUE(dialog.h265Selected());
        EXPECT_EQ(dialog.warningLabel()->isHidden(), i7);
        dialog.codingBtnClicked(0);
        EXPECT_FALSE(dialog.h265Selected());
        EXPECT_EQ(dialog.warningLabel()->isHidden(), i7);
    }
}

TEST_F(ChromeTest, ButtonTipsFollowThePointerOverTheBar) {
    playOnline(16);
    window->resize(1000, 500);
    QCoreApplication::processEvents();
    PlayControlBar* bar = pwc.overlays()->controlBar();
    const auto centre = [](QWidget* w) { return QPointF(w->geometry().center()); };
    // Asks for the tip at a point in the bar's coordinates without showing it, so that text and
    // frame can be checked before the window's own tip label is involved.
    const auto tipAt = [&](QPointF p, bool full = false) {
        ControlButtonTips::Facts facts;
        facts.systemVersion = QStringLiteral("12.0.0");
        facts.fullScreen = full;
        return ControlButtonTips::tipAt(*bar, p, facts);
    };
    bar->refreshPlayButton(true);
    auto play = tipAt(centre(bar->playButton()));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->text, QStringLiteral("点击暂停"));
    const QRect pb = bar->playButton()->geometry();
    // The tip is 24 high and its lower edge lies 32 above the button's lower edge; `bottom() + 1`
    // again turns the last row into the edge.
    EXPECT_EQ(play->frame, QRect(pb.x() - 15, pb.bottom() + 1 - 32 - 24, 58, 24));
    bar->refreshPlayButton(false);
    EXPECT_EQ(tipAt(centre(bar->playButton()))->text, QStringLiteral("点击播放"));

    const QRect slider = bar->soundSlider()->geometry();
    struct Row {
        double x;
        // The percentage follows the pointer's place along the slider. On a slider 100 wide,
        // offset 50 gives 50% and the last offset, 99, gives 99%, so 100% isn't reached.
        const char* text;
    } volumes[] = {{0, "0%"}, {slider.width() / 2.0, "50%"}, {slider.width() - 1.0, "99%"}};
    for (const Row& row : volumes) {
        const auto tip = tipAt(QPointF(slider.x() + row.x, slider.center().y()));
        ASSERT_TRUE(tip) << row.text;
        // The exact text is compared only where it doesn't depend on rounding: at the left end, or
        // when the slider is 100 wide and offset and percentage are the same number.
        if (slider.width() == 100 || QString::fromLatin1(row.text) == QLatin1String("0%")) {
            EXPECT_EQ(tip->text, QString::fromLatin1(row.text));
        }
        EXPECT_TRUE(tip->text.endsWith(QLatin1Char('%')));
        EXPECT_NE(tip->text, QStringLiteral("100%"));
    }
    EXPECT_EQ(tipAt(centre(bar->maximizeButton()), true)->text, QStringLiteral("退出全屏"));
    EXPECT_EQ(tipAt(centre(bar->maximizeButton()))->text, QStringLiteral("全屏"));
    ControlButtonTips::Facts unknown;
    unknown.systemVersion = QStringLiteral("10.0.0");
    EXPECT_FALSE(ControlButtonTips::tipAt(*bar, centre(bar->maximizeButton()), unknown));
    if (!bar->downloadButton()->isHidden()) {
        bar->setDownloadButtonState(false);
        const auto limited = tipAt(centre(bar->downloadButton()));
        ASSERT_TRUE(limited);
        EXPECT_EQ(limited->text, QStringLiteral("版权受限"));
        EXPECT_EQ(limited->frame.width(), 58);
        EXPECT_EQ(limited->frame.x(), bar->downloadButton()->x() - 22);
    }
    // Over nothing with a tip: none.
    EXPECT_FALSE(tipAt(QPointF(bar->width() / 2.0, 2)));

    // Shown in the window over the button, hidden again off the bar.
    chrome->showPlayControlButtonTips(centre(bar->playButton()));
    EXPECT_FALSE(chrome->buttonTip()->isHidden());
    EXPECT_EQ(chrome->buttonTip()->content(), QStringLiteral("点击播放"));
    // The label sits in the window, so the bar's own position is added; otherwise this is the
    // lower edge from the frame above, 32 over the button's.
    EXPECT_EQ(chrome->buttonTip()->geometry().bottom() + 1, bar->y() + pb.bottom() + 1 - 32);
    chrome->showPlayControlButtonTips(QPointF(bar->width() / 2.0, 2));
    EXPECT_TRUE(chrome->buttonTip()->isHidden());

    // The pointer's own moves: over the button, elsewhere in the window, a press.
    const auto send = [](QWidget* w, QEvent::Type type, QPointF local) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, QPointF(w->mapToGlobal(local)), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    QWidget* playButton = bar->playButton();
    const QPointF inside(playButton->width() / 2.0, playButton->height() / 2.0);
    send(playButton, QEvent::MouseMove, inside);
    EXPECT_FALSE(chrome->buttonTip()->isHidden());
    EXPECT_EQ(chrome->buttonTip()->content(), QStringLiteral("点击播放"));
    send(window, QEvent::MouseMove, QPointF(100, 100));
    EXPECT_TRUE(chrome->buttonTip()->isHidden());
    // The tip is brought back first, so that its disappearance after the press is due to the
    // press.
    send(playButton, QEvent::MouseMove, inside);
    ASSERT_FALSE(chrome->buttonTip()->isHidden());
    send(playButton, QEvent::MouseButtonPress, inside);
    EXPECT_TRUE(chrome->buttonTip()->isHidden());
}

TEST_F(ChromeTest, TipsFromThePlayerAppearInTheStripOverThePicture) {
    playOnline(16);
    Q_EMIT pwc.playerTipRequested(QStringLiteral("continue_play"), QStringLiteral(" 01:05 "));
    PlayerTipsView* strip = chrome->tips().view();
    ASSERT_FALSE(strip->isHidden());
    EXPECT_TRUE(strip->content().text.contains(QStringLiteral(" 01:05 ")));
    EXPECT_EQ(strip->x(), 0);
    EXPECT_LE(strip->geometry().bottom(), window->height() - PlayControlBar::kHeight);
    // Hides the strip and so separates the two parts: when it is visible at the end, the engine's
    // report has shown it.
    pwc.hideViewsForInit();
    EXPECT_TRUE(strip->isHidden());
    // A quality switch the engine reports, by the stream's entry.
    engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnBitStreamChanging(2, 4, 0); });
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->tipType(), QStringLiteral("h264_changing_bitstream"));
    EXPECT_TRUE(strip->content().text.contains(QStringLiteral(" 超清 ")));
    EXPECT_FALSE(strip->isHidden());
}

TEST_F(ChromeTest, TheQualityButtonNamesTheStreamTheEngineSwitchedTo) {
    playOnline(16);
    ColorTextButton* button = pwc.overlays()->controlBar()->bitStreamButton();
    // Gives the button a known, different title first, so the later "流畅" can come only from the
    // engine's report.
    Q_EMIT pwc.bitStreamTitleChanged(QStringLiteral("高清"));
    ASSERT_EQ(button->title(), QStringLiteral("高清"));
    engine->onEngineThread([](KrelPlayerProtocol* h) { h->OnBitStreamChanged(2, 1); });
    QCoreApplication::processEvents();
    EXPECT_EQ(button->title(), QStringLiteral("流畅"));
}

}  // namespace
