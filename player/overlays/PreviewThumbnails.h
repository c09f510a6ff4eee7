#pragma once

#include "foundation/PlayInfo.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <optional>
#include <vector>

#include "player/overlays/PreviewSprites.h"
#include "ui/NamedImageCache.h"

class DelayedRequests;
class PreviewImageManager;
class PreviewImageViewController;

// The highlight point the pointer rests on while the thumbnails show.
struct PreviewFocus {
    qint64 time = 0;  // seconds
    QString info;
};

// Where the row's tiles stand for a pointer over the slider. Frames have
// their origin at the row's bottom left, as the row is laid out upwards
// from the slider.
struct PreviewRowLayout {
    struct Tile {
        int x = 0;
        int time = 0;  // seconds, a multiple of 10 within the video
        QString tip;
        bool selected = false;
    };
    int count = 0;
    int selected = 0;
    double offset = 0;
    std::vector<Tile> tiles;
    QRectF enlarged;

    // `width` the player's, `px` the pointer's x in the slider, `ms` the time
    // under it; tile times are kept between 0 and the video's last tile
    // (`durationSeconds`; 0 when unknown: no upper bound).
    static PreviewRowLayout make(double width, double px, double ms, const std::optional<PreviewFocus>& focus,
                                 qint64 durationSeconds);
};

// One thumbnail: 162 x 94, or 210 x 149 while selected with its time tip.
class PreviewImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 162, kHeight = 94, kSelectedWidth = 210, kSelectedHeight = 149;

    PreviewImageView(PreviewImageViewController* delegate, const QString& timeTips, bool selected, QWidget* parent);

    void setPreviewImage(const QImage& sprite, const QRect& fromRect);
    bool hasPicture() const { return !m_previewImage.isNull(); }
    QString timeTips() const { return m_timeTips; }
    void setTimeTips(const QString& tips);
    bool isSeleted() const { return m_isSeleted; }
    void setSelected(bool selected) { m_isSeleted = selected; }
    qint64 seekTime() const { return m_seekTime; }
    void setSeekTime(qint64 ms) { m_seekTime = ms; }
    // Frames in the row's own coordinates (origin bottom left).
    QRectF rowFrame() const { return m_rowFrame; }
    void setRowFrame(const QRectF& frame);
    // Back to 162 x 94 at its normal place.
    void shrink();

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    PreviewImageViewController* m_delegate;
    QImage m_previewImage;
    QRect m_imageFromRect;
    QString m_timeTips;
    bool m_isSeleted = false;
    qint64 m_seekTime = 0;
    QRectF m_rowFrame;
    NamedImageCache m_images;
};

// The transparent container of the row, spanning the player above the slider.
class PreviewImageContentView : public QWidget {
    Q_OBJECT
public:
    // 145 above its lower edge and 4 below it, for the enlarged tile.
    static constexpr int kHeight = 149;
    static constexpr int kBelow = 4;
    explicit PreviewImageContentView(QWidget* parent);
    // A frame of the row (origin bottom left) in the widget's coordinates.
    static QRect toWidget(const QRectF& rowFrame);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

// The row of seek-preview thumbnails over the slider, cut from the prepared
// video's sprites. Main thread.
class PreviewImageViewController : public QObject {
    Q_OBJECT
public:
    static inline const QString kOwner = QStringLiteral("previewImages");
    static constexpr qint64 kHideDelayMs = 500;

    // The content view is made a child of `window`; `requests` runs the
    // row's own hide; `store` may be null.
    PreviewImageViewController(QWidget* window, std::shared_ptr<PreviewImageManager> store, DelayedRequests* requests,
                               QObject* parent = nullptr);
    ~PreviewImageViewController() override;

    PreviewSprites& sprites() { return m_sprites; }
    PreviewImageContentView* contentView() const { return m_contentView; }
    const QList<QPointer<PreviewImageView>>& showViewList() const { return m_showViewList; }

    // Hides and empties the row, then prepares the video's sprites.
    void preparePreviewImages(const PlayInfoPtr& info);
    // Lays the row out for a slider notification ("POINT", "FLOATVALUE") on
    // the main queue after returning; shown only when there are sprites.
    void showPreviewImages(int playerWidth, const QVariantMap& info);
    // At once (the queued step of showPreviewImages).
    void layoutRow(int playerWidth, const QVariantMap& info);
    void setHidden(bool hidden);
    bool isHidden() const;
    // The pointer is not over the row.
    bool canSetHidden() const { return m_isMouseOutOfContentView; }
    void setShowWatchFocus(const std::optional<PreviewFocus>& focus) { m_showWatchFocus = focus; }
    // Places the content view: across the window, its lower edge `bottom`.
    void placeContentView(int width, int bottom);

    // The delegate of the tiles.
    void setSelectedViewToTopmost(PreviewImageView* tile);
    double getPlayerWidth() const { return m_playerWidth; }

private:
    void refreshPictures();
    void contentEntered();
    void contentExited();

    QPointer<QWidget> m_window;
    DelayedRequests* m_requests;
    PreviewSprites m_sprites;
    QPointer<PreviewImageContentView> m_contentView;
    QList<QPointer<PreviewImageView>> m_showViewList;
    std::optional<PreviewFocus> m_showWatchFocus;
    double m_playerWidth = 0;
    bool m_isMouseOutOfContentView = true;
    quint64 m_showRequest = 0;
};
