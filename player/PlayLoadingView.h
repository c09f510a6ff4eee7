#pragma once

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class PlayInfo;

// The loading picture shown beside the video while a movie is prepared or
// buffers, with the buffering speed in the 30 points under it.
class PlayLoadingView : public QWidget {
    Q_OBJECT
public:
    explicit PlayLoadingView(QWidget* parent = nullptr);

    // 0 or less hides the speed; otherwise "正在缓冲...      %ldKB/S".
    void setBufferSpeed(qint64 kilobytesPerSecond);
    QString bufferSpeedText() const;
    bool isBufferSpeedVisible() const;

    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    // The picture for a request: the built-in one at once; the one the
    // cloud's "loading_image" `addresses` give under its key replaces it when
    // it arrives, unless another picture was asked for meanwhile. A local or
    // downloaded file always keeps the built-in one.
    void preparePicture(const PlayInfo* info, const QVariantMap& addresses);

    // The built-in picture for a request: "defaultLoading" for none (a local
    // file) and for a downloaded file, "vipLoading" for paid content, else by
    // loading type (1 "zizhijuLoading", 2 "duboLoading", 3 "vipLoading").
    static QString pictureNameFor(const PlayInfo* info);
    // Where the view goes over a video view of `movieFrame` (its parent's
    // coordinates, top-left origin) for a picture of `pictureSize`.
    static QRect frameFor(const QRect& movieFrame, const QSize& pictureSize);

Q_SIGNALS:
    // A picture from the cloud took the built-in one's place.
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QImage m_image;
    QPointer<QLabel> m_bufferSpeed;
    quint64 m_pictureRequest = 0;
};
