/*
 * Each paint shows either the contents picture or a plain fill, inside a rounded clip if a radius
 * is set. The picture wins over the background colour. Adding a child widget by any route reaches
 * childEvent, which requests the redraw.
 */
#include "ui/KView.h"

#include <QChildEvent>
#include <QEnterEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

KView::KView(QWidget* parent) : QWidget(parent) {}

QColor KView::defaultBackgroundColor() {
    return QColor::fromRgbF(22 / 255.0f, 22 / 255.0f, 22 / 255.0f, 1.0f);
}

void KView::addSubview(QWidget* view) {
    if (!view) return;
    // Must be read before setParent, which hides the widget itself. The attribute tells a
    // deliberate hide() from a widget that has simply not been shown yet.
    const bool hiddenOnPurpose = view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide);
    view->setParent(this);  // childEvent asks for the redraw
    view->setVisible(!hiddenOnPurpose);
}

void KView::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // A child passing its parent to its constructor may be only partly built here, so nothing
    // beyond isWidgetType is asked of it.
    if (event->added() && event->child()->isWidgetType()) update();
}

void KView::enterEvent(QEnterEvent* event) { event->accept(); }

void KView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = event->rect();

    if (m_cornerRadius != 0) {
        // Any radius switches the clip on; its size is always 5.
        QPainterPath clip;
        clip.addRoundedRect(rect(), kClipRadius, kClipRadius);
        painter.setClipPath(clip);
    }
    if (!m_contents.isNull()) {
        // Erases the old pixels first, so that translucent parts of the picture do not blend with
        // them.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Scaled to the whole view, also when only part of it is redrawn.
        painter.drawImage(QRectF(rect()), m_contents);
    } else {
        painter.fillRect(area, m_backgroundColor.isValid() ? m_backgroundColor : defaultBackgroundColor());
    }
}
