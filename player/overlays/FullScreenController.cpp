/*
 * Switches the player window between its windowed place and the whole screen. The window's own
 * full-screen flag decides every switch: entering does nothing when it is set, leaving does
 * nothing when it is clear. Entering records the old geometry and whether an advertisement plays,
 * then lays out the views; leaving undoes these steps. The advertisement flag feeds videoFrame(),
 * which in turn places the tool bar, and setAdLayout() changes it midway.
 */
#include "player/overlays/FullScreenController.h"

#include "engines/krelsdk/KrelPlayer.h"
#include "player/KrelGLView.h"
#include "player/PictureSettings.h"
#include "player/PlayerEngine.h"
#include "player/PlayerLog.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/TopToolBarView.h"
#include "ui/TitleBar.h"

#include <QScreen>

namespace {

constexpr int kAdControlsHeight = 50;

}  // namespace

FullScreenController::FullScreenController(PlayerWindowController& controller, TopToolBarView* topToolBar, Hooks hooks)
    : m_c(controller), m_topToolBar(topToolBar), m_hooks(std::move(hooks)) {
    if (m_topToolBar) m_topToolBar->hide();
}

// The window is asked for its state only once it is loaded; before that the answer is false.
bool FullScreenController::isFullScreen() const {
    return m_c.isWindowLoaded() && m_c.playerWindow()->isFullScreen();
}

void FullScreenController::toggle(const QString& type) {
    if (isFullScreen()) {
        exitFullScreen(type);
    } else {
        enterFullScreen(type);
    }
}

// Gives an empty rectangle before the window is loaded. With an advertisement on a 1920 by 1080
// screen the picture gets 1920 by 1030; otherwise it gets the whole window.
QRect FullScreenController::videoFrame() const {
    PlayerWindow* window = m_c.isWindowLoaded() ? m_c.playerWindow() : nullptr;
    if (!window) return {};
    const QRect all = window->rect();
    if (window->isFullScreen() && m_adLayout) return all.adjusted(0, 0, 0, -kAdControlsHeight);
    return all;
}

void FullScreenController::showTopToolBar() {
    if (!m_topToolBar || !m_c.isWindowLoaded()) return;
    const QRect frame = videoFrame();
    m_topToolBar->setGeometry(frame.x(), frame.y(), frame.width(), TopToolBarView::kHeight);
    m_topToolBar->show();
    m_topToolBar->raise();
}

void FullScreenController::enterFullScreen(const QString& type) {
    PlayerWindow* window = m_c.playerWindow();
    if (!window || window->isFullScreen()) return;
    qCInfo(lcPlayer) << "enterFullScreen canShowPreviewImages NO";
    // Must be read before setGeometry() below, since exitFullScreen() puts the window back to
    // exactly this rectangle.
    m_prePlayerRect = window->geometry();
    // Settled before the full-screen flag is set and the views are laid out, because videoFrame()
    // combines the two.
    m_adLayout = m_c.GetPlayerState() == KrelPlayer::kStateAdPlaying;
    if (TitleBar* bar = window->titleBar()) bar->hide();
    window->setIsFullScreen(true);
    window->setStatusLevel(true);
    // The hook may be unset or return an empty rectangle; either way the window's own screen is
    // used.
    QRect screen = m_hooks.screenFrame ? m_hooks.screenFrame() : QRect();
    if (screen.isEmpty() && window->screen()) screen = window->screen()->geometry();
    window->setGeometry(screen);
    // Also for a window not shown yet (its resize waits) or already that size.
    m_c.layoutViews();
    if (m_adLayout) {
        // The tool bar comes with the end of the advertisement.
        if (PlayerEngine* engine = m_c.krelplayer()) engine->Zoom(100);
    } else {
        m_c.pictureSettings().setPlayerZoom(m_topToolBar ? int(m_topToolBar->customPlayerZoom()) : 2);
        showTopToolBar();
        m_c.setPlayingWindowTitle();
    }
    for (KrelGLView* view : {m_c.hardDecodeMovieView(), m_c.softDecodeMovieView()}) {
        if (view) view->setIsFullScreen(true);
    }
    if (OverlayFrame* overlays = m_c.overlays()) overlays->idle().checkToHidePlayControlWindow();
    m_c.announceOverlayEvent(PlaybackEventKind::EnterFullScreen, type);
    if (OverlayFrame* overlays = m_c.overlays()) overlays->controlBar()->refreshFullScreenButton(true);
}

void FullScreenController::exitFullScreen(const QString& type) {
    PlayerWindow* window = m_c.isWindowLoaded() ? m_c.playerWindow() : nullptr;
    if (!window || !window->isFullScreen()) return;
    if (m_topToolBar) m_topToolBar->hide();
    if (m_hooks.hideTips) m_hooks.hideTips();
    if (TitleBar* bar = window->titleBar()) bar->show();
    window->setIsFullScreen(false);
    // Cleared before layoutViews() runs, so that no later full screen starts from an old
    // advertisement's layout.
    m_adLayout = false;
    // Without the hook the window counts as not pinned and drops to the normal level.
    window->setStatusLevel(m_hooks.isPinned && m_hooks.isPinned());
    window->setGeometry(m_prePlayerRect);
    if (PlayerEngine* engine = m_c.krelplayer()) {
        engine->Zoom(100);
        engine->SetVideoScale(m_c.videoScale());
    }
    if (OverlayFrame* overlays = m_c.overlays()) {
        overlays->showControlBar(true);
        // showSlider(true) expands the strip, so the layout that follows has to compact it again.
        if (m_c.GetPlayerState() == KrelPlayer::kStateMoviePlaying) overlays->showSlider(true);
    }
    // After the bars are back: the layout puts the slider strip in its compact place.
    m_c.layoutViews();
    for (KrelGLView* view : {m_c.hardDecodeMovieView(), m_c.softDecodeMovieView()}) {
        if (view) view->setIsFullScreen(false);
    }
    m_c.announceOverlayEvent(PlaybackEventKind::ExitFullScreen, type);
    if (OverlayFrame* overlays = m_c.overlays()) overlays->controlBar()->refreshFullScreenButton(false);
    if (TitleBar* bar = window->titleBar()) bar->raise();
}

// Ignored in a window, as enterFullScreen() works the flag out from the player state by itself.
// The flag changes before the layout and the tool bar, which depend on it.
void FullScreenController::setAdLayout(bool adRunning) {
    if (!isFullScreen()) return;
    m_adLayout = adRunning;
    m_c.layoutViews();
    if (adRunning) {
        if (m_topToolBar) m_topToolBar->hide();
    } else {
        showTopToolBar();
    }
}
