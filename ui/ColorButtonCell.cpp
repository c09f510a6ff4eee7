/*
 * Paints a button from values stored for each look. drawWithFrame() first picks text colour, fill,
 * border and image name from the mouse state, the enabled flag and the selected flag, then paints
 * background image, fill, icon, title and border in that order. The background goes through one of
 * several modes, whose setters switch the others off. The layout methods build on each other: the
 * frame gives the title band, and the band gives the title's rectangle.
 */
#include "ui/ColorButtonCell.h"

#include "foundation/Extensions.h"
#include "ui/Geometry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <cmath>

ColorButtonCell::ColorButtonCell() = default;
ColorButtonCell::~ColorButtonCell() = default;

void ColorButtonCell::setNormalImageName(const QString& name) { m_stateimges.setNormalimg(name); }
void ColorButtonCell::setHoverImageName(const QString& name) { m_stateimges.setHotimage(name); }
void ColorButtonCell::setSelectImageName(const QString& name) { m_stateimges.setSelectedimage(name); }
void ColorButtonCell::setDisableImageName(const QString& name) { m_stateimges.setDisableimage(name); }

void ColorButtonCell::setImage(const QImage& image, const QRectF& normalRect, const QRectF& hoverRect) {
    m_backImage = image;
    m_normalRect = normalRect;
    m_hoverRect = hoverRect;
}

void ColorButtonCell::setThreePartImage(const QRectF& startCap, const QRectF& centerFill, const QRectF& endCap) {
    m_drawThreePartImage = true;
    m_drawNinePartImage = false;
    m_resizableImage = false;
    m_startCap = startCap;
    m_centerFill = centerFill;
    m_endCap = endCap;
}

void ColorButtonCell::resizableImageWithCapInsets(const EdgeInsets& insets) {
    m_resizableImage = true;
    m_drawThreePartImage = false;
    m_drawNinePartImage = false;
    m_capInsets = insets;
}

void ColorButtonCell::setNinePartImage(const QRectF&, const QRectF&, const QRectF&, const QRectF&, const QRectF&,
                                       const QRectF&, const QRectF&, const QRectF&, const QRectF&) {
    m_drawNinePartImage = true;
    m_drawThreePartImage = false;
    m_resizableImage = false;
}

void ColorButtonCell::setTextColor(const QColor& color) { m_textColor = color; }

QColor ColorButtonCell::textColor() const {
    return m_textColor.isValid() ? m_textColor : QPalette().color(QPalette::ButtonText);
}

QString ColorButtonCell::displayTitle() const {
    if ((m_buttonstate == 1 || m_buttonstate == 2) && !m_alternateTitle.isEmpty()) return m_alternateTitle;
    return m_title;
}

// Underlines a copy, so font() keeps returning the font as it was set.
QFont ColorButtonCell::titleFont() const {
    QFont font = m_font;
    font.setUnderline(m_bUnderline);
    return font;
}

// The icon is drawn into a square whose side is the image's width cut to a whole number; the
// height is ignored. An image 16 wide in a frame 30 high lands 7 below the frame's top.
QRectF ColorButtonCell::iconRectInFrame(const QRectF& frame) const {
    if (m_image.isNull()) return QRectF();
    const qreal w = std::trunc(m_image.deviceIndependentSize().width());
    return QRectF(frame.x(), frame.y() + (frame.height() - w) * 0.5, w, w);
}

// Without an icon the title has the whole frame. With an icon 16 wide and an inner space of 4, a
// frame 100 wide at x 0 leaves a band from x 20, 80 wide.
QRectF ColorButtonCell::titleBandInFrame(const QRectF& frame) const {
    if (m_image.isNull()) return frame;
    const qreal w = std::trunc(m_image.deviceIndependentSize().width());
    // y is -1 in the button, not relative to the frame: the title sits one
    // point higher beside an icon.
    return QRectF(frame.x() + w + m_innerSpace, -1, frame.width() - w - m_innerSpace, frame.height());
}

QRectF ColorButtonCell::titleRectInBand(const QRectF& band) const {
    const QFontMetricsF metrics(titleFont());
    const QString text = displayTitle();
    const qreal tw = metrics.horizontalAdvance(text);
    const qreal th = metrics.height();
    // The title is centred without an icon and starts at the band's left edge with one: a text 40
    // wide in a band 100 wide at x 0 starts at 30. A left padding replaces either result and is
    // not added to the band's x; 0 means no padding is set.
    qreal x = m_image.isNull() ? band.x() + (band.width() - tw) / 2 : band.x();
    if (m_textLeftPadding != 0) x = m_textLeftPadding;
    return QRectF(x, band.y() + (band.height() - th) / 2, tw, th);
}

void ColorButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, QWidget* view) {
    // Each step overwrites all four choices, with unset values too, so the
    // selected look wins over the disabled look, which wins over the mouse.
    QColor fill;
    QColor border;
    QString imageName;
    // A state other than 0, 1 or 2 chooses nothing here, so unless the button is disabled or
    // selected, the title keeps the colour of the last drawing and there is no fill or border.
    if (m_buttonstate == 0) {
        m_drawTextColor = m_normalColor;
        fill = m_normalBackgroundColor;
        border = m_normalBorderColor;
        imageName = m_stateimges.normalimg();
    } else if (m_buttonstate == 1 || m_buttonstate == 2) {
        m_drawTextColor = m_hoverColor;
        fill = m_hoverBackgroundColor;
        border = m_hoverBorderColor;
        imageName = m_stateimges.hotimage();
    }
    if (!m_enabled) {
        m_drawTextColor = m_disableColor;
        fill = m_disableBackgroundColor;
        border = m_disableBorderColor;
        imageName = m_stateimges.disableimage();
    }
    if (m_bClick) {
        m_drawTextColor = m_pushColor;
        fill = m_selectedBackgroundColor;
        border = m_selectedBorderColor;
        imageName = m_stateimges.selectedimage();
    }

    // Without a name for this look the previous image stays.
    if (!imageName.isEmpty()) m_backImage = m_images.image(imageName);
    drawBackgroundImageInFrame(painter, frame);

    // The fill goes over the background image, so an opaque colour hides it; a translucent one
    // tints it.
    if (fill.isValid()) painter.fillRect(frame, fill);

    // A look without its own text colour falls back to the normal colour, then to black. This must
    // be settled before drawTextWithFrame(), which uses m_drawTextColor as its pen.
    if (!m_drawTextColor.isValid()) m_drawTextColor = m_normalColor.isValid() ? m_normalColor : QColor(Qt::black);
    setTextColor(m_drawTextColor);

    if (!m_image.isNull()) painter.drawImage(iconRectInFrame(frame), m_image);
    drawTextWithFrame(painter, titleBandInFrame(frame), view);

    if (border.isValid()) drawBorderWithFrame(painter, frame, border);
}

void ColorButtonCell::drawTextWithFrame(QPainter& painter, const QRectF& band, QWidget*) {
    const QString text = displayTitle();
    if (text.isEmpty()) return;
    // Saving and restoring keeps the title's font and pen from reaching later drawing with the
    // same painter.
    painter.save();
    painter.setFont(titleFont());
    painter.setPen(m_drawTextColor);
    painter.drawText(titleRectInBand(band), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                     text);
    painter.restore();
}

void ColorButtonCell::drawBorderWithFrame(QPainter& painter, const QRectF& frame, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    // An aliased 1-pixel rectangle one pixel short on the right and bottom
    // lies exactly along the inside of the frame.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.restore();
}

void ColorButtonCell::drawBackgroundImageInFrame(QPainter& painter, const QRectF& frame) {
    if (m_backImage.isNull()) return;
    // The mode setters leave at most one flag on. With none on, the whole image is stretched to
    // the frame.
    if (m_drawThreePartImage) {
        drawThreePartImageInFrame(painter, frame);
    } else if (m_drawNinePartImage) {
        drawNineImageInFrame(painter, frame);
    } else if (m_resizableImage) {
        drawResizableImageInFrame(painter, frame);
    } else {
        painter.drawImage(frame, m_backImage);
    }
}

void ColorButtonCell::drawBackImagePart(QPainter& painter, const QRectF& target, const QRectF& source) const {
    // Empty parts are skipped; the middle parts get a negative size when the frame is smaller than
    // its caps.
    if (target.width() <= 0 || target.height() <= 0 || source.width() <= 0 || source.height() <= 0) return;
    const qreal ratio = m_backImage.devicePixelRatio();
    // The source is flipped to a top-left origin and then scaled to image pixels, which
    // drawImage() expects. For an image 30 high at ratio 2, a source at (0, 0) of 10 x 8 becomes y
    // 22 and then the pixels (0, 44) of 20 x 16.
    const QRectF fromTop = Geometry::fromBottomLeftF(source, m_backImage.deviceIndependentSize().height());
    const QRectF pixels(fromTop.x() * ratio, fromTop.y() * ratio, fromTop.width() * ratio, fromTop.height() * ratio);
    painter.drawImage(target, m_backImage, pixels);
}

void ColorButtonCell::drawThreePartImageInFrame(QPainter& painter, const QRectF& frame) {
    // Measured from the button's origin, not the frame's.
    const qreal w = frame.width();
    // The caps keep their width and the centre takes the rest: with caps of 10 and 12 in a frame
    // 100 wide, the centre is 78 wide from x 10 and the end cap starts at 88.
    const qreal h = frame.height();
    drawBackImagePart(painter, QRectF(0, 0, m_startCap.width(), h), m_startCap);
    drawBackImagePart(painter, QRectF(m_startCap.width(), 0, w - m_startCap.width() - m_endCap.width(), h),
                      m_centerFill);
    drawBackImagePart(painter, QRectF(w - m_endCap.width(), 0, m_endCap.width(), h), m_endCap);
}

// Corners keep their size, edges stretch along one direction and the centre along both. With
// insets of 5 on all sides, a 30 x 20 image in a 100 x 40 frame at the origin has its 20 x 10
// centre stretched to 90 x 30 at (5, 5).
void ColorButtonCell::drawResizableImageInFrame(QPainter& painter, const QRectF& frame) {
    const qreal t = m_capInsets.top, l = m_capInsets.left, b = m_capInsets.bottom, r = m_capInsets.right;
    const qreal x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    const QSizeF size = m_backImage.deviceIndependentSize();
    const qreal iw = size.width(), ih = size.height();
    // Destinations in the button (top-left origin), sources from the image's
    // lower-left corner: the image's lower band lands on the button's lower edge.
    if (l > 0 && t > 0) drawBackImagePart(painter, {x, y + h - t, l, t}, {0, 0, l, t});
    if (t > 0) drawBackImagePart(painter, {x + l, y + h - t, w - l - r, t}, {l, 0, iw - l - r, t});
    if (r > 0 && t > 0) drawBackImagePart(painter, {x + w - r, y + h - t, r, t}, {iw - r, 0, r, t});
    if (l > 0) drawBackImagePart(painter, {x, y + b, l, h - t - b}, {0, b, l, ih - t - b});
    // The centre is drawn only when all four insets are above zero, while an edge needs just its
    // own inset.
    if (l > 0 && r > 0 && t > 0 && b > 0)
        drawBackImagePart(painter, {x + l, y + b, w - l - r, h - t - b}, {l, b, iw - l - r, ih - t - b});
    if (r > 0) drawBackImagePart(painter, {x + w - r, y + b, r, h - t - b}, {iw - r, b, r, ih - t - b});
    if (l > 0 && b > 0) drawBackImagePart(painter, {x, y, l, b}, {0, ih - b, l, b});
    if (b > 0) drawBackImagePart(painter, {x + l, y, w - l - r, b}, {l, ih - b, iw - l - r, b});
    if (r > 0 && b > 0) drawBackImagePart(painter, {x + w - r, y, r, b}, {iw - r, ih - b, r, b});
}

void ColorButtonCell::drawNineImageInFrame(QPainter&, const QRectF&) {
    // The nine-part mode is offered but draws nothing.
}
