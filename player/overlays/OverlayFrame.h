#pragma once

#include "player/overlays/ControlBarActions.h"
#include "player/overlays/ControllerSeekPort.h"
#include "player/overlays/DelayedRequests.h"
#include "player/overlays/IdleHider.h"
#include "player/overlays/SliderEventHandler.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

#include "player/overlays/EpisodeStrip.h"
#include "player/overlays/PlayCompleteTipView.h"
#include "player/overlays/QualityChooser.h"
#include "player/overlays/PlayControlBar.h"
#include "player/overlays/PlaySlider.h"
#include "player/overlays/TimeTipView.h"

class PlayerWindow;
class PlayerWindowController;
class PreviewHover;
class PreviewImageViewController;
class SeriesCardClicks;
class UserDefaults;

// Holds the player window's overlays together: the control bar along the
// bottom, the progress slider strip above it, the time and step tips and the
// completion view. All are child widgets of the player window, placed on
// every resize from its size. It follows the controller's reports (playing,
// progress, core state) and answers the pointer through the idle rules and
// the slider's events.
class OverlayFrame : public QObject, public IdleHost, public SliderViews {
    Q_OBJECT
public:
    // `defaults` keeps the volume; the clock drives the delayed requests
    // (null: the monotonic clock).
    OverlayFrame(PlayerWindowController* controller, PlayerWindow* window, UserDefaults* defaults,
                 DelayedRequests::Clock clock = {});
    ~OverlayFrame() override;

    // Frames in the window for its size (top-left coordinates).
    static QRect controlBarFrame(const QSize& window);
    static QRect sliderFrame(const QSize& window, bool expanded);

    PlayControlBar* controlBar() const { return m_bar; }
    PlaySlider* slider() const { return m_slider; }
    TimeTipView* timeTip() const { return m_timeTip; }
    QLabel* stepTip() const { return m_stepTip; }
    PlayCompleteTipView* completionView() const { return m_complete; }
    DelayedRequests& requests() { return m_requests; }
    IdleHider& idle() { return m_idle; }
    // How long the quality button holds off the idle step that closes its list.
    static constexpr qint64 kQualityListIdleMs = 10000;
    SliderEventHandler& sliderEvents() { return m_sliderEvents; }
    PreviewImageViewController* thumbnails() const { return m_thumbnails.get(); }
    PreviewHover* previewHover() const { return m_previewHover.get(); }
    DefinitionViewController* qualityList() const { return m_qualityList; }
    SeriesViewController* episodeStrip() const { return m_strip.get(); }
    // The quality list for the engine's streams, with the marks of the one
    // played (`automatic`: chosen by the automatic mode).
    void fillQualityList(const QList<int>& bitStreams, const QString& type, int current, bool automatic);
    // The quality button: the list opens or closes, and closes by itself 10 s later.
    void toggleQualityList();
    // While casting: where the television says it is, on the clock and the
    // slider (not under a dragging pointer). The video is the same, so its
    // duration stays as shown.
    void showCastPosition(qint64 positionMs);
    // The series button: the strip opens on the playing episode's page, or closes.
    void toggleEpisodeStrip();
    // The playing episode's card is marked; nothing when it is not in the list.
    void setPlayingSeriesCard();
    // The quality list and the episode strip close (a click elsewhere).
    void closeLists();
    bool isSliderExpanded() const { return m_sliderExpanded; }
    bool isSliderTransparent() const { return m_sliderTransparent; }

    // The places on every resize.
    void relayout();
    // The episode buttons for the current video and its episode list: a film
    // has neither; a list of several episodes turns both on (the episode
    // button where the width allows); otherwise they stay as they are.
    void hideSeriesGuessBtn();
    // Everything of the video before goes; the bar gets the new type's buttons.
    void hideViewsForInit();
    void initUI(qint64 playingType);
    // The end of a local file or a downloaded video.
    void showCompletion(qint64 durationMs);
    void hideCompletion();
    // Alpha 0 or 1; the strip keeps its place.
    void setPlaySliderWindowHidden(bool hidden);
    // The engine reports playing: duration, opening and ending points, highlights.
    void initPlaySlider();

    // IdleHost
    bool isFullScreen() const override;
    bool isPictureShown() const override;
    int playerState() const override;
    bool isSliderDragged() const override { return m_sliderEvents.isSliderMouseDragged(); }
    bool isNoticeShown() const override;
    void hideNotice() override;
    void compactSlider() override;
    void hideCursorUntilMoved() override;
    bool isControlBarShown() const override;
    void showControlBar(bool shown) override;
    bool isSliderShown() const override;
    void showSlider(bool shown) override;
    void hideTips() override;
    void makePlayerWindowKey() override;
    bool isPaused() const override;
    bool arePreviewImagesShown() const override;
    void closeQualityList() override;
    bool isTopToolBarShown() const override;
    void showTopToolBar(bool shown) override;
    void hideBubble() override;
    void relayoutTipsStrip() override;

    // SliderViews
    void expandSlider() override;
    void relayoutSliderWindow() override;
    void showTimeTip(const QString& text, double sliderX, bool dragging) override;
    void hideTimeTip() override;
    void showStepTip(bool forward, bool onEntry) override;
    void hideStepTip() override;
    void setCurrentTimeLabel(qint64 ms) override;

    bool isCursorHidden() const { return m_cursorHidden; }
    // The tip over a control-bar button follows the pointer: `over` gets its
    // place in the bar; `off` runs when it moves elsewhere in the window or presses.
    void setButtonTipHandlers(std::function<void(const QPointF&)> over, std::function<void()> off);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onLoadState(int state);
    void onCoreState(int core);
    void onProgress(qint64 position, qint64 duration, qint64 bufferEnd);
    void showCursor();
    void openFile();
    void makePopups();
    void placeQualityList();
    void seekFromThumbnail(qint64 ms);

    PlayerWindowController* m_controller;
    QPointer<PlayerWindow> m_window;
    UserDefaults* m_defaults;
    DelayedRequests m_requests;
    ControllerSeekPort m_seekPort;
    ControlBarActions m_actions;
    QPointer<PlayControlBar> m_bar;
    QPointer<PlaySlider> m_slider;
    QPointer<TimeTipView> m_timeTip;
    QPointer<QLabel> m_stepTip;
    QPointer<PlayCompleteTipView> m_complete;
    IdleHider m_idle;
    SliderEventHandler m_sliderEvents;
    std::unique_ptr<PreviewImageViewController> m_thumbnails;
    std::unique_ptr<PreviewHover> m_previewHover;
    QPointer<DefinitionViewController> m_qualityList;
    std::unique_ptr<SeriesViewController> m_strip;
    std::unique_ptr<SeriesCardClicks> m_cardClicks;
    bool m_sliderExpanded = false;
    bool m_sliderTransparent = false;
    bool m_cursorHidden = false;
    std::function<void(const QPointF&)> m_pointerOverBar;
    std::function<void()> m_pointerOffBar;
};
