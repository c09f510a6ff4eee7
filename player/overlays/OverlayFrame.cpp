/*
 * Builds the controls that lie over the picture and keeps them in step with the player. The
 * controller's signals bring load state, core state and progress, which go on to the bar and the
 * slider strip. Pointer events arrive through eventFilter(), which passes movement to the idle
 * rules; these call back into this object, as their host, to show or hide the views. The popups
 * are created before the first relayout(), which needs them, and relayout() returns the strip to
 * its compact form and sets the stacking order.
 */
#include "player/overlays/OverlayFrame.h"

#include "player/LocalFileTypes.h"

#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/AppGlobals.h"
#include "foundation/PlayInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/KrelGLView.h"
#include "player/PlayerEngine.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/ScreenSaverInhibitor.h"
#include "foundation/CloudConfigureManager.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "player/CastControl.h"
#include "player/PaidGate.h"
#include "player/PlayModels.h"
#include "player/overlays/PreviewHover.h"
#include "player/overlays/PreviewThumbnails.h"
#include "player/overlays/QualityChooser.h"
#include "player/overlays/SeriesCardClicks.h"
#include "ui/WindowEventFilters.h"
#include "player/overlays/PlayCompleteTipView.h"
#include "player/overlays/PlayControlBar.h"
#include "player/overlays/FullScreenController.h"
#include "player/overlays/PlayerChrome.h"
#include "player/overlays/PlayerTipsStrip.h"
#include "player/overlays/TopToolBarView.h"
#include "player/overlays/PlaySlider.h"
#include "player/overlays/TimeTipView.h"
#include "ui/TitleBar.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

namespace {

// These heights and the lower edges below work together in sliderFrame(); changing one moves the
// strip against the bar.
constexpr int kCompactSliderHeight = 16;
constexpr int kExpandedSliderHeight = 33;
// The slider strip's lower edge above the window's: 43.5 compact, 42.5
// expanded (the strip overlaps the bar's top).
constexpr double kCompactSliderBottom = 43.5;
constexpr double kExpandedSliderBottom = 42.5;
// The tips stand this far above the window's lower edge: the bar, half the
// expanded strip and 2 points.
constexpr double kTipBottom = PlayControlBar::kHeight + kExpandedSliderHeight / 2.0 + 2;
constexpr int kStepTipWidth = 129;
constexpr int kStepTipHeight = 20;

// True for the area itself and for anything nested in it at any depth, so a press on a button's
// child still counts as on the button. A null on either side gives false.
bool within(const QWidget* widget, const QWidget* area) {
    return area && widget && (widget == area || area->isAncestorOf(widget));
}

// Reads data.vp.key from the movie's description. The present flag tells a missing key from a
// stored 0, which the returned number alone cannot do; text that is no number also reads as 0.
qint64 movieJsonSeconds(const QVariantMap& json, const char* key, bool* present) {
    const QVariantMap vp = json.value(QStringLiteral("data")).toMap().value(QStringLiteral("vp")).toMap();
    const QString name = QString::fromLatin1(key);
    *present = vp.contains(name);
    return vp.value(name).toLongLong();
}

}  // namespace

OverlayFrame::OverlayFrame(PlayerWindowController* controller, PlayerWindow* window, UserDefaults* defaults,
                           DelayedRequests::Clock clock)
    : m_controller(controller),
      m_window(window),
      m_defaults(defaults),
      m_requests(std::move(clock)),
      m_seekPort(controller),
      m_actions(controller),
      m_bar(new PlayControlBar(defaults, window)),
      m_slider(new PlaySlider(window)),
      m_timeTip(new TimeTipView(window)),
      m_stepTip(new QLabel(window)),
      m_complete(new PlayCompleteTipView(window)),
      m_idle(this, &m_requests),
      m_sliderEvents(m_slider, this, &m_seekPort, &m_idle, &m_requests) {
    window->setMouseTracking(true);
    // The flag is read each time the bar asks, so a change after construction still counts.
    m_bar->setOfflineDownloadTest([] { return isDownloadSupported.load(); });
    m_bar->setDelegate(&m_actions);
    // The engine instance starts with the volume kept.
    controller->setSoundVolume(int(m_bar->soundVolume()));
    m_timeTip->hide();
    m_stepTip->hide();
    // The tip lies over the picture and the strip, so mouse events pass through it to what is
    // beneath.
    m_stepTip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stepTip->setAlignment(Qt::AlignCenter);
    m_stepTip->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; background: rgba(0,0,0,170); font-size: 12px; }"));
    m_complete->hide();
    m_complete->setOpenFileHandler([this] { openFile(); });
    // setPlaySliderWindowHidden() later finds this effect through the slider and changes its
    // opacity. The slider owns it, and replacing it with another kind of effect would make that
    // method do nothing to the view.
    auto* effect = new QGraphicsOpacityEffect(m_slider);
    effect->setOpacity(1.0);
    m_slider->setGraphicsEffect(effect);
    m_slider->reset();

    connect(controller, &PlayerWindowController::loadStateHandled, this, &OverlayFrame::onLoadState);
    connect(controller, &PlayerWindowController::coreStateHandled, this, &OverlayFrame::onCoreState);
    connect(controller, &PlayerWindowController::progressTick, this, &OverlayFrame::onProgress);
    // A press on the bar's background gives the keyboard back to the window.
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("CLICK_PLAY_CONTROL_WINDOW"), this,
                                                    [this](const Notification&) { m_idle.controlBarClicked(); });
    WindowEventFilters::install(m_window, qApp, this);
    // Has to come before relayout(), which uses the thumbnails, the episode strip and the quality
    // list without testing them for null.
    makePopups();
    relayout();
}

// Cuts the ways back into this object before its members go. The notification closures and the
// event filter both hold it, and the bar's delegate is a member that dies with it, so a bar that
// lives on must not keep the pointer.
OverlayFrame::~OverlayFrame() {
    NotificationCenter::defaultCenter().removeObserver(this);
    m_cardClicks.reset();
    // The hover logic holds a bare pointer to the thumbnails and closures that use the strip, so
    // it goes before both.
    m_previewHover.reset();
    m_thumbnails.reset();
    m_strip.reset();
    if (qApp) qApp->removeEventFilter(this);
    // The blank cursor is set for the whole application and would stay hidden after this object is
    // gone.
    showCursor();
    if (m_bar) m_bar->setDelegate(nullptr);
}

QRect OverlayFrame::controlBarFrame(const QSize& w) {
    return QRect(0, w.height() - PlayControlBar::kHeight, w.width(), PlayControlBar::kHeight);
}

// In a window 600 high the compact strip starts at 600 - 43.5 - 16 = 540.5, rounded to 541, and
// the expanded one at 600 - 42.5 - 33 = 524.5, rounded to 525. The width is always the window's.
QRect OverlayFrame::sliderFrame(const QSize& w, bool expanded) {
    const int height = expanded ? kExpandedSliderHeight : kCompactSliderHeight;
    const double bottom = expanded ? kExpandedSliderBottom : kCompactSliderBottom;
    return QRect(0, qRound(w.height() - bottom - height), w.width(), height);
}

// Places everything for the window's present size. It also compacts the strip and closes the
// quality list, so a caller that wants the strip expanded must expand it afterwards, as
// showSlider(true) does.
void OverlayFrame::relayout() {
    if (!m_window) return;
    const QSize size = m_window->size();
    m_bar->setGeometry(controlBarFrame(size));
    m_bar->refreshFullScreenButton(m_window->isFullScreen());
    m_slider->setGeometry(sliderFrame(size, false));
    m_sliderExpanded = false;
    m_slider->reset();
    // The completion view covers all but the control bar, which stays usable below it.
    m_complete->setGeometry(QRect(0, 0, size.width(), size.height() - PlayControlBar::kHeight));
    m_thumbnails->placeContentView(size.width(), sliderFrame(size, true).top());
    m_strip->reLayout(sliderFrame(size, false).top() - 2);
    // The argument means hidden: true closes the list, false opens it.
    m_qualityList->bitStreamWindowAnimation(true);
    placeQualityList();
    // An album of several episodes (not a film) shows its episode button
    // where the width allows.
    const PlayInfoPtr info = m_controller->playinfo();
    // Missing play information counts as not a film, so the length of the list and the width
    // decide alone.
    if (!(info && info->isMovie()) && m_controller->currentVideoList().size() > 1 && size.width() > 500) {
        m_bar->hideSeriesButton(false);
    }
    // Later views lie above the earlier: the strip above the bar, the tips above both.
    m_complete->raise();
    m_bar->raise();
    m_slider->raise();
    m_timeTip->raise();
    m_stepTip->raise();
    m_thumbnails->contentView()->raise();
    m_qualityList->raise();
}

// Both hides and shows, whatever the name says. A film loses the episode button and the next
// button; a list of one video or none leaves both as they are; a longer list enables the next
// button and shows the episode button if the window is wider than 500, so at 501 but not at 500.
void OverlayFrame::hideSeriesGuessBtn() {
    const PlayInfoPtr info = m_controller->playinfo();
    if (info && info->isMovie()) {
        m_bar->hideSeriesButton(true);
        m_bar->setNextSerieButtonState(false);
        return;
    }
    if (m_controller->currentVideoList().size() <= 1) return;
    m_bar->setNextSerieButtonState(true);
    if (m_window && m_window->width() > 500) m_bar->hideSeriesButton(false);
}

void OverlayFrame::hideViewsForInit() {
    m_strip->setHidden(true);
    m_qualityList->bitStreamWindowAnimation(true);
    m_previewHover->hidePreviewImageViews(true);
    hideTimeTip();
    hideStepTip();
    // Once hidden here, the strip is shown again by onLoadState() when the movie starts to play;
    // initUI() only makes it opaque.
    m_slider->hide();
    m_complete->hide();
}

// Clears what the last video left on the strip: its begin and end points, its focus points and its
// title and trailer marks. initPlaySlider() fills in the new ones when the movie plays.
void OverlayFrame::initUI(qint64 playingType) {
    m_thumbnails->preparePreviewImages(nullptr);
    m_previewHover->hidePreviewImageViews(true);
    m_bar->prepareButtonsWithType(playingType);
    m_bar->setGeometry(controlBarFrame(m_window->size()));
    m_bar->show();
    compactSlider();
    m_slider->setBeginTime(0);
    m_slider->setEndTime(0);
    m_slider->fillWatchFocus({});
    m_slider->removeTitleTrailer();
    m_slider->setIsOnPlaying(false);
    m_slider->update();
    setPlaySliderWindowHidden(false);
}

// Shows the end of the video: the time and the strip's value both stand at the full duration, and
// the bar and expanded strip are shown with the completion view.
void OverlayFrame::showCompletion(qint64 durationMs) {
    m_slider->setCurrentValue(double(durationMs));
    m_bar->setCurrentTime(durationMs);
    // A waiting full-screen step would otherwise still run and take controls away from the
    // completion view. The text must equal the step name that IdleHider schedules under, which is
    // private to its own source, or nothing is cancelled.
    m_requests.cancel(IdleHider::kOwner, QStringLiteral("checkToHidePlayControlWindow"));
    m_bar->show();
    m_slider->setGeometry(sliderFrame(m_window->size(), true));
    m_slider->show();
    m_complete->show();
    // The completion view comes up first and the bar, the strip and the title bar after it, so
    // that it covers none of them.
    m_complete->raise();
    m_bar->raise();
    m_slider->raise();
    if (TitleBar* bar = m_window->titleBar()) bar->raise();
}

void OverlayFrame::hideCompletion() {
    m_complete->hide();
}

// Changes the opacity only. The strip stays a shown widget, so isSliderShown() still answers true
// and its geometry is kept; showSlider() is the separate switch for visibility.
void OverlayFrame::setPlaySliderWindowHidden(bool hidden) {
    m_sliderTransparent = hidden;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_slider->graphicsEffect())) {
        effect->setOpacity(hidden ? 0.0 : 1.0);
    }
}

// Sets the strip up from the engine when the movie starts. Without an engine the duration is 0 and
// the description is empty, so no point is changed. Each call puts the current value back to 0.
void OverlayFrame::initPlaySlider() {
    PlayerEngine* engine = m_controller->krelplayer();
    const qint64 duration = engine ? engine->GetDuration() : 0;
    if (const PlayInfoPtr info = m_controller->playinfo()) {
        const QVariantMap json = engine ? engine->GetMovieJSON() : QVariantMap();
        // A point of the description: absent changes nothing, below 1 clears it.
        auto point = [&json](const char* key, auto setTime, auto noteText) {
            bool present = false;
            const qint64 seconds = movieJsonSeconds(json, key, &present);
            if (!present) return;
            setTime(seconds < 1 ? 0 : seconds * 1000);
            if (seconds >= 1) noteText(QString::number(seconds));
        };
        // With a value of 90 the begin time becomes 90000 ms and the play information notes the
        // text 90 and a title; with 0 the begin time becomes 0 and the play information is left
        // alone.
        point("bt", [this](qint64 ms) { m_slider->setBeginTime(ms); },
              [&info](const QString& text) {
                  info->setBt(text);
                  info->setHasTitle(true);
              });
        point("et", [this](qint64 ms) { m_slider->setEndTime(ms); },
              [&info](const QString& text) {
                  info->setEt(text);
                  info->setHasTrailer(true);
              });
        m_slider->fillWatchFocus(info->watchFocus());
        // All conditions must hold: a downloadable video, support for downloads, not an Rvf file,
        // and a window wider than 690. This step only switches the button on; a failed condition
        // does not switch it off.
        if (info->isDownload() && isDownloadSupported.load() && !info->isRvfFile() && m_window &&
            m_window->width() > 690) {
            m_bar->setDownloadButtonState(true);
        }
    }
    m_slider->setMaxValue(double(duration));
    m_slider->setCurrentValue(0);
    m_slider->update();
}

// Reacts to the playing state alone. A hidden strip is shown before relayout(), which places and
// stacks it, and the new video's values follow in either case.
void OverlayFrame::onLoadState(int state) {
    if (state != KrelPlayer::kStateMoviePlaying) return;
    if (m_slider->isHidden()) {
        m_slider->reset();
        m_slider->setGeometry(sliderFrame(m_window->size(), false));
        m_slider->show();
        relayout();
    }
    initPlaySlider();
}

void OverlayFrame::onCoreState(int core) {
    // While casting, the local engine's state must not change the button.
    if (m_controller->isCasting()) return;
    // Any state other than paused or stopped counts as playing for the button.
    m_bar->refreshPlayButton(core != KrelPlayer::kCorePaused && core != KrelPlayer::kCoreStopped);
}

void OverlayFrame::onProgress(qint64 position, qint64 duration, qint64 bufferEnd) {
    // While casting the times come through showCastPosition(); the local engine's ticks would
    // overwrite them.
    if (m_controller->isCasting()) return;
    m_slider->setCurrentValue(double(position));
    m_slider->setBufferLength(double(bufferEnd));
    m_bar->setDurationTime(duration);
    m_bar->setCurrentTime(position);
    m_slider->setIsOnPlaying(true);
    m_slider->update();
}

void OverlayFrame::showCastPosition(qint64 positionMs) {
    m_bar->setCurrentTime(positionMs);
    // The time label goes on following the cast, but the slider is not pulled away from the user's
    // drag.
    if (isSliderDragged()) return;
    m_slider->setCurrentValue(double(positionMs));
    m_slider->update();
}

// --- the idle rules' view of the window -----------------------------------------------------

bool OverlayFrame::isFullScreen() const {
    return m_window && m_window->isFullScreen();
}

bool OverlayFrame::isPictureShown() const {
    const KrelGLView* view = m_controller->movieView();
    return m_controller->isCasting() || (view && view->isVisible());
}

bool OverlayFrame::isNoticeShown() const {
    return m_controller->chrome() && m_controller->chrome()->notices().isLabelShown();
}

void OverlayFrame::hideNotice() {
    if (PlayerChrome* chrome = m_controller->chrome()) chrome->notices().hideLabel();
}

int OverlayFrame::playerState() const {
    return m_controller->GetPlayerState();
}

void OverlayFrame::compactSlider() {
    m_slider->setGeometry(sliderFrame(m_window->size(), false));
    m_sliderExpanded = false;
    m_slider->reset();
}

// Qt keeps override cursors on a stack, so each one set must be restored once. The flag makes
// repeated idle steps push a single blank cursor.
void OverlayFrame::hideCursorUntilMoved() {
    if (m_cursorHidden) return;
    m_cursorHidden = true;
    QApplication::setOverrideCursor(Qt::BlankCursor);
}

void OverlayFrame::showCursor() {
    // Restoring without a cursor of our own on the stack would remove one that other code had set.
    if (!m_cursorHidden) return;
    m_cursorHidden = false;
    QApplication::restoreOverrideCursor();
}

bool OverlayFrame::isControlBarShown() const {
    return !m_bar->isHidden();
}

void OverlayFrame::showControlBar(bool shown) {
    // Placed afresh on every showing, as the window's size may differ from the last time.
    if (shown) m_bar->setGeometry(controlBarFrame(m_window->size()));
    m_bar->setVisible(shown);
}

bool OverlayFrame::isSliderShown() const {
    return !m_slider->isHidden();
}

void OverlayFrame::showSlider(bool shown) {
    // Showing always gives the expanded strip. Hiding leaves the geometry alone.
    if (shown) expandSlider();
    m_slider->setVisible(shown);
}

void OverlayFrame::hideTips() {
    hideTimeTip();
    hideStepTip();
}

void OverlayFrame::makePlayerWindowKey() {
    if (m_window) m_window->activateWindow();
}

bool OverlayFrame::isPaused() const {
    return m_controller->GetPlayerCoreState() == KrelPlayer::kCorePaused;
}

bool OverlayFrame::arePreviewImagesShown() const {
    return m_previewHover && m_previewHover->preImgViewHasShown();
}

void OverlayFrame::closeQualityList() {
    m_qualityList->bitStreamWindowAnimation(true);
}

bool OverlayFrame::isTopToolBarShown() const {
    PlayerChrome* chrome = m_controller->chrome();
    return chrome && chrome->topToolBar() && !chrome->topToolBar()->isHidden();
}

void OverlayFrame::showTopToolBar(bool shown) {
    PlayerChrome* chrome = m_controller->chrome();
    if (!chrome || !chrome->topToolBar()) return;
    if (shown) {
        // Goes through the full-screen controller and not straight to the view, so that the bar
        // gets the picture's present position and width.
        chrome->fullScreen().showTopToolBar();
    } else {
        chrome->topToolBar()->hide();
    }
}

void OverlayFrame::hideBubble() {
    PlayerChrome* chrome = m_controller->chrome();
    if (chrome && chrome->bubble() && !chrome->bubble()->isHidden()) chrome->bubble()->hide();
}

void OverlayFrame::relayoutTipsStrip() {
    PlayerChrome* chrome = m_controller->chrome();
    if (chrome && chrome->tips().isShown()) chrome->tips().relayoutPlayerTipView(false);
}

// --- the slider's views ---------------------------------------------------------------------

void OverlayFrame::expandSlider() {
    m_slider->setGeometry(sliderFrame(m_window->size(), true));
    m_sliderExpanded = true;
}

// Puts the strip to rest: compact, without thumbnails, and with the pointer hidden until it next
// moves.
void OverlayFrame::relayoutSliderWindow() {
    compactSlider();
    m_previewHover->hidePreviewImageViews(true);
    hideCursorUntilMoved();
}

// sliderX is measured inside the strip, so the strip's own x is added, and half the tip's width is
// taken off to centre it. With the strip at 0, sliderX 400 and a tip 60 wide, the tip starts at
// 370. During a drag it stands 2 lower.
void OverlayFrame::showTimeTip(const QString& text, double sliderX, bool dragging) {
    m_timeTip->setTextContent(text);
    const double bottom = m_window->height() - kTipBottom + (dragging ? 2 : 0);
    m_timeTip->move(qRound(m_slider->x() + sliderX - m_timeTip->width() / 2.0), qRound(bottom - m_timeTip->height()));
    m_timeTip->show();
    m_timeTip->raise();
}

void OverlayFrame::hideTimeTip() {
    m_timeTip->hide();
}

// The forward tip ends at the bar's right edge and the backward tip starts at its left: on a bar
// 800 wide at x 0 they start at 671 and 0. Unless onEntry is set the tip stands 2 lower.
void OverlayFrame::showStepTip(bool forward, bool onEntry) {
    m_stepTip->setText(forward ? QStringLiteral("快进(支持键盘和手势)") : QStringLiteral("快退(支持键盘和手势)"));
    const QRect bar = m_bar->geometry();
    const double bottom = m_window->height() - kTipBottom - (onEntry ? 0 : -2);
    const int x = forward ? bar.x() + bar.width() - kStepTipWidth : bar.x();
    m_stepTip->setGeometry(x, qRound(bottom - kStepTipHeight), kStepTipWidth, kStepTipHeight);
    m_stepTip->show();
    m_stepTip->raise();
}

void OverlayFrame::hideStepTip() {
    m_stepTip->hide();
}

void OverlayFrame::setCurrentTimeLabel(qint64 ms) {
    m_bar->setCurrentTime(ms);
}

// --- thumbnails, quality list, episode strip ------------------------------------------------

void OverlayFrame::makePopups() {
    PlayerWindowController* controller = m_controller;
    m_thumbnails = std::make_unique<PreviewImageViewController>(m_window, controller->previewImageStore(), &m_requests);
    // The hooks look up the strip and the quality list when they are called, not now. Both are
    // created further down, so no hook may run before this method ends.
    PreviewHover::Hooks hover;
    hover.playerWidth = [this] { return m_window ? m_window->width() : 0; };
    hover.isEpisodeStripShown = [this] { return !m_strip->isHidden(); };
    hover.hideEpisodeStrip = [this] { m_strip->setHidden(true); };
    hover.isTipsShown = [controller] { return controller->chrome() && controller->chrome()->tips().isShown(); };
    hover.closeQualityList = [this] { m_qualityList->bitStreamWindowAnimation(true); };
    hover.hideSliderTips = [this] { hideTips(); };
    hover.showSliderWindow = [this] { setPlaySliderWindowHidden(false); };
    hover.seekTo = [this](qint64 ms) { seekFromThumbnail(ms); };
    hover.announceShown = [controller] {
        // Without play information the showing of thumbnails is not announced.
        if (controller->playinfo()) controller->announceOverlayEvent(PlaybackEventKind::PreviewShown);
    };
    hover.announceClicked = [controller] { controller->announceOverlayEvent(PlaybackEventKind::PreviewClicked); };
    m_previewHover = std::make_unique<PreviewHover>(m_slider, m_thumbnails.get(), &m_requests, std::move(hover));

    m_qualityList = new DefinitionViewController(m_window);

    SeriesViewController::Hooks strip;
    strip.isReachable = [] { return isNetworkReachable.load(); };
    // The answer is given in every handled response: a failed request or a body that is no
    // readable image ends in done() with a null image, so the receiver has to accept one.
    strip.loadPicture = [](const QUrl& url, QObject* context, std::function<void(const QImage&)> done) {
        HttpRequest request = HttpRequest::get(url);
        request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("image/*")});
        HttpClient::shared().send(
            request,
            [done = std::move(done)](const HttpResponse& response) {
                QImage image;
                if (response.isHttpSuccess()) image.loadFromData(response.body);
                done(image);
            },
            context);
    };
    strip.background = &dispatchGlobal;
    m_strip = std::make_unique<SeriesViewController>(m_window, &m_requests, std::move(strip));
    m_cardClicks = std::make_unique<SeriesCardClicks>(controller);
    // A click on the picture or on the bar's background closes both lists.
    for (const char* name : {"PLAYER_VIEW_SINGLECLICKED", "CLICK_PLAY_CONTROL_WINDOW"}) {
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), this,
                                                        [this](const Notification&) { closeLists(); });
    }
}

void OverlayFrame::closeLists() {
    m_qualityList->bitStreamWindowAnimation(true);
    if (!m_strip->isHidden()) m_strip->setHidden(true);
}

void OverlayFrame::placeQualityList() {
    // The button's position is relative to the bar, so the bar's own position is added to get
    // window coordinates.
    const QRect button = m_bar->bitStreamButton()->geometry().translated(m_bar->pos());
    // QRect::bottom() lies one less than the true lower edge, hence the 1. A button at y 560 and
    // 30 high gives 589 + 1 - 25 = 565 as the anchor.
    m_qualityList->setAnchor(button.x(), button.bottom() + 1 - 25);
}

// While casting the seek goes to the cast alone, without the purchase page test or the usage event
// that the local path has.
void OverlayFrame::seekFromThumbnail(qint64 ms) {
    if (m_controller->isCasting()) {
        m_controller->castControl()->seek(ms);
        return;
    }
    // While the purchase page shows a thumbnail seeks nothing.
    if (m_controller->paidGate().isShown()) return;
    // Read before the seek, because this earlier state decides whether toggleResume() is called
    // afterwards. A video that was not paused is only moved.
    const bool paused = m_controller->GetPlayerCoreState() == KrelPlayer::kCorePaused;
    if (PlayerEngine* engine = m_controller->krelplayer()) engine->SeekTo(ms);
    m_controller->announceOverlayEvent(PlaybackEventKind::SliderDragged, QStringLiteral("2"));
    if (paused) m_controller->toggleResume();
}

void OverlayFrame::fillQualityList(const QList<int>& bitStreams, const QString& type, int current, bool automatic) {
    m_qualityList->fillWithData(bitStreams, type, CloudConfigureManager::instance().bitstreams());
    m_qualityList->setDefinitionItem(current, automatic);
}

// Opens the list on every call and closes the episode strip first, so the two are not open
// together. The list is placed anew before it shows, since the button may have moved. Later
// pointer movement over the window itself replaces the 10 s wait with the usual 5 s.
void OverlayFrame::toggleQualityList() {
    if (!m_strip->isHidden()) m_strip->setHidden(true);
    placeQualityList();
    m_qualityList->bitStreamWindowAnimation(false);
    // The idle step, which closes the list, waits 10 s from the button.
    m_idle.scheduleIdleStep(kQualityListIdleMs);
}

// An empty list is not searched, and a video that is not in the list gives -1 as well. In both
// cases the strip keeps the card it had marked before.
void OverlayFrame::setPlayingSeriesCard() {
    const PlayInfoPtr info = m_controller->playinfo();
    if (!info) return;
    const qint64 order = m_controller->currentVideoList().isEmpty()
                             ? -1
                             : KVideoLookup::findVideoOrder(m_controller->currentVideoList(), info->tvId());
    if (order != -1) m_strip->setPlayIndex(order);
}

void OverlayFrame::toggleEpisodeStrip() {
    m_qualityList->bitStreamWindowAnimation(true);
    // The playing card is marked before the strip is turned over, so it is already right when the
    // strip appears.
    setPlayingSeriesCard();
    m_strip->setHidden(!m_strip->isHidden());
    m_previewHover->hidePreviewImageViews(true);
}

// --- the completion view's file panel ---------------------------------------------------------

void OverlayFrame::openFile() {
    // Without stored settings the text is empty, and openPanelStartFolder() is left to pick the
    // folder.
    const QString stored = m_defaults ? m_defaults->stringForKey(QStringLiteral("CUSTOMSELECTDIRECTORY")) : QString();
    auto* dialog = new QFileDialog(m_window, QString(), LocalFileTypes::openPanelStartFolder(stored),
                                   QStringLiteral("Video (%1)").arg(LocalFileTypes::videoNameFilter()));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is opened without waiting for it, so the controller may be gone by the time a
    // file is chosen; the guarded pointer then reads null. The settings are held by a bare pointer
    // and must outlive the dialog.
    QPointer<PlayerWindowController> controller = m_controller;
    UserDefaults* defaults = m_defaults;
    connect(dialog, &QFileDialog::fileSelected, this, [controller, defaults, dialog](const QString& path) {
        if (path.isEmpty() || !controller) return;
        controller->playChosenLocalFile(path, QStringLiteral("07"));
        if (defaults) {
            // The folder is remembered only after a file was chosen; a cancelled dialog leaves the
            // old one.
            defaults->setObject(dialog->directory().absolutePath(), QStringLiteral("CUSTOMSELECTDIRECTORY"));
        }
    });
    dialog->open();
}

// --- the pointer --------------------------------------------------------------------------------

void OverlayFrame::setButtonTipHandlers(std::function<void(const QPointF&)> over, std::function<void()> off) {
    // Either handler may be left empty, as eventFilter() tests each before calling it. The first
    // gets the pointer's position in the bar's coordinates.
    m_pointerOverBar = std::move(over);
    m_pointerOffBar = std::move(off);
}

// Watches without consuming: every path returns false, so the widgets still get their events. A
// press first closes open lists, then events of other types and of other windows drop out, and
// what remains is handled by type, with movement last.
bool OverlayFrame::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        // The bar's other buttons close the lists their own buttons opened.
        auto* pressed = qobject_cast<QWidget*>(watched);
        if (pressed && within(pressed, m_bar)) {
            if (!within(pressed, m_bar->bitStreamButton())) m_qualityList->bitStreamWindowAnimation(true);
            // The episode button itself is left out. If its press hid the strip here, a following
            // toggleEpisodeStrip() would find it hidden and open it again.
            if (!within(pressed, m_bar->seriesButton()) && !m_strip->isHidden()) m_strip->setHidden(true);
        }
    }
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::WindowStateChange) {
        return false;
    }
    // The pointer hidden by the idle step comes back wherever it moves.
    if (type == QEvent::MouseMove) showCursor();
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter is removed from the whole application on destruction, and it can meet events for
    // dialogs or for objects that are no widgets; these end here and do not count as movement over
    // the player.
    if (!widget || !m_window || widget->window() != m_window) return false;
    if (type == QEvent::WindowStateChange) {
        if (widget != m_window) return false;
        // While in the dock the display may sleep.
        if (ScreenSaverInhibitor* inhibitor = m_controller->screenSaverInhibitor()) {
            if (m_window->isMinimized()) {
                inhibitor->release();
            } else if (m_controller->GetPlayerCoreState() == KrelPlayer::kCorePlaying) {
                inhibitor->inhibit();
            }
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        // A click on a button goes on without its tip.
        if (m_pointerOffBar) m_pointerOffBar();
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        // A release anywhere but on the bar or the strip makes a transparent strip visible again.
        if (!within(widget, m_bar) && !within(widget, m_slider)) setPlaySliderWindowHidden(false);
        return false;
    }
    // Whatever lies outside the bar and the strip counts as the window, the tips and lists
    // included. The difference matters to pointerMoved(), which restarts the five-second count for
    // the window surface alone.
    IdleHider::Surface surface = IdleHider::Surface::PlayerWindow;
    if (within(widget, m_bar)) {
        surface = IdleHider::Surface::ControlBar;
    } else if (within(widget, m_slider)) {
        surface = IdleHider::Surface::Slider;
    }
    if (surface == IdleHider::Surface::ControlBar) {
        // Only mouse moves get this far, so the cast holds. The event may belong to a button
        // inside the bar, so the global position is mapped to the bar.
        if (m_pointerOverBar) m_pointerOverBar(m_bar->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()));
    } else if (m_pointerOffBar) {
        // Called for each move off the bar, not just the first, so the handler must bear repeated
        // calls.
        m_pointerOffBar();
    }
    m_idle.pointerMoved(surface);
    return false;
}
