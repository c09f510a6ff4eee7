#pragma once

#include <QWidget>

class VolumeModel;

// The mute button of the control bar: draws the volume level
// ("PlayerSoundOff", "PlayerSoundOn_1" ... "_3") and toggles muting on a
// press. Posts "CUSTOMCONTROL_MOUSE_MOVED" (with "location") when the pointer
// moves over it and on a press, "CUSTOMCONTROL_MOUSE_EXITED" when it leaves
// and on every level change.
class SoundButton : public QWidget {
    Q_OBJECT
public:
    SoundButton(VolumeModel* model, QWidget* parent = nullptr);

    static QString imageNameForLevel(int level);
    bool isMute() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void postMoved(const QPointF& local);

    VolumeModel* m_model;
};
