/*
 * Lays out and draws the row of preview tiles over the slider. A show request is passed to the
 * main thread, where the newest one rebuilds the row: PreviewRowLayout works out times, labels and
 * places, the controller creates a tile for each, and the sprites supply the pictures. Tiles whose
 * sprite is still missing are filled in when spritesChanged arrives. Hovering enlarges one tile
 * and shrinks the others, a release posts a notification carrying the tile, and leaving the
 * container starts a delayed hide. Frames are kept with a bottom-left origin and turned into
 * widget coordinates only when they are applied.
 */
#include "player/overlays/PreviewThumbnails.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "player/overlays/DelayedRequests.h"
#include "player/overlays/PlaySlider.h"
#include "player/overlays/TimeText.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace {

const QString kEntered = QStringLiteral("PREVIEW_IMAGE_CONTENT_MOUSEENTERED");
const QString kExited = QStringLiteral("PREVIEW_IMAGE_CONTENT_MOUSEEXITED");
const QString kHide = QStringLiteral("checkToHide");

constexpr int kPitch = PreviewImageView::kWidth;
constexpr int kHalf = kPitch / 2;

QString highlightText(const std::optional<PreviewFocus>& focus, int t0) {
    // The point's text shows within 5 s on either side: for a point at 100 s, from 95 to 105. Text
    // of more than 13 characters is cut to 13 and given dots.
    if (!focus || t0 < focus->time - 5 || t0 > focus->time + 5) return QString();
    if (focus->info.size() > 13) return QStringLiteral("%1...").arg(focus->info.left(13));
    return focus->info;
}

}  // namespace

// --- the row's layout ---------------------------------------------------------------------

PreviewRowLayout PreviewRowLayout::make(double width, double px, double ms, const std::optional<PreviewFocus>& focus,
                                        qint64 durationSeconds) {
    PreviewRowLayout row;
    const int t0 = int(ms / 1000);
    // The whole tiles that fit plus two, so that the row still covers the width when it starts
    // left of the edge.
    row.count = int(width / kPitch + 2);
    const int c = row.count;
    const double m = px - kHalf;
    // Four cases place the selected tile: at the left end it is the first, just after that the
    // second, near the right end the last with its right edge on the width, and otherwise
    // whichever tile can be centred under the pointer.
    if (px < kHalf) {
        row.selected = 0;
        row.offset = -4;
    } else if (px > kHalf && px < kPitch) {
        row.selected = 1;
        row.offset = m - kPitch;
    } else if (px + 105 >= width) {
        row.selected = c - 1;
        row.offset = width - kPitch - kPitch * row.selected;
    } else {
        const int whole = int(m);
        // Rounds up, so the row starts at or left of the edge (give or take a fraction of a pixel)
        // and the selected tile begins at m, half a tile left of the pointer.
        row.selected = int(m / kPitch) + (whole % kPitch > 0 ? 1 : 0);
        row.offset = m - kPitch * row.selected;
    }
    const int s = row.selected;
    // The last tile that still shows the video.
    const int last = durationSeconds > 0 ? int((durationSeconds - 1) / PreviewSprites::kTileSeconds) *
                                               PreviewSprites::kTileSeconds
                                         : std::numeric_limits<int>::max();
    for (int i = 0; i < c; ++i) {
        Tile tile;
        tile.x = int(row.offset + kPitch * i);
        // Steps of 10 s away from the selected tile, rounded down to a tile's start. With t0 = 125
        // and s = 2, tile 0 gets 100, tile 2 gets 120 and tile 3 gets 130.
        const int raw = ((t0 - PreviewSprites::kTileSeconds * (s - i)) / PreviewSprites::kTileSeconds) *
                        PreviewSprites::kTileSeconds;
        // Tiles beyond either end of the video repeat its first or last tile. For 95 s, last is
        // 90; with an unknown length there is no upper limit.
        tile.time = std::clamp(raw, 0, std::max(0, last));
        tile.selected = i == s;
        // The selected label keeps the exact time, 125 in the example, while picture and seek use
        // 120. Both arguments go in with one arg call, so a "%1" inside the point's text is not
        // replaced.
        tile.tip = tile.selected ? QStringLiteral("%1 %2").arg(timeText(t0), highlightText(focus, t0))
                                 : timeText(tile.time);
        row.tiles.push_back(tile);
    }
    // Centred on the pointer except at the two ends. shrink recognises an end by exactly these
    // values, -4 and width - 206, so they must change together.
    double x = px - 105;
    if (s == 0) {
        x = -4;
    } else if (s == c - 1) {
        x = width - 206;
    }
    row.enlarged = QRectF(x, -4, PreviewImageView::kSelectedWidth, PreviewImageView::kSelectedHeight);
    return row;
}

// --- a tile -----------------------------------------------------------------------------------

PreviewImageView::PreviewImageView(PreviewImageViewController* delegate, const QString& timeTips, bool selected,
                                   QWidget* parent)
    : QWidget(parent), m_delegate(delegate), m_timeTips(timeTips), m_isSeleted(selected) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void PreviewImageView::setPreviewImage(const QImage& sprite, const QRect& fromRect) {
    // Keeps the whole sprite, which QImage shares rather than copies; only the tile's part is
    // drawn.
    m_previewImage = sprite;
    m_imageFromRect = fromRect;
    update();
}

void PreviewImageView::setTimeTips(const QString& tips) {
    m_timeTips = tips;
    update();
}

void PreviewImageView::setRowFrame(const QRectF& frame) {
    // The unrounded frame is kept beside the geometry, since shrink and enterEvent calculate from
    // it and shrink compares it for equality.
    m_rowFrame = frame;
    setGeometry(PreviewImageContentView::toWidget(frame));
    update();
}

// Only for an enlarged tile, as a second call would shift it again. A tile at the left end keeps
// its x, one at the right end moves by 44 to width - 162, and the others undo the 24 of
// enterEvent.
void PreviewImageView::shrink() {
    const double width = m_delegate ? m_delegate->getPlayerWidth() : 0;
    double x = m_rowFrame.x();
    if (x == -4) {
    } else if (x == width - 206) {
        x += 44;
    } else {
        x += 24;
    }
    m_isSeleted = false;
    setRowFrame(QRectF(x, m_rowFrame.y() + 4, kWidth, kHeight));
}

void PreviewImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_images.image(m_isSeleted ? QStringLiteral("previewSelected")
                                                         : QStringLiteral("previewNomal")));
    // Frames of the look, origin at the tile's bottom left.
    const QRect picture = m_isSeleted ? QRect(7, height() - 32 - 110, 196, 110) : QRect(1, height() - 2 - 90, 160, 90);
    // A missing sprite, or one too small to contain the tile, leaves just the frame.
    if (!m_previewImage.isNull() && QRect(0, 0, m_previewImage.width(), m_previewImage.height()).contains(m_imageFromRect)) {
        painter.drawImage(picture, m_previewImage, m_imageFromRect);
    }
    if (m_isSeleted && !m_timeTips.isEmpty()) {
        painter.setPen(Qt::white);
        QTextOption option(Qt::AlignCenter);
        painter.drawText(QRectF(7, height() - 10 - 18, 196, 18), m_timeTips, option);
    }
}

void PreviewImageView::enterEvent(QEnterEvent*) {
    // The tile under the pointer is already enlarged when the row is built, and must not grow
    // twice.
    if (m_isSeleted) return;
    m_isSeleted = true;
    setRowFrame(QRectF(m_rowFrame.x() - 24, m_rowFrame.y() - 4, kSelectedWidth, kSelectedHeight));
    if (m_delegate) m_delegate->setSelectedViewToTopmost(this);
}

void PreviewImageView::leaveEvent(QEvent*) {
    if (m_isSeleted) shrink();
}

// Left empty on purpose: QWidget's own handler would ignore the press and pass it to the parent,
// and the release would then not come to this tile.
void PreviewImageView::mousePressEvent(QMouseEvent*) {}

void PreviewImageView::mouseReleaseEvent(QMouseEvent*) {
    NotificationCenter::defaultCenter().post(QStringLiteral("PREVIEW_IMAGE_MOUSEUP"), this);
}

// --- the container ----------------------------------------------------------------------------

PreviewImageContentView::PreviewImageContentView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

QRect PreviewImageContentView::toWidget(const QRectF& f) {
    // The row's zero line lies kBelow above the container's bottom edge, which leaves room for
    // enlarged tiles that start at y = -4.
    return QRect(qRound(f.x()), qRound(kHeight - kBelow - f.y() - f.height()), qRound(f.width()), qRound(f.height()));
}

void PreviewImageContentView::enterEvent(QEnterEvent*) {
    NotificationCenter::defaultCenter().post(kEntered);
}

void PreviewImageContentView::leaveEvent(QEvent*) {
    NotificationCenter::defaultCenter().post(kExited);
}

// --- the controller ---------------------------------------------------------------------------

PreviewImageViewController::PreviewImageViewController(QWidget* window, std::shared_ptr<PreviewImageManager> store,
                                                       DelayedRequests* requests, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_requests(requests),
      m_sprites(std::move(store)),
      m_contentView(new PreviewImageContentView(window)) {
    m_contentView->hide();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(kEntered, this, [this](const Notification&) { contentEntered(); });
    center.addObserver(kExited, this, [this](const Notification&) { contentExited(); });
    connect(&m_sprites, &PreviewSprites::spritesChanged, this, &PreviewImageViewController::refreshPictures);
}

PreviewImageViewController::~PreviewImageViewController() {
    // The handlers and the waiting hide are dropped first. The view belongs to the window as well,
    // so the guarded pointer may already be null, and deleting null does nothing.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_requests->cancelAll(kOwner);
    // Its tiles talk to this controller.
    delete m_contentView.data();
}

void PreviewImageViewController::preparePreviewImages(const PlayInfoPtr& info) {
    setHidden(true);
    for (const QPointer<PreviewImageView>& tile : std::as_const(m_showViewList)) delete tile.data();
    m_showViewList.clear();
    // Cancels a layout still waiting on the main thread, which would belong to the previous video.
    // The tiles are gone by now, so the spritesChanged sent by the next call finds none to
    // refresh.
    ++m_showRequest;
    m_sprites.preparePreviewImages(info);
}

void PreviewImageViewController::placeContentView(int width, int bottom) {
    // bottom is the window's y for the row's zero line; the container reaches kBelow further down,
    // matching toWidget.
    m_contentView->setGeometry(0, bottom - PreviewImageContentView::kHeight + PreviewImageContentView::kBelow, width,
                               PreviewImageContentView::kHeight);
}

void PreviewImageViewController::showPreviewImages(int playerWidth, const QVariantMap& info) {
    // When several shows are waiting, as during quick pointer moves, only the last one still
    // matches and is laid out.
    const quint64 request = ++m_showRequest;
    QPointer<PreviewImageViewController> self(this);
    dispatchMain([self, request, playerWidth, info] {
        // A newer show or a new video came first.
        if (self && request == self->m_showRequest) self->layoutRow(playerWidth, info);
    });
}

void PreviewImageViewController::layoutRow(int playerWidth, const QVariantMap& info) {
    m_playerWidth = playerWidth;
    // A new show overrides the hide that contentExited may have started.
    m_requests->cancel(kOwner, kHide);
    for (const QPointer<PreviewImageView>& tile : std::as_const(m_showViewList)) delete tile.data();
    m_showViewList.clear();
    // Without sprites the container is not shown and nothing is posted, so PreviewHover does not
    // take the row for shown.
    if (m_sprites.isEmpty()) return;

    const QPointF point = PlaySlider::pointFromText(info.value(QStringLiteral("POINT")).toString());
    const PreviewRowLayout row =
        PreviewRowLayout::make(playerWidth, point.x(), info.value(QStringLiteral("FLOATVALUE")).toDouble(),
                               m_showWatchFocus, m_sprites.durationSeconds());
    PreviewImageView* selected = nullptr;
    for (const PreviewRowLayout::Tile& spec : row.tiles) {
        auto* tile = new PreviewImageView(this, spec.tip, spec.selected, m_contentView);
        tile->setSeekTime(qint64(spec.time) * 1000);
        tile->setRowFrame(QRectF(spec.x, 0, PreviewImageView::kWidth, PreviewImageView::kHeight));
        // This may start a fetch and return a null image; refreshPictures then completes the tile.
        tile->setPreviewImage(m_sprites.bigImageByTime(spec.time), PreviewSprites::imageRectForTime(spec.time));
        tile->show();
        m_showViewList.append(tile);
        if (spec.selected) selected = tile;
    }
    if (selected) {
        selected->setRowFrame(row.enlarged);
        // The enlarged tile overlaps its neighbours, and those created after it would otherwise
        // cover its edge.
        selected->raise();
    }
    m_contentView->show();
    m_contentView->raise();
    // Posted last, when the row is complete and visible, because PreviewHover reacts by removing
    // the time tip.
    NotificationCenter::defaultCenter().post(QStringLiteral("PREVIEW_IMAGES_HAS_SHOWN"));
}

void PreviewImageViewController::refreshPictures() {
    for (const QPointer<PreviewImageView>& tile : std::as_const(m_showViewList)) {
        if (!tile || tile->hasPicture()) continue;
        const int time = int(tile->seekTime() / 1000);
        tile->setPreviewImage(m_sprites.bigImageByTime(time), PreviewSprites::imageRectForTime(time));
    }
}

void PreviewImageViewController::setHidden(bool hidden) {
    m_contentView->setVisible(!hidden);
    if (!hidden) m_contentView->raise();
}

bool PreviewImageViewController::isHidden() const {
    // isHidden reports the container's own hidden state, so a hidden parent window does not by
    // itself make it true.
    return m_contentView->isHidden();
}

void PreviewImageViewController::setSelectedViewToTopmost(PreviewImageView* tile) {
    if (tile) tile->raise();
    for (const QPointer<PreviewImageView>& other : std::as_const(m_showViewList)) {
        // Shrinks whatever was enlarged before, including the tile the layout selected, so that
        // one tile at a time stands out.
        if (other && other != tile && other->isSeleted()) other->shrink();
    }
}

void PreviewImageViewController::contentEntered() {
    m_isMouseOutOfContentView = false;
    // Coming back before the delay has passed keeps the row up.
    m_requests->cancel(kOwner, kHide);
}

void PreviewImageViewController::contentExited() {
    m_isMouseOutOfContentView = true;
    QPointer<PreviewImageContentView> view = m_contentView;
    // The flag changes at once and only the hiding waits. The request holds a guarded pointer to
    // the view, so it does nothing once the view is gone.
    m_requests->schedule(kOwner, kHide, kHideDelayMs, [view] {
        if (view) view->hide();
    });
}
