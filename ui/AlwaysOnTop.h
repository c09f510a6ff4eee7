#pragma once

#include <QString>

#include <optional>

// The always-on-top button shared by the windows that can be pinned: one
// process-wide flag says a window is pinned, so a window may only pin itself
// while no other is pinned, and only the pinned one may unpin.
namespace AlwaysOnTop {

struct Change {
    bool pinned;         // the window's new level: status (true) or normal
    QString image;       // the button's normal and hover image names
    QString hoverImage;
};

// The click on a window at the status level (`atStatusLevel`) or the normal
// one, with the process-wide flag `flag`; nothing when the click changes
// nothing (another window holds the flag, or the level and the flag disagree).
std::optional<Change> click(bool atStatusLevel, bool flag);

// The button's images for a window that is (not) pinned.
Change look(bool pinned);

}  // namespace AlwaysOnTop
