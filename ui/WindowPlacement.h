#pragma once

#include <QRect>

class QWidget;

// Where a dialog opens: centred on the window it belongs to, so it comes up
// where the user is looking rather than in the middle of the screen.
namespace WindowPlacement {

// The window a dialog opened now belongs to: the application's active
// window (for a pop-up or tool window, the window it belongs to), when it is
// another shown window than the dialog; with no window active, the window
// the last dialog was placed on while it is shown; else none.
QWidget* ownerFor(const QWidget* dialog);

// Moves `window` so that its part `visible` (in its own coordinates; the
// whole window when empty, e.g. without a shadow's margin) is centred on
// `owner`'s frame and kept inside the available area of the owner's screen.
// Without a shown, unminimised owner it is centred on its own screen.
void centreOn(QWidget* window, const QWidget* owner, const QRect& visible = QRect());

}  // namespace WindowPlacement
