#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

namespace {

// The window the last dialog was placed on.
QPointer<QWidget>& lastOwner() {
    static QPointer<QWidget> owner;
    return owner;
}

bool isShown(const QWidget* w) { return w && w->isVisible() && !w->isMinimized(); }

}  // namespace

QWidget* ownerFor(const QWidget* dialog) {
    QWidget* active = QApplication::activeWindow();
    // A pop-up or tool window belongs to the window beneath it.
    while (active && active->parentWidget() &&
           (active->windowType() == Qt::Popup || active->windowType() == Qt::Tool ||
            active->windowType() == Qt::ToolTip)) {
        active = active->parentWidget()->window();
    }
    if (active && !(dialog && active == dialog->window())) return active->isVisible() ? active : nullptr;
    // Between one dialog's end and the next one's start no window is active
    // until the desktop gives the focus back: the next dialog belongs where
    // the one before was placed, while that window is shown.
    QWidget* last = lastOwner();
    if (active || !isShown(last) || (dialog && last == dialog->window())) return nullptr;
    return last;
}

void centreOn(QWidget* window, const QWidget* owner, const QRect& visible) {
    if (!window) return;
    const QRect part = visible.isEmpty() ? QRect(QPoint(0, 0), window->size()) : visible;
    const bool onOwner = isShown(owner);
    if (onOwner) lastOwner() = const_cast<QWidget*>(owner);
    QScreen* screen = onOwner ? owner->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect target = onOwner ? owner->frameGeometry() : area;
    if (target.isEmpty()) return;
    QPoint topLeft = target.center() - QPoint(part.width() / 2, part.height() / 2);
    if (!area.isEmpty()) {
        // Kept on the screen where it can be; a part larger than the area
        // shows its top left corner.
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - part.width())));
        topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - part.height())));
    }
    window->move(topLeft - part.topLeft());
}

}  // namespace WindowPlacement
