#pragma once

#include <QString>
#include <QtGlobal>

// What the slider's seeks use of playback. seekTo() is the one road of every
// seek: a target beyond the try-and-see end is refused (false; the purchase
// page is asked for), otherwise the television is sought while casting and
// the engine else.
class SeekPort {
public:
    virtual ~SeekPort() = default;
    // Sources: 1 the mouse, 2 the keyboard, 3 a swipe.
    virtual bool seekTo(qint64 ms, int source) = 0;
    // One 15-second step forward or back, through seekTo().
    virtual void step(bool forward) = 0;
    // Where a try-and-see preview ends; 0 without one.
    virtual qint64 tryAndSeeEnd() const = 0;
    virtual void showBuyVipView(const QString& reason) = 0;
    virtual qint64 currentPosition() const = 0;
    virtual bool isPaused() const = 0;
    virtual bool isCasting() const = 0;
    virtual void resume() = 0;
    // The progress timer (a drag holds it stopped).
    virtual void startProgress() = 0;
    virtual void stopProgress() = 0;
    // The usage event of a seek by dragging the slider (online videos only).
    virtual void sliderDragged() = 0;
};
