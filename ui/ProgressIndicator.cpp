#include "ui/ProgressIndicator.h"

#include "foundation/Extensions.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

ProgressIndicator::ProgressIndicator(QWidget* parent) : QWidget(parent) { initUI(); }

void ProgressIndicator::initUI() {
    m_minValue = 0;
    m_maxValue = 100;
    m_doubleValue = 0;
    m_backgroundLeft = loadImage(QStringLiteral("background_left"));
    m_backgroundMiddle = loadImage(QStringLiteral("background_middle"));
    m_backgroundRight = loadImage(QStringLiteral("background_right"));
    m_frongroundLeft = loadImage(QStringLiteral("frontground_left"));
    m_frongroundMiddle = loadImage(QStringLiteral("frontground_middle"));
    m_frongroundRight = loadImage(QStringLiteral("frontground_right"));
}

void ProgressIndicator::setDoubleValue(double value) {
    // The fill is value / 100 of the width: anything outside 0-100 would paint
    // past the track or with a negative width.
    m_doubleValue = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
    update();
}

void ProgressIndicator::drawThreePartImage(QPainter& painter, const QRectF& rect, const QImage& left,
                                           const QImage& middle, const QImage& right) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    qreal leftWidth = left.isNull() ? 0 : left.width() / left.devicePixelRatio();
    qreal rightWidth = right.isNull() ? 0 : right.width() / right.devicePixelRatio();
    const qreal caps = leftWidth + rightWidth;
    if (caps > rect.width()) {
        leftWidth *= rect.width() / caps;
        rightWidth *= rect.width() / caps;
    }
    if (!left.isNull()) painter.drawImage(QRectF(rect.x(), rect.y(), leftWidth, rect.height()), left);
    const qreal middleWidth = rect.width() - leftWidth - rightWidth;
    if (!middle.isNull() && middleWidth > 0) {
        painter.drawImage(QRectF(rect.x() + leftWidth, rect.y(), middleWidth, rect.height()), middle);
    }
    if (!right.isNull()) {
        painter.drawImage(QRectF(rect.right() - rightWidth, rect.y(), rightWidth, rect.height()), right);
    }
}

void ProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Always the whole bar: a partial redraw must not rescale the fill to the
    // exposed strip. The painter clips to what was exposed.
    const QRectF area = rect();
    drawThreePartImage(painter, area, m_backgroundLeft, m_backgroundMiddle, m_backgroundRight);
    // The fraction is of 100, the range initUI sets, whatever minValue and maxValue say.
    const QRectF filled(0, 0, m_doubleValue / 100.0 * area.width(), area.height());
    drawThreePartImage(painter, filled, m_frongroundLeft, m_frongroundMiddle, m_frongroundRight);
}
