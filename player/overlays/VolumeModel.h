#pragma once

#include <QObject>
#include <QtGlobal>

class UserDefaults;

// The player's volume, 0 to 100, shared by the volume slider and the mute
// button of the control bar. Every change is stored under "SOUNDVALUE" (0
// while muted); the volume from before muting is stored too, so an unmute
// after a restart still gives it back. Main thread only.
class VolumeModel : public QObject {
    Q_OBJECT
public:
    // Null defaults: nothing is read or stored.
    explicit VolumeModel(UserDefaults* defaults, QObject* parent = nullptr);

    static constexpr double kMaxValue = 100.0;

    // The stored volume, or 40 when none was stored; tells the listeners.
    void restore();

    double soundValue() const { return m_value; }
    // Tells the listeners on every call, whether the value changed or not.
    void setSoundValue(double value);
    // Adds a step (the arrow keys and swipes give -20 and +20), kept within 0 ... 100.
    void step(int delta);
    // The volume from x on a track `width` wide, kept within 0 ... 100.
    static double valueAt(double x, double width);

    // 0 below 0.005, else by progress (0 below 0.5): 1 under 0.33, 2 under 0.66, else 3.
    int level() const { return levelOf(m_value); }
    static int levelOf(double value);
    static double progressOf(double value);
    bool isMuted() const { return level() == 0; }

    // Muting keeps the volume (when above 0.5) for the unmute; unmuting gives
    // it back, or 50 when none above 1 was kept.
    void mute();
    void unmute();
    void toggleMute();
    qint64 volumeBeforeMute() const { return m_beforeMute; }

Q_SIGNALS:
    // The whole volume (truncated), on every change.
    void volumeChanged(qint64 volume);

private:
    UserDefaults* m_defaults;
    double m_value = 0;
    qint64 m_beforeMute = 1;
};
