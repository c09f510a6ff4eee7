/*
 * Paints the box from back to front: picture or colour, row lines, then the frame's border. The
 * background setters ask for a repaint, while border and section changes only show at the next
 * one. The layer fields keep their values between paints, which is why the border is drawn from
 * them and not from m_borderColor.
 */
#include "ui/RoundCornerView.h"

#include "ui/Geometry.h"

#include <QPainter>
#include <QPainterPath>

RoundCornerView::RoundCornerView(QWidget* parent)
    : QWidget(parent),
      m_borderColor(Qt::black),
      m_backgroundColor(QColor::fromRgbF(247 / 255.0f, 247 / 255.0f, 247 / 255.0f, 1.0f)) {}

void RoundCornerView::setBorderColor(const QColor& color, double broderWidth) {
    m_borderColor = color;
    m_borderWidth = broderWidth;
}

void RoundCornerView::setBackgroundColor(const QColor& color) {
    m_backgroundColor = color;
    update();
}

void RoundCornerView::setBackgroundImage(const QImage& image) {
    m_backgroundImage = image;
    update();
}

void RoundCornerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();

    // The frame's rounded corners clip everything drawn inside it.
    QPainterPath frame;
    frame.addRoundedRect(area, kCornerRadius, kCornerRadius);
    painter.setClipPath(frame);

    if (!m_backgroundImage.isNull()) {
        // The picture is stretched to the whole box without keeping its proportions. The
        // background colour is not painted under it, so transparent parts show what lies behind
        // the widget.
        painter.drawImage(area, m_backgroundImage);
    } else if (m_backgroundColor.isValid()) {
        painter.fillRect(area, m_backgroundColor);
    }

    if (m_borderColor.isValid()) {
        m_layerBorderColor = m_borderColor;
        m_layerBorderWidth = m_borderWidth;

        if (m_sectionNumber >= 2) {
            // Sections are split by one line fewer than their number. With a height of 90 and
            // three sections, rowHeight is 30 and the lines lie 29.5 and 59.5 above the bottom
            // edge.
            const qreal rowHeight = area.height() / qreal(m_sectionNumber);
            QPen pen(m_borderColor, m_borderWidth / 2);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            for (quint64 i = 1; i < m_sectionNumber; ++i) {
                // Row lines are placed from the bottom edge up.
                const qreal y = qreal(i) * rowHeight - 0.5;
                painter.drawLine(Geometry::fromBottomLeft(QPointF(0.5, y), area.height()),
                                 Geometry::fromBottomLeft(QPointF(area.width() - 0.5, y), area.height()));
            }
        }
    }

    // The frame's border lies inside its bounds, above the content.
    if (m_layerBorderWidth > 0 && m_layerBorderColor.isValid()) {
        // A pen paints half its width on either side of the path, so the path moves in by that
        // half. A border of width 2 runs 1 inside with radius 3, and its outer edge meets the
        // frame's corner of 4.
        const qreal half = m_layerBorderWidth / 2;
        QPainterPath border;
        border.addRoundedRect(area.adjusted(half, half, -half, -half), kCornerRadius - half,
                              kCornerRadius - half);
        painter.setPen(QPen(m_layerBorderColor, m_layerBorderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }
}
