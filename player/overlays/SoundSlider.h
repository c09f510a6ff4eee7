#pragma once

#include <QPointF>
#include <QWidget>

class VolumeModel;

// The volume track of the control bar (81 points of track, a 75-point knob
// travel): a press or drag sets the volume from the pointer. Posts
// "COLORTEXTBUTTON_MOUSE_MOVED" (with "location" and "volume") on a press, a
// drag step and a hover over the knob, "COLORTEXTBUTTON_MOUSE_EXITED" past
// either end and "CUSTOMCONTROL_MOUSE_EXITED" when the pointer leaves.
class SoundSlider : public QWidget {
    Q_OBJECT
public:
    SoundSlider(VolumeModel* model, QWidget* parent = nullptr);

    // Where the knob is drawn (its left edge) for a volume.
    static double knobOffset(double value);
    // The fill width for a volume.
    static double fillWidth(double value);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void postVolume(const QPointF& local);
    void checkBoundary(const QPointF& p);

    VolumeModel* m_model;
    QPointF m_prePoint{-1, 0};
    bool m_pressed = false;
};
