/*
 * Images are decoded completely into memory and played by repainting. Copies of an AnimatedImage
 * share one block of data that is not changed after decoding; without it the getters return empty
 * values. In the view, setImage starts a timer, its timeouts request redraws, and each drawing
 * advances the frame index. A repaint for another reason, such as a resize, therefore also moves
 * the animation on.
 */
#include "ui/GifView.h"

#include "platform/HttpClient.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include <algorithm>

AnimatedImage AnimatedImage::decode(QImageReader& reader) {
    auto data = std::make_shared<Data>();
    const bool animated = reader.supportsAnimation();
    QImage first = reader.read();
    if (first.isNull()) return AnimatedImage();
    data->size = first.size();
    // A still picture keeps only its size, so it is not null and yet has no frames.
    if (animated) {
        // Asked between the first and second read, while the reader still reports the first
        // frame's delay.
        data->firstDelayMs = reader.nextImageDelay();
        data->frames.push_back(first);
        while (reader.canRead()) {
            QImage frame = reader.read();
            // A frame that fails to decode ends the loop, and the frames read before it are kept.
            if (frame.isNull()) break;
            data->frames.push_back(frame);
        }
    }
    AnimatedImage image;
    image.m_data = std::move(data);
    return image;
}

AnimatedImage AnimatedImage::fromData(const QByteArray& bytes) {
    if (bytes.isEmpty()) return AnimatedImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decode(reader);
}

AnimatedImage AnimatedImage::fromFile(const QString& path) {
    QImageReader reader(path);
    return decode(reader);
}

QSize AnimatedImage::size() const { return m_data ? m_data->size : QSize(); }

int AnimatedImage::frameCount() const { return m_data ? int(m_data->frames.size()) : 0; }

QImage AnimatedImage::frameAt(int index) const {
    if (!m_data || index < 0 || index >= frameCount()) return QImage();
    return m_data->frames[size_t(index)];
}

int AnimatedImage::currentFrameDuration() const { return m_data ? m_data->firstDelayMs : 0; }

// ---------------------------------------------------------------------------

GifView::GifView(QWidget* parent) : QWidget(parent) {}

GifView::~GifView() { stopTimer(); }

// Clearing the pointer makes repeated calls harmless and lets giftimer() report that nothing is
// running.
void GifView::stopTimer() {
    if (!m_giftimer) return;
    m_giftimer->stop();
    delete m_giftimer;
    m_giftimer = nullptr;
}

void GifView::setImage(const AnimatedImage& image) {
    if (image.isNull()) return;
    m_image = image;
    m_hasFrames = false;
    stopTimer();
    // A still image has replaced the old one by now and the old timer is gone, but with
    // m_hasFrames false drawGif paints nothing.
    if (image.frameCount() == 0) return;

    // One interval, the first frame's delay, serves every frame.
    const int delay = image.currentFrameDuration();
    m_currentFrameIdx = 0;
    m_hasFrames = true;
    m_giftimer = new QTimer(this);
    m_giftimer->setInterval(delay > 0 ? delay : kDefaultFrameDelayMs);
    connect(m_giftimer, &QTimer::timeout, this, &GifView::animateGif);
    m_giftimer->start();
}

void GifView::setImageURL(const QString& address) {
    HttpClient::shared().send(
        HttpRequest::get(QUrl(address)),
        [this](const HttpResponse& response) {
            if (!response.isHttpSuccess()) return;
            const AnimatedImage image = AnimatedImage::fromData(response.body);
            if (!image.isNull()) setImage(image);
        },
        this);
}

void GifView::animateGif() { update(); }

QRectF GifView::frameRect(const QSizeF& imageSize, const QSizeF& viewSize) {
    const float w = float(imageSize.width());
    const float h = float(imageSize.height());
    const float W = float(viewSize.width());
    const float H = float(viewSize.height());
    QSizeF drawn(w, h);
    if (w > W || h > H) {
        // The larger ratio decides, so both sides fit and the proportions stay. A 200 x 100 image
        // in a 100 x 100 view has ratios 2 and 1, is drawn 100 x 50 and starts at (0, 25). An
        // image that already fits is not enlarged.
        const float scale = std::max(w / W, h / H);
        drawn = QSizeF(w / scale, h / scale);
    }
    // Centring is the same measured from the top or from the bottom.
    return QRectF(QPointF((W - drawn.width()) / 2, (H - drawn.height()) / 2), drawn);
}

void GifView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawGif(painter);
}

void GifView::drawGif(QPainter& painter) {
    if (!m_hasFrames) return;
    // Wrapping happens here, not after the increment: with 3 frames the index reads 3 after the
    // last one is drawn and returns to 0 at the next drawing. This also catches out-of-range
    // values from setCurrentFrameIdx.
    if (m_currentFrameIdx < 0 || m_currentFrameIdx >= m_image.frameCount()) m_currentFrameIdx = 0;
    const QImage frame = m_image.frameAt(int(m_currentFrameIdx));
    painter.drawImage(frameRect(m_image.size(), size()), frame);
    ++m_currentFrameIdx;
}
