// Menus, tool tips and plain dialogs in the theme's colours, in both themes:
// nothing left in the desktop style's light grey or the tips' pale yellow.
#include "foundation/ThemeManager.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "ui/PlainWidgetTheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Both names are run inside the same test, so a style that sticks after the first theme shows up
// as a wrong colour in the second pass.
const char* const kThemes[] = {"BlackTheme", "WhiteTheme"};

// The caller owns the theme and has to keep it for the whole loop pass, because the expected
// colours are read from it after the widgets are drawn.
std::unique_ptr<ThemeManager> themeNamed(const char* name) {
    auto theme = std::make_unique<ThemeManager>();
    theme->changeTheme(QLatin1String(name), false);
    return theme;
}

QColor key(const ThemeManager& theme, const char* name) { return theme.colorForKey(QLatin1String(name)); }

// Qt gives no public pointer to its tip, so it is looked up by class name among the top-level
// widgets. The visibility test matters because a hidden tip can still be in that list. The result
// is null while no tip is on screen.
QWidget* shownToolTip() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible()) return w;
    }
    return nullptr;
}

}  // namespace

TEST(PlainWidgetTheme, MenusTakeTheThemesColours) {
    for (const char* name : kThemes) {
        SCOPED_TRACE(name);
        const std::unique_ptr<ThemeManager> loaded = themeNamed(name);
        const ThemeManager& theme = *loaded;
        QMenu menu;
        menu.addAction(QStringLiteral("打开文件"));
        QMenu* recent = menu.addMenu(QStringLiteral("最近播放"));
        recent->addAction(QStringLiteral("暂无最近播放"))->setEnabled(false);
        menu.addSeparator();
        QAction* about = menu.addAction(QStringLiteral("关于"));
        PlainWidgetTheme::applyToMenu(&menu, theme);
        // The submenu is never opened and so is not in the picture; comparing the style sheets is
        // what proves that the call on the outer menu reached it.
        EXPECT_EQ(recent->styleSheet(), menu.styleSheet());
        // Unlike exec(), popup() returns at once, which lets the test go on while the menu is
        // open.
        menu.popup(QPoint(40, 40));
        ASSERT_TRUE(waitFor([&] { return menu.isVisible(); }));
        menu.setActiveAction(about);
        // The condition never holds, so this simply waits 100 ms for the highlight before the
        // grab; the result is ignored on purpose.
        waitFor([] { return false; }, 100);
        const QImage shot = Screenshots::grab(&menu);
        Screenshots::save(shot, QStringLiteral("menu-%1").arg(QLatin1String(name)));
        // The background covers more of the menu than text and lines do, so the commonest colour
        // stands for it.
        EXPECT_EQ(Screenshots::mostCommon(shot), key(theme, "MenuBk"));
        EXPECT_EQ(Screenshots::defaultLookPatches(shot), 0);
        // The item under the pointer stands out in the hover colour.
        const QRect hovered = menu.actionGeometry(about).adjusted(2, 2, -2, -2);
        // The rectangle is drawn in by 2 pixels per side to leave out the item's edges, and the
        // label takes up some of the rest, hence more than half instead of the full area.
        EXPECT_GT(Screenshots::shareOf(shot, key(theme, "MenuItemHover"), hovered), 0.5);
        menu.hide();
    }
}

TEST(PlainWidgetTheme, ToolTipsTakeTheThemesColours) {
    QWidget host;
    host.setGeometry(30, 30, 200, 80);
    host.show();
    for (const char* name : kThemes) {
        SCOPED_TRACE(name);
        const std::unique_ptr<ThemeManager> loaded = themeNamed(name);
        const ThemeManager& theme = *loaded;
        PlainWidgetTheme::applyToToolTips(theme);
        // showText() expects screen coordinates, so the point inside the host is mapped first.
        QToolTip::showText(host.mapToGlobal(QPoint(20, 20)), QStringLiteral("点击复制"), &host);
        ASSERT_TRUE(waitFor([] { return shownToolTip() != nullptr; }));
        QWidget* tip = shownToolTip();
        const QImage shot = Screenshots::grab(tip);
        Screenshots::save(shot, QStringLiteral("tool-tip-%1").arg(QLatin1String(name)));
        EXPECT_EQ(Screenshots::mostCommon(shot), key(theme, "ToolTipBk"));
        // The old yellow has to be wholly absent: a thin rim of it would slip past the check of
        // the commonest colour.
        EXPECT_EQ(Screenshots::shareOf(shot, QColor(255, 255, 220), QRect(), 1), 0);
        QToolTip::hideText();
        // hideText() takes effect after a short delay. Without this wait the next pass could find
        // the old tip still visible and grab the colours of the previous theme.
        ASSERT_TRUE(waitFor([] { return shownToolTip() == nullptr; }));
    }
}

TEST(PlainWidgetTheme, PlainDialogsTakeTheThemesColours) {
    for (const char* name : kThemes) {
        SCOPED_TRACE(name);
        const std::unique_ptr<ThemeManager> loaded = themeNamed(name);
        const ThemeManager& theme = *loaded;
        QWidget dialog;
        // The layout makes the widgets children of the dialog, which deletes them at the end of
        // the loop pass.
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("位置")));
        layout->addWidget(new QCheckBox(QStringLiteral("显示字幕")));
        layout->addWidget(new QSpinBox());
        layout->addWidget(new QPushButton(QStringLiteral("恢复默认")));
        // Children without a palette of their own inherit the dialog's, so this one call is meant
        // to colour the label, check box, spin box and button too.
        dialog.setPalette(PlainWidgetTheme::panelPalette(theme));
        dialog.setAutoFillBackground(true);
        dialog.show();
        const QImage shot = Screenshots::grab(&dialog);
        Screenshots::save(shot, QStringLiteral("plain-dialog-%1").arg(QLatin1String(name)));
        EXPECT_EQ(Screenshots::mostCommon(shot), key(theme, "PanelBk"));
        EXPECT_EQ(Screenshots::defaultLookPatches(shot), 0);
    }
}
