#pragma once

#include <QString>

class DelayedRequests;

// What the idle rules look at and change in the player window.
class IdleHost {
public:
    virtual ~IdleHost() = default;
    virtual bool isFullScreen() const = 0;
    // The video view or the casting screen is shown (not hidden by buffering).
    virtual bool isPictureShown() const = 0;
    // The engine's player state: 16 the movie plays, 8 an advertisement.
    virtual int playerState() const = 0;
    virtual bool isSliderDragged() const = 0;
    virtual bool isNoticeShown() const = 0;
    virtual void hideNotice() = 0;
    // The slider strip 16 high, its compact look.
    virtual void compactSlider() = 0;
    virtual void hideCursorUntilMoved() = 0;
    virtual bool isControlBarShown() const = 0;
    virtual void showControlBar(bool shown) = 0;
    virtual bool isSliderShown() const = 0;
    // Shown: the expanded strip (33 high).
    virtual void showSlider(bool shown) = 0;
    // The tips over the window (time tip, step tip).
    virtual void hideTips() = 0;
    virtual void makePlayerWindowKey() = 0;
    // The engine's core state says paused (its player state stays 16).
    virtual bool isPaused() const = 0;
    // The slider's preview thumbnails are on screen.
    virtual bool arePreviewImagesShown() const = 0;
    virtual void closeQualityList() = 0;
    // Full screen's top tool bar.
    virtual bool isTopToolBarShown() const = 0;
    virtual void showTopToolBar(bool shown) = 0;
    virtual void hideBubble() = 0;
    // A shown tips strip moves to its place for the bars now shown.
    virtual void relayoutTipsStrip() = 0;
};

// The player window's controls get out of the way when the pointer rests:
// five seconds after the pointer last moved over the window the quality list
// and the notice close, the slider compacts and the pointer hides until it
// moves; in full screen the top tool bar, the bubble, the tips, the control
// bar and the slider go too (a paused video keeps its two bars), and the
// first movement brings them back (the top tool bar only while it plays).
class IdleHider {
public:
    IdleHider(IdleHost* host, DelayedRequests* requests);

    static constexpr qint64 kIdleDelayMs = 5000;
    static inline const QString kOwner = QStringLiteral("idle");

    enum class Surface { PlayerWindow, ControlBar, Slider };
    // Pointer movement (or a drag) over one of the player window's surfaces.
    void pointerMoved(Surface surface);
    // The idle step, in a window and in full screen.
    void checkToHideSubview();
    // The idle step of full screen.
    void checkToHidePlayControlWindow();
    // Others ask for the idle step later (the slider's release outside it:
    // 5 s); a pending one is replaced.
    void scheduleIdleStep(qint64 delayMs);
    void cancelIdleStep();
    // A press on the control bar's background.
    void controlBarClicked();

private:
    // State 16 and not paused.
    bool isMoviePlaying() const;

    IdleHost* m_host;
    DelayedRequests* m_requests;
};
