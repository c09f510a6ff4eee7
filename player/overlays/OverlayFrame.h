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

#include <memory>

#include "player/overlays/PlayCompleteTipView.h"
#include "player/overlays/PlayControlBar.h"
#include "player/overlays/PlaySlider.h"
#include "player/overlays/TimeTipView.h"

class PlayerWindow;
class PlayerWindowController;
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
    SliderEventHandler& sliderEvents() { return m_sliderEvents; }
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

    // SliderViews
    void expandSlider() override;
    void relayoutSliderWindow() override;
    void showTimeTip(const QString& text, double sliderX, bool dragging) override;
    void hideTimeTip() override;
    void showStepTip(bool forward, bool onEntry) override;
    void hideStepTip() override;
    void setCurrentTimeLabel(qint64 ms) override;

    bool isCursorHidden() const { return m_cursorHidden; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onLoadState(int state);
    void onCoreState(int core);
    void onProgress(qint64 position, qint64 duration, qint64 bufferEnd);
    void showCursor();
    void openFile();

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
    bool m_sliderExpanded = false;
    bool m_sliderTransparent = false;
    bool m_cursorHidden = false;
};
