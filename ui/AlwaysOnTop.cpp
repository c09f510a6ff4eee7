/*
 * Decides from a window's level and the shared flag whether a click pins, unpins or does nothing,
 * and which images follow.
 */
#include "ui/AlwaysOnTop.h"

namespace AlwaysOnTop {

Change look(bool pinned) {
    if (pinned) return {true, QStringLiteral("non_top"), QStringLiteral("non_top_h")};
    return {false, QStringLiteral("top"), QStringLiteral("top_h")};
}

std::optional<Change> click(bool atStatusLevel, bool flag) {
    if (!atStatusLevel && !flag) return look(true);
    if (atStatusLevel && flag) return look(false);
    return std::nullopt;
}

}  // namespace AlwaysOnTop
