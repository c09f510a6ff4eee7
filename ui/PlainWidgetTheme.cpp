/*
 * Translates theme colours into what plain Qt widgets understand: palettes for panels and tool
 * tips, a style sheet for menus. The colours are read at the time of the call and copied into the
 * result, and nothing here watches the theme, so after a theme change the palettes and sheets have
 * to be made and set again.
 */
#include "ui/PlainWidgetTheme.h"

#include "foundation/ThemeManager.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QToolTip>

namespace PlainWidgetTheme {

QPalette panelPalette(const ThemeManager& theme) {
    const QColor background = theme.colorForKey(QStringLiteral("PanelBk"));
    const QColor text = theme.colorForKey(QStringLiteral("PanelText"));
    const QColor disabled = theme.colorForKey(QStringLiteral("PanelTextDisable"));
    const QColor field = theme.colorForKey(QStringLiteral("PanelFieldBk"));
    const QColor border = theme.colorForKey(QStringLiteral("PanelFieldBorder"));
    const QColor button = theme.colorForKey(QStringLiteral("PanelButtonBk"));
    const QColor accent = theme.colorForKey(QStringLiteral("PanelAccent"));
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Of the colours set here only the ink depends on the group: window, field and button
        // texts turn to the disabled colour, while backgrounds and accent stay the same.
        const QColor& ink = group == QPalette::Disabled ? disabled : text;
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::WindowText, ink);
        p.setColor(group, QPalette::Base, field);
        p.setColor(group, QPalette::AlternateBase, button);
        p.setColor(group, QPalette::Text, ink);
        // The disabled colour in all three groups sets the hint apart from typed text.
        p.setColor(group, QPalette::PlaceholderText, disabled);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, ink);
        p.setColor(group, QPalette::BrightText, accent);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        p.setColor(group, QPalette::Link, accent);
        // The style draws frames and bevels from these.
        p.setColor(group, QPalette::Light, button.lighter(115));
        p.setColor(group, QPalette::Midlight, button);
        p.setColor(group, QPalette::Mid, border);
        p.setColor(group, QPalette::Dark, border);
        // darker(130) divides the colour's HSV value by 1.3, so a border of value 130 gives a
        // shadow of value 100.
        p.setColor(group, QPalette::Shadow, border.darker(130));
        p.setColor(group, QPalette::ToolTipBase, theme.colorForKey(QStringLiteral("ToolTipBk")));
        p.setColor(group, QPalette::ToolTipText, theme.colorForKey(QStringLiteral("ToolTipText")));
    }
    return p;
}

QString menuStyleSheet(const ThemeManager& theme) {
    // name() gives #rrggbb without the alpha part, so a translucent theme colour comes out opaque
    // in the menu.
    auto c = [&theme](const char* key) { return theme.colorForKey(QLatin1String(key)).name(); };
    // The places %1 to %7 are filled in the order of the arguments below; a colour added to the
    // sheet needs its argument at the matching position.
    return QStringLiteral(
               "QMenu { background-color: %1; border: 1px solid %2; color: %3; padding: 4px 0px; }"
               "QMenu::item { background-color: transparent; padding: 5px 24px 5px 20px; }"
               "QMenu::item:selected { background-color: %4; color: %5; }"
               "QMenu::item:disabled { color: %6; background-color: transparent; }"
               "QMenu::separator { height: 1px; background-color: %7; margin: 4px 8px; }")
        .arg(c("MenuBk"), c("MenuBorder"), c("MenuText"), c("MenuItemHover"), c("MenuTextHover"),
             c("MenuTextDisable"), c("MenuSeparator"));
}

// Walks the menu tree with a queue, level by level. Submenus attached after the call are not
// reached and need another one.
void applyToMenu(QMenu* menu, const ThemeManager& theme) {
    if (!menu) return;
    const QString sheet = menuStyleSheet(theme);
    QList<QMenu*> pending{menu};
    QSet<QMenu*> seen;
    while (!pending.isEmpty()) {
        QMenu* m = pending.takeFirst();
        // A submenu can hang on several actions, or lead back to a menu above it (A to B to A).
        // Without this test the first would be styled twice and the second would never end.
        if (seen.contains(m)) continue;
        seen.insert(m);
        // Each menu gets the sheet itself, because a submenu need not be a child widget of the
        // menu that opens it and would then not inherit it.
        m->setStyleSheet(sheet);
        for (QAction* action : m->actions()) {
            if (QMenu* sub = action->menu(); sub && sub != m) pending.append(sub);
        }
    }
}

void applyToToolTips(const ThemeManager& theme) {
    // Starting from the current palette keeps the roles that are not set below.
    QPalette p = QToolTip::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::ToolTipBase, theme.colorForKey(QStringLiteral("ToolTipBk")));
        p.setColor(group, QPalette::ToolTipText, theme.colorForKey(QStringLiteral("ToolTipText")));
        // Some styles paint the tip's window roles instead.
        p.setColor(group, QPalette::Window, theme.colorForKey(QStringLiteral("ToolTipBk")));
        p.setColor(group, QPalette::WindowText, theme.colorForKey(QStringLiteral("ToolTipText")));
    }
    QToolTip::setPalette(p);
}

}  // namespace PlainWidgetTheme
