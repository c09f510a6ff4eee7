#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>

class DelayedRequests;
class IdleHider;
class PlaySlider;
class SeekPort;

// The views the slider's events change in the player window.
class SliderViews {
public:
    virtual ~SliderViews() = default;
    // The slider strip 33 high (the pointer is over it).
    virtual void expandSlider() = 0;
    // The compact strip, the slider's compact look, the pointer hidden until it moves.
    virtual void relayoutSliderWindow() = 0;
    // The time tip over slider x (dragging: 2 points lower).
    virtual void showTimeTip(const QString& text, double sliderX, bool dragging) = 0;
    virtual void hideTimeTip() = 0;
    // "快进(支持键盘和手势)" at the right end, "快退(支持键盘和手势)" at the left.
    virtual void showStepTip(bool forward, bool onEntry) = 0;
    virtual void hideStepTip() = 0;
    virtual bool isNoticeShown() const = 0;
    virtual void hideNotice() = 0;
    virtual void setCurrentTimeLabel(qint64 ms) = 0;
};

// Turns the slider's notifications into seeks and hover displays: the time
// tip, the step tips, the growing and shrinking of the slider strip. Its own
// delayed requests go under its own owner, so leaving the slider cancels
// only those.
class SliderEventHandler {
public:
    SliderEventHandler(PlaySlider* slider, SliderViews* views, SeekPort* seeks, IdleHider* idle,
                       DelayedRequests* requests);
    ~SliderEventHandler();
    SliderEventHandler(const SliderEventHandler&) = delete;
    SliderEventHandler& operator=(const SliderEventHandler&) = delete;

    static inline const QString kOwner = QStringLiteral("slider");
    static constexpr qint64 kRelayoutDelayMs = 5000;

    bool isSliderMouseDragged() const { return m_dragged; }
    bool canShowPreviewImages() const { return m_canShowPreviewImages; }

    void sliderMouseEntered(const QVariantMap& info);
    void sliderMouseMoved(const QVariantMap& info);
    void sliderMouseExit();
    void movieViewExited();
    void sliderMouseDown();
    void sliderMouseDragged(const QVariantMap& info);
    void sliderMouseUp(const QVariantMap& info);

private:
    void hover(const QVariantMap& info, bool onEntry);
    void scheduleRelayout();
    bool beyondTryAndSee(double ms) const;

    // The slider is a child of the player window, which may go first.
    QPointer<PlaySlider> m_slider;
    SliderViews* m_views;
    SeekPort* m_seeks;
    IdleHider* m_idle;
    DelayedRequests* m_requests;
    QObject* m_receiver;
    bool m_dragged = false;
    bool m_canShowPreviewImages = false;
};
