/*
 * Builds two menus from one set of QAction objects: the program menu, filled once in the
 * constructor, and the tray menu, refilled whenever the recent files report a change. Since both
 * menus show the same actions, one connection to AppMenuActions serves a click in either. The
 * recent-files object lends its open action, its submenu and the dock menu's items, and it is held
 * through a QPointer, so the accessors and the rebuild check whether it still exists.
 */
#include "app/ProgramMenu.h"

#include "app/AppMenuActions.h"
#include "app/RecentFilesMenu.h"
#include "ui/PlainWidgetTheme.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

ProgramMenu::ProgramMenu(RecentFilesMenu* recentFiles, AppMenuActions* actions, QObject* parent)
    : QObject(parent), m_recentFiles(recentFiles), m_menu(std::make_unique<QMenu>()),
      m_trayMenu(std::make_unique<QMenu>()) {
    // The open action stays owned by `recentFiles`, which is used here without a null test, so the
    // constructor needs a real object.
    QAction* openFile = recentFiles->openFileAction();
    connect(openFile, &QAction::triggered, actions, &AppMenuActions::openFile);
    recentFiles->subMenu()->setTitle(recentFilesTitle());

    m_help = new QAction(helpTitle(), this);
    m_feedback = new QAction(feedbackTitle(), this);
    m_about = new QAction(aboutTitle(), this);
    m_quit = new QAction(quitTitle(), this);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_help, &QAction::triggered, actions, &AppMenuActions::help);
    connect(m_feedback, &QAction::triggered, actions, &AppMenuActions::feedback);
    connect(m_about, &QAction::triggered, actions, &AppMenuActions::aboutApp);
    connect(m_quit, &QAction::triggered, actions, &AppMenuActions::quitApp);

    m_menu->addAction(openFile);
    m_menu->addMenu(recentFiles->subMenu());
    m_menu->addSeparator();
    m_menu->addAction(m_help);
    m_menu->addAction(m_feedback);
    m_menu->addAction(m_about);
    m_menu->addSeparator();
    m_menu->addAction(m_quit);
    // Queued: the change may come from a dock item's own click, and the
    // rebuild replaces that item.
    connect(recentFiles, &RecentFilesMenu::changed, this, &ProgramMenu::rebuildTrayMenu, Qt::QueuedConnection);
    // The queued connection serves later changes only; without this call the tray menu would stay
    // empty until the first one.
    rebuildTrayMenu();
}

ProgramMenu::~ProgramMenu() = default;

QString ProgramMenu::recentFilesTitle() { return QStringLiteral("最近播放"); }
QString ProgramMenu::helpTitle() { return QStringLiteral("帮助"); }
QString ProgramMenu::feedbackTitle() { return QStringLiteral("意见反馈"); }
// The constructor reads this once for the action's text, so the application's display name must be
// set before the menu is built.
QString ProgramMenu::aboutTitle() { return QStringLiteral("关于") + QGuiApplication::applicationDisplayName(); }
QString ProgramMenu::quitTitle() { return QStringLiteral("退出") + QGuiApplication::applicationDisplayName(); }

QAction* ProgramMenu::openFileAction() const {
    return m_recentFiles ? m_recentFiles->openFileAction() : nullptr;
}

QAction* ProgramMenu::recentFilesAction() const {
    return m_recentFiles ? m_recentFiles->subMenu()->menuAction() : nullptr;
}

void ProgramMenu::rebuildTrayMenu() {
    // Emptied first, so the dock menu's old items belong to no other menu
    // and go when it is rebuilt.
    m_trayMenu->clear();
    if (!m_recentFiles) return;
    // Its items act through the dock menu, which keeps them.
    m_trayMenu->addActions(m_recentFiles->applicationDockMenu()->actions());
    m_trayMenu->addSeparator();
    // These are the same action objects, separators and submenu entry included, so clearing the
    // tray menu leaves them alive in `m_menu`.
    m_trayMenu->addActions(m_menu->actions());
}

void ProgramMenu::applyTheme(const ThemeManager& theme) {
    PlainWidgetTheme::applyToMenu(m_menu.get(), theme);
    PlainWidgetTheme::applyToMenu(m_trayMenu.get(), theme);
}

void ProgramMenu::addShortcutsTo(QWidget* window) {
    if (!window) return;
    // A shortcut with the default context fires only through a widget of the active window that
    // holds its action, and the menus are created without a parent window. Calling this again for
    // the same window adds nothing.
    for (QAction* action : {openFileAction(), m_quit}) {
        if (action && !window->actions().contains(action)) window->addAction(action);
    }
}
