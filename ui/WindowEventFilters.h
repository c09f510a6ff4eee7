#pragma once

class QObject;
class QWidget;

// Event filters that read a window (its type, its state, its children) must
// not run while the window is being destroyed: by then its widgets are being
// hidden and deleted, and the window is no longer of its own type. Filters
// installed through here are removed as the window's destruction begins.
// GUI thread only.
namespace WindowEventFilters {

// Installs `filter` on `watched` (the window, a widget inside it, or the
// application) until `window`'s destruction begins or `filter` is gone;
// without a window, for good.
void install(QWidget* window, QObject* watched, QObject* filter);

// Removes every filter installed for `window`: the first step of the
// destructor of each window that has them.
void windowDestroying(QWidget* window);

}  // namespace WindowEventFilters
