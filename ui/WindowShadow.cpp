#include "ui/WindowShadow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <xcb/xcb.h>

namespace {

// GUI thread only, as the widgets that ask.
std::function<bool()>& sourceSlot() {
    static std::function<bool()> source;
    return source;
}

// An X screen composes when the compositing-manager selection of the screen
// has an owner (the EWMH convention).
bool x11CompositingActive() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    // The atom is the same for the whole run; only the owner can change
    // (a compositor started or stopped), so that is asked every time.
    static const xcb_atom_t selection = [connection] {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(0);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t found = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(atom);
        return found;
    }();
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return owned;
}

}  // namespace

namespace WindowShadow {

QMargins margins() { return QMargins(14, 10, 14, 18); }

bool isCompositingActive() {
    if (const std::function<bool()>& source = sourceSlot()) return source();
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) return true;
    if (platform == QLatin1String("xcb")) return x11CompositingActive();
    return false;
}

void setCompositingSource(std::function<bool()> source) {
    sourceSlot() = std::move(source);
}

void paint(QPainter& painter, const QRectF& frame, qreal radius, const QMargins& margins) {
    const int depth = qMax(qMax(margins.left(), margins.right()), qMax(margins.top(), margins.bottom()));
    if (depth <= 0) return;
    // Nested rings: the nearer the frame, the more of them overlap, so the
    // rim fades out linearly, a blur without a blur.
    const qreal drop = (margins.bottom() - margins.top()) / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath inside;
    inside.addRoundedRect(frame, radius, radius);
    for (int i = depth; i > 0; --i) {
        QPainterPath ring;
        const QRectF r = frame.adjusted(-i, -i + drop, i, i + drop);
        ring.addRoundedRect(r, radius + i, radius + i);
        if (r.contains(frame)) {
            // The frame as a hole of the ring, which holds it: the same area
            // as the subtraction below without its path clipping (some 0.3 ms
            // a ring).
            ring.setFillRule(Qt::OddEvenFill);
            ring.addRoundedRect(frame, radius, radius);
        } else {
            ring = ring.subtracted(inside);
        }
        painter.fillPath(ring, QColor(0, 0, 0, qMax(1, 90 / depth)));
    }
    painter.restore();
}

}  // namespace WindowShadow
