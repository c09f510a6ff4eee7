#include "ui/CScrollView.h"

#include <QEvent>

CScrollView::CScrollView(QWidget* parent) : QScrollArea(parent) {
    viewport()->setAutoFillBackground(false);
}

bool CScrollView::event(QEvent* event) {
    // The scroll area's own painting is its frame and corner; skip both.
    if (event->type() == QEvent::Paint) return true;
    return QScrollArea::event(event);
}
