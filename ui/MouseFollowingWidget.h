#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

class QMouseEvent;

// The self-drawn buttons answer the left button only; any other press or
// release is ignored here (so it goes on to the parent) and this is false.
bool isLeftButtonEvent(QMouseEvent* e);

// A widget whose mouse handlers keep running while it is disabled: Qt drops
// press, release and move events of disabled widgets, but the self-drawn
// buttons still follow the mouse then (their handlers decide what a disabled
// button does). No Q_OBJECT: subclasses still name QWidget as their superclass.
class MouseFollowingWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* e) override;
    // Posts `name` from this widget with "id" (this widget) and, when a
    // position is given, "location" in window coordinates.
    void postMouseNotification(const QString& name, const std::optional<QPointF>& localPosition = std::nullopt);
};
