#pragma once

#include <QPalette>
#include <QString>

class QMenu;
class ThemeManager;

// The theme's look for the plain Qt widgets the program shows as they are
// (menus, tool tips, the subtitle plug-in's settings window), which would
// otherwise come in the desktop style's light grey whatever the theme. The
// colours come from the theme's "Menu...", "ToolTip..." and "Panel..." keys.
namespace PlainWidgetTheme {

// A palette for a plain dialog and the widgets in it: background, texts,
// fields, buttons and the accent of checked and selected parts.
QPalette panelPalette(const ThemeManager& theme);
// A style sheet for a menu and its items.
QString menuStyleSheet(const ThemeManager& theme);
// Sets the menu's style sheet on the menu and on every submenu it holds.
void applyToMenu(QMenu* menu, const ThemeManager& theme);
// Tool tips of the whole program take the theme's colours from now on.
void applyToToolTips(const ThemeManager& theme);

}  // namespace PlainWidgetTheme
