#pragma once

#include <QMargins>
#include <QRectF>

#include <functional>

class QPainter;

// The shadow a frameless window draws around itself: the window grows by a
// margin on each side and paints a soft dark rim there, as the window system
// does for framed windows. Only a desktop that composes see-through windows
// can show it; elsewhere the margin would show as a black band, so there is
// none.
namespace WindowShadow {

// Left, top, right and bottom: the light falls from above.
QMargins margins();

// The desktop composes see-through windows (a compositing manager runs on
// X11; always on Wayland; never offscreen).
bool isCompositingActive();
// Tests decide it instead; an empty function asks the desktop again.
void setCompositingSource(std::function<bool()> source);

// Paints the rim around `frame` (the window's visible rectangle, corner
// radius `radius`) into the margin outside it.
void paint(QPainter& painter, const QRectF& frame, qreal radius, const QMargins& margins = WindowShadow::margins());

}  // namespace WindowShadow
