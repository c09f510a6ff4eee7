/*
 * Paints the image that matches the model's level and turns a press into a mute toggle. Pointer
 * activity goes out through the notification centre, with the button itself as "id" so that
 * observers can tell senders apart. The model holds the volume state; the button reads it afresh
 * at each paint and repaints on volumeChanged.
 */
#include "player/overlays/SoundButton.h"

#include "foundation/Extensions.h"
#include "platform/NotificationCenter.h"
#include "player/overlays/VolumeModel.h"

#include <QMouseEvent>
#include <QPainter>

SoundButton::SoundButton(VolumeModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    setMouseTracking(true);
    setFixedSize(22, 20);
    connect(model, &VolumeModel::volumeChanged, this, [this] {
        NotificationCenter::defaultCenter().post(QStringLiteral("CUSTOMCONTROL_MOUSE_EXITED"), this,
                                                 {{QStringLiteral("id"), QVariant::fromValue<QObject*>(this)}});
        update();
    });
}

QString SoundButton::imageNameForLevel(int level) {
    switch (level) {
    case 0: return QStringLiteral("PlayerSoundOff");
    case 1: return QStringLiteral("PlayerSoundOn_1");
    case 2: return QStringLiteral("PlayerSoundOn_2");
    case 3: return QStringLiteral("PlayerSoundOn_3");
    default: return QString();
    }
}

bool SoundButton::isMute() const {
    return m_model->isMuted();
}

void SoundButton::paintEvent(QPaintEvent*) {
    const QImage image = loadImage(imageNameForLevel(m_model->level()));
    // A level outside 0 to 3 has a null image name; without an image nothing is painted.
    if (image.isNull()) return;
    QPainter painter(this);
    // Aligned to the bottom edge: an image 16 high in the 20-high button starts at y = 4.
    painter.drawImage(QPointF(0, height() - image.height()), image);
}

void SoundButton::postMoved(const QPointF& local) {
    NotificationCenter::defaultCenter().post(QStringLiteral("CUSTOMCONTROL_MOUSE_MOVED"), this,
                                             {{QStringLiteral("id"), QVariant::fromValue<QObject*>(this)},
                                              {QStringLiteral("location"), QPointF(mapTo(window(), local.toPoint()))}});
}

void SoundButton::mousePressEvent(QMouseEvent* e) {
    // Toggled before posting, so an exit sent by the volumeChanged handler during the toggle comes
    // before this move.
    m_model->toggleMute();
    postMoved(e->position());
}

void SoundButton::mouseMoveEvent(QMouseEvent* e) {
    postMoved(e->position());
}

void SoundButton::leaveEvent(QEvent*) {
    NotificationCenter::defaultCenter().post(QStringLiteral("CUSTOMCONTROL_MOUSE_EXITED"), this,
                                             {{QStringLiteral("id"), QVariant::fromValue<QObject*>(this)}});
}
