/*
 * Builds the views that lie over the player window and connects them to the controller, the
 * overlay frame and the ad controller. The constructor gives each helper its hooks, so the helpers
 * ask for current state through this class rather than keep copies. Controller signals then drive
 * the notices and the layout, and an event filter follows the window title and the control bar's
 * visibility. Several parts read m_fullScreen, so it has to exist before pointer events, signals
 * or layouts arrive. The settings dialog is opened here too, and its coding choice may replace the
 * engine.
 */
#include "player/overlays/PlayerChrome.h"

#include "foundation/AppGlobals.h"
#include "foundation/CloudConfigureManager.h"
#include "foundation/KWIdentifier.h"
#include "foundation/PlayInfo.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UserInfo.h"
#include "player/AdController.h"
#include "player/KrelGLView.h"
#include "player/PictureSettings.h"
#include "player/PlayerEngine.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/ADMaskView.h"
#include "player/overlays/AdOverlayViews.h"
#include "player/overlays/BubbleTipView.h"
#include "player/overlays/ControlButtonTips.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PreviewHover.h"
#include "player/overlays/PlayerSetting.h"
#include "player/overlays/PlayerTipsView.h"
#include "player/overlays/SubAdView.h"
#include "player/overlays/TitleTrailerView.h"
#include "player/overlays/TopToolBarView.h"
#include "ui/FeedbackWindowController.h"
#include "ui/WindowEventFilters.h"

#include <QDesktopServices>
#include <QLabel>

namespace {

// Used for both the place and the size of the notice label in the labelFrame hook.
constexpr int kLabelWidth = 150, kLabelHeight = 20;

}  // namespace

// The views are children of the window, which deletes them; the helper objects are held here by
// unique_ptr. The controller's overlay frame must already exist, since it is used below without a
// test.
PlayerChrome::PlayerChrome(PlayerWindowController& controller, PlayerWindow* window, UserDefaults* defaults, Hooks hooks)
    : m_c(controller),
      m_window(window),
      m_defaults(defaults),
      m_hooks(std::move(hooks)),
      m_tipsView(new PlayerTipsView(window)),
      m_label(new TitleTrailerView(window)),
      m_bubble(new BubbleTipView(defaults, window)),
      m_topToolBar(new TopToolBarView(defaults, window)),
      m_pauseAd(new SubAdView(SubAdView::PauseAd, window)),
      m_buttonTip(new PlayControlTipsView(window)),
      m_titleButtonTip(new QLabel(window)) {
    // Sends the hooks through setHooks so that a missing systemVersion gets its default; the tips
    // call that hook without testing it.
    setHooks(std::move(m_hooks));
    m_tipsView->hide();
    m_label->hide();
    OverlayFrame* overlays = m_c.overlays();
    DelayedRequests* requests = &overlays->requests();

    PlayerTipsStrip::Hooks tips;
    tips.entry = [](const QString& key) { return CloudConfigureManager::instance().playerTip(key); };
    tips.pictureArea = [this] { return pictureArea(); };
    // A strip that is present but transparent counts as not shown.
    tips.sliderShown = [overlays] { return overlays->isSliderShown() && !overlays->isSliderTransparent(); };
    tips.sliderPointerInside = [overlays] { return overlays->slider()->sliderMouseEntered(); };
    tips.isFullScreen = [this] { return m_window && m_window->isFullScreen(); };
    m_tips = std::make_unique<PlayerTipsStrip>(m_tipsView, requests, std::move(tips));

    PlaybackNotices::Hooks notices;
    notices.showTip = [this](const QString& key, const QString& fragment) { m_tips->showPlayerTipsView(key, fragment); };
    // Keeps the label 17 in from either end of the bar and lets it reach 5 below the slider's top.
    // With a bar 1000 wide at x 0, the right label starts at 1000 - 17 - 150 = 833; with the
    // slider's top at 400, the label's top is 385.
    notices.labelFrame = [this, overlays](bool rightEnd) {
        const QRect bar = overlays->controlBar()->geometry();
        const int x = rightEnd ? bar.x() + bar.width() - 17 - kLabelWidth : bar.x() + 17;
        return QRect(x, sliderFrameInWindow().y() + 5 - kLabelHeight, kLabelWidth, kLabelHeight);
    };
    m_notices = std::make_unique<PlaybackNotices>(m_label, requests, std::move(notices));

    FullScreenController::Hooks full;
    // Both must hold: the button's pinned look and the global flag.
    full.isPinned = [this] { return m_titleButtons && m_titleButtons->isPinnedLook() && isAlwaysOnTop.load(); };
    full.hideTips = [this, overlays] {
        overlays->hideTips();
        hidePlayControlButtonTips();
        if (m_titleButtons) m_titleButtons->hideButtonTips();
    };
    full.screenFrame = [this] { return m_hooks.screenFrame ? m_hooks.screenFrame() : QRect(); };
    m_fullScreen = std::make_unique<FullScreenController>(m_c, m_topToolBar, std::move(full));
    m_topToolBar->setZoomHandler([this](int zoom) { m_c.pictureSettings().setPlayerZoom(zoom); });
    m_topToolBar->setExitHandler([this] { m_fullScreen->exitFullScreen(QStringLiteral("1")); });
    window->setFullScreenHandler([this] { m_fullScreen->toggle(QStringLiteral("1")); });

    ADMaskView::Hooks ad;
    // The ad hooks below keep this reference, so the ad controller must outlive the mask view's
    // use of them.
    AdController& ads = m_c.adController();
    ad.countDown = [&ads] { return ads.getAdCountDownTime(); };
    ad.clickThrough = [&ads] { ads.adClicked(); };
    ad.skipPanelOpened = [&ads] { ads.skipAdButtonClicked(); };
    ad.skipPanelClosed = [&ads] { ads.continueAdWhenCloseSkipAdView(); };
    ad.skipPanelClicked = [&ads] { ads.sendClickSkipAdViewPingback(); };
    ad.isFullScreen = [this] { return m_fullScreen->isFullScreen(); };
    ad.exitFullScreen = [this] { m_fullScreen->exitFullScreen(QStringLiteral("1")); };
    ad.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // No value means signed out; an empty string means signed in but without a cookie.
    ad.authCookie = []() -> std::optional<QString> {
        const std::shared_ptr<CurrentUserInfo> user = currentUser();
        if (!isSignedIn.load() || !user) return std::nullopt;
        return user->authcookie().value_or(QString());
    };
    ad.host = [](const QString& key) { return ServiceConfig::instance().host(key); };
    m_adMask = new ADMaskView(defaults, std::move(ad), window);
    m_adMask->requestResources();
    // Full screen is left before the click is passed on, so that what the click opens is not
    // behind the player.
    m_pauseAd->setClickHandler([this, &ads] {
        if (m_fullScreen->isFullScreen()) m_fullScreen->exitFullScreen(QStringLiteral("1"));
        ads.pauseAdClicked();
    });
    AdOverlayViews::Hooks views;
    views.videoFrame = [this] { return m_fullScreen->videoFrame(); };
    views.fullScreenAdLayout = [this](bool running) { m_fullScreen->setAdLayout(running); };
    views.hidePreviewImages = [this] {
        // The frame is asked for anew at each call and may be gone by then.
        if (OverlayFrame* overlays = m_c.overlays()) overlays->previewHover()->hidePreviewImageViews(true);
    };
    m_adViews = std::make_unique<AdOverlayViews>(m_c, m_adMask, m_pauseAd, std::move(views));

    TitleButtons::Hooks title;
    // Calls through m_hooks instead of copying the function, so hooks set later take effect here
    // too.
    title.systemVersion = [this] { return m_hooks.systemVersion(); };
    title.runFeedback = [this] {
        if (m_hooks.runFeedback) {
            m_hooks.runFeedback();
            return;
        }
        FeedbackWindowController feedback(QStringLiteral("playUIR"));
        feedback.runModal();
    };
    title.exitFullScreenButton = [this]() -> QWidget* { return m_topToolBar ? m_topToolBar->exitButton() : nullptr; };
    m_titleButtonTip->setStyleSheet(QStringLiteral(
        "QLabel { color: #535353; background: #f5f5f5; border: 1px solid #c8c8c8; font-size: 12px; }"));
    m_titleButtonTip->setAlignment(Qt::AlignCenter);
    // The tip must not take the pointer: lying over a button, it would cause a leave event, be
    // hidden, and appear again.
    m_titleButtonTip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleButtons = std::make_unique<TitleButtons>(m_c, m_titleButtonTip, std::move(title));
    m_titleButtons->createButtons();

    // With this object as context, Qt drops these connections when it is destroyed, so the
    // destructor need not undo them.
    connect(&m_c, &PlayerWindowController::playerTipRequested, this,
            [this](const QString& key, const QString& fragment) { m_tips->showPlayerTipsView(key, fragment); });
    connect(&m_c, &PlayerWindowController::resumeNoticeRequested, this, &PlayerChrome::resumeNoticeWanted);
    connect(&m_c, &PlayerWindowController::progressTick, this,
            [this](qint64 position, qint64, qint64) { progress(position); });
    connect(&m_c, &PlayerWindowController::playerStarted, this, &PlayerChrome::playerStarted);
    connect(&m_c, &PlayerWindowController::loadStateHandled, this, [this] { relayout(); });
    // eventFilter needs both: the window for title changes, the control bar for show and hide.
    WindowEventFilters::install(window, window, this);
    WindowEventFilters::install(window, overlays->controlBar(), this);
    overlays->setButtonTipHandlers([this](const QPointF& p) { showPlayControlButtonTips(p); },
                                   [this] { hidePlayControlButtonTips(); });
}

// Takes back the handlers and filters that point to this object from the frame and the window,
// which may live longer. Either may already be gone, hence the tests.
PlayerChrome::~PlayerChrome() {
    if (OverlayFrame* overlays = m_c.overlays()) {
        overlays->setButtonTipHandlers({}, {});
        if (PlayControlBar* bar = overlays->controlBar()) bar->removeEventFilter(this);
    }
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->setFullScreenHandler({});
    }
}

// Replaces all the hooks at once. Afterwards systemVersion is always callable, while the other
// hooks may be empty and are tested where they are used.
void PlayerChrome::setHooks(Hooks hooks) {
    m_hooks = std::move(hooks);
    if (!m_hooks.systemVersion) {
        // Read once: the tips ask on every pointer move, and the identity reads a file.
        const QString version = KWIdentifier().getSystemVersion();
        m_hooks.systemVersion = [version] { return version; };
    }
}

// 2 is the answer once the tool bar has been deleted.
int PlayerChrome::customPlayerZoom() const {
    return m_topToolBar ? int(m_topToolBar->customPlayerZoom()) : 2;
}

// The area the tips are laid out in. A window 600 high gives a height of 550; in full screen the
// video frame is used as it is.
QRect PlayerChrome::pictureArea() const {
    if (!m_window) return {};
    if (m_window->isFullScreen()) return m_fullScreen->videoFrame();
    // The control bar takes the lowest 50 points of the window.
    return m_window->rect().adjusted(0, 0, 0, -PlayControlBar::kHeight);
}

QRect PlayerChrome::sliderFrameInWindow() const {
    OverlayFrame* overlays = m_c.overlays();
    return overlays ? overlays->slider()->geometry() : QRect();
}

// Must run after the window or the picture changes size. The parts are placed first and the
// stacking order is restored last.
void PlayerChrome::relayout() {
    m_tips->relayoutPlayerTipView(false);
    m_titleButtons->layoutTitleButtons();
    m_adViews->relayout();
    if (m_fullScreen->isFullScreen() && !m_topToolBar->isHidden()) m_fullScreen->showTopToolBar();
    // The bubble points at a button that may have moved.
    if (!m_bubble->isHidden()) m_bubble->hide();
    // Each raise puts a view above the ones before it, so the order of this list is the order on
    // screen: the pause ad ends on top, the tips lowest. Hidden views are left alone.
    for (QWidget* w : {static_cast<QWidget*>(m_tipsView), static_cast<QWidget*>(m_label),
                       static_cast<QWidget*>(m_adMask), static_cast<QWidget*>(m_pauseAd)}) {
        if (w && !w->isHidden()) w->raise();
    }
}

// Clears what belongs to the previous video. Full screen and the tool bar are not touched, so they
// carry over to the next one.
void PlayerChrome::hideViewsForInit() {
    m_tips->hide();
    m_notices->hideLabel();
    m_bubble->hide();
    m_adViews->hideAdOverlay();
    m_adViews->hidePauseAd();
    hidePlayControlButtonTips();
    m_titleButtons->hideButtonTips();
}

// Collects the state at this moment and leaves the decision to PlaybackNotices. Without an engine
// the position is 0, which is below its 2001 ms limit, so nothing is shown.
void PlayerChrome::resumeNoticeWanted() {
    PlaybackNotices::ResumeFacts facts;
    PlayerEngine* engine = m_c.krelplayer();
    facts.positionMs = engine ? engine->GetCurrentPlayerTime() : 0;
    facts.localFile = !m_c.localVideoName().isEmpty();
    if (const PlayInfoPtr info = m_c.playinfo()) {
        facts.bt = info->bt();
        facts.playTime = info->playTime();
    }
    facts.skipTitleTrailer = m_c.isSkipTitleTrailer();
    OverlayFrame* overlays = m_c.overlays();
    facts.sliderShown = overlays && overlays->isSliderShown() && !overlays->isSliderTransparent();
    // A tip already on screen keeps the opening label away.
    facts.tipShown = m_tips->isShown();
    m_notices->showContinuePlayTipsView(facts);
}

void PlayerChrome::progress(qint64 position) {
    const PlayInfoPtr info = m_c.playinfo();
    // Runs on every progress tick. While the label is up the method stops here, so further ticks
    // in the same window neither show it again nor restart its hide time.
    if (!info || !info->hasTrailer() || m_notices->isLabelShown()) return;
    // Not on the last episode of the list.
    const PlayInfoPtr next = m_c.nextPlayInfo();
    if (!next || next == info) return;
    // Text that is not a whole number gives 0, for which endingNoticeDue is false.
    const qint64 et = info->et().toLongLong();
    if (PlaybackNotices::endingNoticeDue(position, et)) m_notices->showSkipTrailerView(et);
}

// For local videos only: shows bubble 0 at the subtitle button, provided that button is visible.
void PlayerChrome::playerStarted() {
    OverlayFrame* overlays = m_c.overlays();
    if (m_c.localVideoName().isEmpty() || !overlays) return;
    QWidget* button = overlays->controlBar()->subtitleButton();
    if (!button || button->isHidden()) return;
    // The button sits inside the control bar, so its corner is mapped to the window, where the
    // bubble lives.
    m_bubble->showOver(0, QRect(button->mapTo(m_window, QPoint(0, 0)), button->size()));
}

// Shows bubble 1 at its button. Besides being visible, the button must be enabled, so the bubble
// does not point at something that cannot be clicked.
void PlayerChrome::showCastingBubble() {
    OverlayFrame* overlays = m_c.overlays();
    if (!overlays || overlays->controlBar()->isHidden()) return;
    QWidget* button = overlays->controlBar()->expendScreenButton();
    if (!button || button->isHidden() || !button->isEnabled()) return;
    m_bubble->showOver(1, QRect(button->mapTo(m_window, QPoint(0, 0)), button->size()));
}

// The point is in the control bar's coordinates, and ControlButtonTips decides whether a tip
// belongs there. A point without one hides the last tip.
void PlayerChrome::showPlayControlButtonTips(const QPointF& p) {
    OverlayFrame* overlays = m_c.overlays();
    if (!overlays) return;
    PlayControlBar* bar = overlays->controlBar();
    ControlButtonTips::Facts facts;
    facts.fullScreen = m_fullScreen->isFullScreen();
    facts.systemVersion = m_hooks.systemVersion();
    // -1 stands for no bubble; otherwise its type is passed, so that the tip can take the bubble
    // into account.
    facts.bubbleShown = m_bubble->isHidden() ? -1 : int(m_bubble->tipType());
    const std::optional<ControlButtonTips::Tip> tip = ControlButtonTips::tipAt(*bar, p, facts);
    if (!tip) {
        hidePlayControlButtonTips();
        return;
    }
    // The frame comes back relative to the bar. With the bar at (0, 550), a frame at y -20 lands
    // at 530.
    m_buttonTip->setGeometry(tip->frame.translated(bar->pos()));
    m_buttonTip->setContent(tip->text);
    m_buttonTip->raise();
}

void PlayerChrome::hidePlayControlButtonTips() {
    if (m_buttonTip) m_buttonTip->hide();
}

// Fills the dialog from the current state, runs it, and applies the coding choice afterwards. The
// other settings act at once through the hooks, while the dialog is open.
void PlayerChrome::openSettings() {
    hidePlayControlButtonTips();
    PlayerSetting::Hooks hooks;
    hooks.setSkipTitleTrailer = [this](bool skip) { m_c.pictureSettings().setSkipTitleTrailer(skip); };
    hooks.setPlayerScale = [this](int scale) {
        m_c.pictureSettings().setPlayerScale(scale);
        // Without a video there is nothing to announce; the scale itself has been stored already.
        if (m_c.playinfo()) m_c.announceOverlayEvent(PlaybackEventKind::ChangeFilmFrame);
    };
    hooks.powerThanI7 = [] { return KWIdentifier().getCPUInfo(); };
    PlayerSetting dialog(m_defaults, std::move(hooks));
    // Starts from no H.265 support; the first matching stream below replaces the 0. With no engine
    // the list is empty and 0 stays.
    dialog.movieSupportH265(0);
    dialog.setH265Selected(m_c.hasSelectedH265());
    PlayerEngine* engine = m_c.krelplayer();
    const QList<int> streams =
        engine ? engine->GetBitStreams({{QStringLiteral("lang"), engine->GetCurrentAudioTrack()}, {QStringLiteral("type"), 0}})
               : QList<int>();
    for (int id : streams) {
        if (id == 17 || id == 18 || id == 19) {
            dialog.movieSupportH265(id);
            break;
        }
    }
    if (m_fullScreen->isFullScreen()) dialog.setIsFullScreen(true);
    // Lowered for the dialog; "modalWindowClosed" pins it again.
    m_c.lowerForWindowInFront();
    if (m_hooks.runSettings) {
        // The dialog lives on this stack, so the hook must be finished with it when it returns.
        // h265Selected() is read right after.
        m_hooks.runSettings(dialog);
    } else {
        dialog.showSettingWindow();
    }
    applyCoding(dialog.h265Selected());
}

// Switches between H.265 and the normal streams. An unchanged choice returns at once, which spares
// playback a needless switch or a new engine.
void PlayerChrome::applyCoding(bool h265) {
    if (h265 == m_c.hasSelectedH265()) return;
    // Stored before the engine is looked at, so the choice is kept even when no engine exists yet.
    m_c.setHasSelectedH265(h265);
    PlayerEngine* engine = m_c.krelplayer();
    if (!engine) return;
    const int custom = m_c.customBitStream();
    if (!h265) {
        // 0 means that no stream was chosen, and 2 is used instead; a chosen one is taken as it
        // is.
        engine->SwitchBitStream(custom == 0 ? 2 : custom);
        return;
    }
    const KrelGLView* soft = m_c.softDecodeMovieView();
    // All three conditions are needed: the software view exists, is the one in use, and is
    // visible. Then the running engine can switch by itself.
    if (soft && m_c.movieView() == soft && soft->isVisible()) {
        // A chosen stream 5 maps to 18, every other choice to 17.
        engine->SwitchBitStream(custom == 5 ? 18 : 17);
        return;
    }
    // Hardware decoding plays no H.265: a new engine object with software decoding.
    m_c.releaseKrelplayer();
    // The order matters: the old engine is released first, then the new one is set up, logged in
    // and given the movie. The local engine pointer belongs to the released one and must not be
    // used from here on.
    m_c.initializeKrelPlayer(m_c.appinfoDic(), &m_c);
    // Asks the controller again, since setting up may have left it without an engine.
    if (m_c.krelplayer()) m_c.reloginKrel();
    m_c.prepareMovie();
}

// Only watches: every path returns false, so the window and the bar still get their events.
bool PlayerChrome::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowTitleChange) {
        m_topToolBar->setTitle(m_window->windowTitle());
        return false;
    }
    const QEvent::Type type = event->type();
    OverlayFrame* frame = m_c.overlays();
    // The frame is fetched on each event and tested, because events can arrive when it no longer
    // exists.
    if ((type == QEvent::Show || type == QEvent::Hide) && frame && watched == frame->controlBar()) {
        // In full screen the tool bar comes and goes with the control bar.
        if (type == QEvent::Hide) hidePlayControlButtonTips();
        // During the full-screen ad layout the tool bar does not follow the control bar.
        if (m_fullScreen->isFullScreen() && !m_fullScreen->isAdLayout()) {
            if (type == QEvent::Show) {
                m_fullScreen->showTopToolBar();
            } else {
                m_topToolBar->hide();
            }
        }
    }
    return false;
}
