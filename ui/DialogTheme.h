#pragma once

#include "foundation/ThemeManager.h"

#include <QColor>
#include <QFont>
#include <QString>

// Theme look-ups for the dialogs' owners: a key the theme does not list keeps
// the dialog's own value (the theme manager itself would answer white or the
// 12-point system font).
namespace DialogTheme {

inline QColor color(const ThemeManager& theme, const QString& key, const QColor& fallback) {
    return theme.colorStyles().contains(key) ? theme.colorForKey(key) : fallback;
}

inline QFont font(const ThemeManager& theme, const QString& key, const QFont& fallback) {
    return theme.fontStyles().contains(key) ? theme.fontForKey(key) : fallback;
}

}  // namespace DialogTheme
