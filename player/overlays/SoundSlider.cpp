/*
 * Maps pointer positions to volumes in the shared model and paints the track, fill and knob from
 * the value the model then holds. A press starts a drag, moves follow it and the release sets the
 * final volume. m_prePoint remembers where the knob was left, so that later moves without a press
 * can tell whether they are over it. Each pointer step sets the model first and posts afterwards,
 * because the posted volume is read back from the model.
 */
#include "player/overlays/SoundSlider.h"

#include "foundation/Extensions.h"
#include "platform/NotificationCenter.h"
#include "player/overlays/VolumeModel.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

SoundSlider::SoundSlider(VolumeModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    setMouseTracking(true);
    setFixedSize(81, 12);
    connect(model, &VolumeModel::volumeChanged, this, qOverload<>(&QWidget::update));
}

// The 2 taken off leaves a point at each end of the track. Progress 0.5 gives 38.5; progress 0
// gives -2, which becomes a sliver of 1.
double SoundSlider::fillWidth(double value) {
    const double w = 81 * VolumeModel::progressOf(value) - 2;
    return w < 0 ? 1 : w;
}

// Progress 0.5 gives 38.5 - 6 = 32.5. Full progress gives 73, held to 69, and an empty track gives
// -5, held to 0.
double SoundSlider::knobOffset(double value) {
    // The knob stays on the track.
    return std::clamp(fillWidth(value) - 6, 0.0, 69.0);
}

void SoundSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double h = height();
    const QImage back = loadImage(QStringLiteral("VolumeBK_H"));
    const QImage front = loadImage(QStringLiteral("VolumeFront_H"));
    const QImage knob = loadImage(QStringLiteral("VolumeMove"));
    // The origin of the drawing constants is the bottom left.
    auto top = [h](double y, double imageHeight) { return h - y - imageHeight; };
    painter.drawImage(QPointF(0, top(2, back.height())), back);
    const double w = fillWidth(m_model->soundValue());
    painter.drawImage(QPointF(1, top(2, 8)), front, QRectF(0, 0, w, 8));
    painter.drawImage(QPointF(knobOffset(m_model->soundValue()) + 2, top(1, knob.height())), knob);
}

void SoundSlider::postVolume(const QPointF& local) {
    const QPointF inWindow = mapTo(window(), local.toPoint());
    NotificationCenter::defaultCenter().post(
        QStringLiteral("COLORTEXTBUTTON_MOUSE_MOVED"), this,
        {{QStringLiteral("id"), QVariant::fromValue<QObject*>(this)},
         {QStringLiteral("location"), inWindow},
         {QStringLiteral("volume"), float(m_model->soundValue())}});
}

// Past an end, the remembered knob position is put back on the 0 to 75 travel: x = 90 is stored as
// 75. Callers that set m_prePoint themselves must do so before this call.
void SoundSlider::checkBoundary(const QPointF& p) {
    if (p.x() < 0 || p.x() > 75) {
        m_prePoint.setX(p.x() < 0 ? 0 : 75);
        NotificationCenter::defaultCenter().post(QStringLiteral("COLORTEXTBUTTON_MOUSE_EXITED"), this,
                                                 {{QStringLiteral("id"), QVariant::fromValue<QObject*>(this)}});
    }
}

void SoundSlider::mousePressEvent(QMouseEvent* e) {
    m_pressed = true;
    m_prePoint = e->position();
    m_model->setSoundValue(VolumeModel::valueAt(e->position().x(), width()));
    postVolume(e->position());
}

void SoundSlider::mouseMoveEvent(QMouseEvent* e) {
    const QPointF p = e->position();
    if (m_pressed) {
        m_model->setSoundValue(VolumeModel::valueAt(p.x(), width()));
        postVolume(p);
        checkBoundary(p);
        return;
    }
    // An x of -1 means no press has placed the knob yet, so its position is estimated from the
    // volume. The division is whole: volume 50 gives 50 / 4 = 12, then 36. A negative volume
    // leaves the mark in place for the next move.
    if (m_prePoint.x() == -1) {
        const qint64 v = qint64(m_model->soundValue());
        if (v >= 0) m_prePoint.setX(double(v / 4 * 3));
    }
    // Within 5 points either side, ends excluded: a knob at 36 answers from just over 31 to just
    // under 41.
    if (m_prePoint.x() - 5 < p.x() && p.x() < m_prePoint.x() + 5) {
        postVolume(p);
    } else {
        NotificationCenter::defaultCenter().post(QStringLiteral("CUSTOMCONTROL_MOUSE_EXITED"), this,
                                                 {{QStringLiteral("id"), QVariant::fromValue<QObject*>(this)}});
    }
}

void SoundSlider::mouseReleaseEvent(QMouseEvent* e) {
    m_pressed = false;
    m_model->setSoundValue(VolumeModel::valueAt(e->position().x(), width()));
    m_prePoint = e->position();
    checkBoundary(e->position());
}

void SoundSlider::leaveEvent(QEvent*) {
    NotificationCenter::defaultCenter().post(QStringLiteral("CUSTOMCONTROL_MOUSE_EXITED"), this,
                                             {{QStringLiteral("id"), QVariant::fromValue<QObject*>(this)}});
}
