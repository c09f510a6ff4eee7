/*
 * Paints a translucent backdrop and accepts mouse presses, releases and double clicks, which stops
 * Qt from passing them on to the parent widget.
 */
#include "player/overlays/CustomPlayerView.h"

#include <QMouseEvent>
#include <QPainter>

CustomPlayerView::CustomPlayerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void CustomPlayerView::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    // Alpha 153 of 255 is 0.6.
    painter.fillRect(e->rect(), QColor(0, 0, 0, 153));
}

void CustomPlayerView::mousePressEvent(QMouseEvent* e) { e->accept(); }
void CustomPlayerView::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void CustomPlayerView::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
