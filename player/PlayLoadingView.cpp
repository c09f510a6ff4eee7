/*
 * Shows a still picture at the top of the widget, with a buffering speed label near the bottom
 * edge. preparePicture puts up the built-in picture at once and may ask the network for a
 * replacement; the counter m_pictureRequest ties a reply to the request it belongs to. setImage
 * stores the picture and schedules a repaint, and paintEvent draws it. frameFor works out the
 * geometry that centres the view over the video.
 */
#include "player/PlayLoadingView.h"

#include "foundation/Extensions.h"
#include "foundation/PlayInfo.h"
#include "foundation/ServiceConfig.h"
#include "platform/HttpClient.h"

#include <QPainter>

namespace {
constexpr int kLabelHeight = 20;
constexpr int kSpeedArea = 30;
}

PlayLoadingView::PlayLoadingView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* label = new QLabel(this);
    QFont font = label->font();
    font.setPointSize(12);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(105, 159, 0));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    label->hide();
    m_bufferSpeed = label;
}

void PlayLoadingView::setBufferSpeed(qint64 kilobytesPerSecond) {
    if (kilobytesPerSecond <= 0) {
        // The old text stays in the hidden label, so bufferSpeedText can return a speed that is
        // not on screen.
        m_bufferSpeed->hide();
        return;
    }
    m_bufferSpeed->setText(QStringLiteral("正在缓冲...      %1KB/S").arg(kilobytesPerSecond));
    m_bufferSpeed->show();
}

QString PlayLoadingView::bufferSpeedText() const {
    return m_bufferSpeed->text();
}

bool PlayLoadingView::isBufferSpeedVisible() const {
    // isHidden reads the label's own flag; isVisible would also be false while the loading view
    // itself is hidden.
    return !m_bufferSpeed->isHidden();
}

void PlayLoadingView::setImage(const QImage& image) {
    m_image = image;
    update();
}

void PlayLoadingView::preparePicture(const PlayInfo* info, const QVariantMap& addresses) {
    const quint64 request = ++m_pictureRequest;
    const QString name = pictureNameFor(info);
    setImage(loadImage(name));
    if (!info || info->isRvfFile()) return;
    // The cloud's key is the picture's name without "Loading".
    const QString address = addresses.value(name.chopped(7)).toString();
    // The shipped configuration names the shipped hosts: the hosts file moves them.
    const QUrl url = ServiceConfig::instance().rehosted(QUrl(address));
    if (address.isEmpty() || !url.isValid()) return;
    QPointer<PlayLoadingView> self = this;
    HttpClient::shared().send(
        HttpRequest::get(url),
        [self, request](const HttpResponse& reply) {
            // A later preparePicture has raised the counter by then, so a slow reply for the
            // previous video cannot cover the newer picture.
            if (!self || request != self->m_pictureRequest || !reply.isHttpSuccess()) return;
            QImage picture;
            // A body that is no readable image leaves the built-in picture in place.
            if (!picture.loadFromData(reply.body)) return;
            self->setImage(picture);
            Q_EMIT self->imageChanged();
        },
        this);
}

QString PlayLoadingView::pictureNameFor(const PlayInfo* info) {
    if (!info || info->isRvfFile()) return QStringLiteral("defaultLoading");
    if (info->isPurchase()) return QStringLiteral("vipLoading");
    switch (info->loadingType()) {
    case 1: return QStringLiteral("zizhijuLoading");
    case 2: return QStringLiteral("duboLoading");
    case 3: return QStringLiteral("vipLoading");
    default: return QStringLiteral("defaultLoading");
    }
}

QRect PlayLoadingView::frameFor(const QRect& movieFrame, const QSize& pictureSize) {
    // An invalid size counts as 0 by 0. A 200x100 picture over an 800x600 video at 0,0 gives x
    // 300, y (600 - 100 - 30) / 2 = 235 and a size of 200x130.
    const int w = pictureSize.isValid() ? pictureSize.width() : 0;
    const int h = pictureSize.isValid() ? pictureSize.height() : 0;
    // Centred on the video; the picture sits on top of the speed area.
    return QRect(movieFrame.x() + (movieFrame.width() - w) / 2,
                 movieFrame.y() + (movieFrame.height() - h - kSpeedArea) / 2, w, h + kSpeedArea);
}

void PlayLoadingView::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint((width() - m_image.width()) / 2, 0), m_image);
}

void PlayLoadingView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The label keeps to the bottom edge.
    const int labelWidth = qMax(width(), 350);
    // In a view 200 wide the label is still 350 wide and starts at x -75, which keeps the text
    // centred on the picture.
    m_bufferSpeed->setGeometry((width() - labelWidth) / 2, height() - kLabelHeight - 5, labelWidth, kLabelHeight);
}
