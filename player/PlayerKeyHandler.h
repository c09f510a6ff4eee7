#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class CastControl;

// What the keys, the wheel and the slider buttons act on. The player window
// controller implements it; tests record the calls.
class PlayerInputTarget {
public:
    virtual ~PlayerInputTarget() = default;

    virtual int playerState() const = 0;       // low 16 bits of the engine state
    virtual int coreState() const = 0;         // 2 paused
    virtual qint64 enginePosition() const = 0;
    virtual qint64 engineDuration() const = 0;
    virtual qint64 sliderValue() const = 0;
    virtual qint64 endTime() const = 0;        // end of the free preview, 0 for none
    virtual bool isPurchaseViewShown() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual bool isOnline() const = 0;         // an online or downloaded video (else a local file)
    virtual bool isSkipTitleNoticeShown() const = 0;
    // Null when nothing is cast.
    virtual CastControl* casting() const = 0;

    virtual void togglePlayStop() = 0;
    virtual void toggleResume() = 0;
    virtual void seekTo(qint64 ms) = 0;
    virtual void setLastSeek(int source, bool forward) = 0;
    virtual void setSliderValue(qint64 ms) = 0;
    virtual void showBuyVipView(const QString& reason) = 0;
    virtual void hideSkipTitleNotice() = 0;
    virtual void exitFullScreen(const QString& source) = 0;
    virtual void closeWindow() = 0;
    virtual void miniaturise() = 0;
    virtual void changeVolume(int delta) = 0;
    // A local file being cast: the step waiting for the renderer's position.
    virtual void setControlCode(int code) = 0;
};

// The player window's keyboard, trackpad and 15-second seek steps.
class PlayerKeyHandler {
public:
    // Where a 15-second seek came from (the seek usage event).
    enum SeekSource { SliderButtons = 1, Keyboard = 2, Trackpad = 3 };
    enum KeyCode { Space = 49, Left = 123, Right = 124, Escape = 53, W = 13, M = 46, Down = 125, Up = 126 };
    enum class Gesture { None, VolumeDown, VolumeUp, Back, Forward };
    enum class ScrollPhase { None, Began, Changed, Ended, Other };
    static constexpr qint64 kSeekStepMs = 15000;
    static constexpr int kVolumeStep = 20;

    explicit PlayerKeyHandler(PlayerInputTarget& target) : m_target(target) {}

    // The key code the handling speaks for a Qt key; -1 for keys it ignores.
    static int keyCodeForQtKey(int qtKey);
    // A key press (modifiers are ignored).
    void keyDown(int keyCode);
    // The slider's forward and back buttons.
    void forwardOrBackButton(bool forward);
    // Relative seek, only while the movie plays (paused included).
    void seekForwardOrBackTime(qint64 deltaMs);
    // Target of a relative seek, kept inside the movie.
    static qint64 seekTarget(qint64 positionMs, qint64 deltaMs, qint64 durationMs);

    // One scroll event. `swipeEnabled` is the desktop's swipe-between-pages
    // choice; without it scroll events leave volume and position alone.
    void scroll(ScrollPhase phase, float dx, float dy, bool inverted, bool swipeEnabled = true);
    // What a finished gesture with these sums does.
    static Gesture decideGesture(float sumX, float sumY, bool inverted);

    // The fixed texts sent to the service's own television.
    static QByteArray clickMessage();
    static QByteArray seekMessage();

private:
    bool previewBlocksBack() const;
    void castStep(bool forward);
    void castToggle();
    void stepBack(int source);
    void stepForwardOrBuy(int source);

    PlayerInputTarget& m_target;
    float m_sumX = 0;
    float m_sumY = 0;
};
