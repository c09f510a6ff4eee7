#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QWidget>

#include <memory>
#include <vector>

class QTimer;

// An image as decoded: its size and, for formats with frames (GIF), every
// frame with its delay. Still formats have no frames. Cheap to copy.
class AnimatedImage {
public:
    AnimatedImage() = default;
    static AnimatedImage fromData(const QByteArray& data);
    static AnimatedImage fromFile(const QString& path);

    bool isNull() const { return !m_data; }
    QSize size() const;
    // 0 for still images.
    int frameCount() const;
    QImage frameAt(int index) const;
    // Milliseconds the first frame is shown.
    int currentFrameDuration() const;

private:
    struct Data {
        QSize size;
        std::vector<QImage> frames;
        int firstDelayMs = 0;
    };
    static AnimatedImage decode(class QImageReader& reader);
    std::shared_ptr<const Data> m_data;
};

// Shows an animated image centred in its area, shrunk to fit, stepping one
// frame per redraw; a timer at the first frame's delay asks for the redraws.
class GifView : public QWidget {
    Q_OBJECT
public:
    explicit GifView(QWidget* parent = nullptr);
    ~GifView() override;

    // Null images are ignored; any other replaces the image and restarts.
    void setImage(const AnimatedImage& image);
    AnimatedImage image() const { return m_image; }
    // Fetches the address and shows what arrives, if it decodes; failures
    // leave the view as it is.
    void setImageURL(const QString& address);

    // The image whose frames are drawn; null when it has none.
    const AnimatedImage* gifbitmapRep() const { return m_hasFrames ? &m_image : nullptr; }
    qint64 currentFrameIdx() const { return m_currentFrameIdx; }
    void setCurrentFrameIdx(qint64 index) { m_currentFrameIdx = index; }
    // Running while animating, else null.
    QTimer* giftimer() const { return m_giftimer; }

    // Where an image of `imageSize` is drawn in a view of `viewSize`.
    static QRectF frameRect(const QSizeF& imageSize, const QSizeF& viewSize);

    // Used when the first frame gives no delay, so the timer never spins.
    static constexpr int kDefaultFrameDelayMs = 100;

    // The timer's action: asks for a redraw, which shows the next frame.
    void animateGif();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws the current frame and moves on to the next.
    void drawGif(class QPainter& painter);

private:
    void stopTimer();

    AnimatedImage m_image;
    bool m_hasFrames = false;
    qint64 m_currentFrameIdx = 0;
    QTimer* m_giftimer = nullptr;
};
