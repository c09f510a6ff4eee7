/*
 * Hands press, release and move events to a widget's own mouse handlers even while it is disabled,
 * and gives those handlers a left-button test and a way to post what happened.
 */
#include "ui/MouseFollowingWidget.h"

#include "platform/NotificationCenter.h"

#include <QMouseEvent>

bool isLeftButtonEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) return true;
    e->ignore();
    return false;
}

bool MouseFollowingWidget::event(QEvent* e) {
    if (!isEnabled()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent*>(e));
            // True does not keep the event from the parent: Qt still passes it up when the handler
            // has called ignore() on it.
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent*>(e));
            return true;
        default:
            break;
        }
    }
    return QWidget::event(e);
}

void MouseFollowingWidget::postMouseNotification(const QString& name, const std::optional<QPointF>& localPosition) {
    QVariantMap info;
    info.insert(QStringLiteral("id"), QVariant::fromValue<QObject*>(this));
    if (localPosition) info.insert(QStringLiteral("location"), QVariant(mapTo(window(), *localPosition)));
    NotificationCenter::defaultCenter().post(name, this, info);
}
