#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AppMenuActions;
class QAction;
class QMenu;
class QWidget;
class RecentFilesMenu;
class ThemeManager;

// The program's menu, where a Linux user looks for it: behind the button in
// the main window's title bar and on the tray icon. It holds what the main
// menu bar holds elsewhere: "打开文件" (Ctrl+O), the recent-files submenu,
// help, feedback, about and quit (Ctrl+Q). The tray's menu puts the dock
// menu ("清空最近播放") first and is rebuilt whenever the recent files change,
// so its enabled states follow them. Main thread.
class ProgramMenu : public QObject {
    Q_OBJECT
public:
    // Neither is owned; both outlive the menu.
    ProgramMenu(RecentFilesMenu* recentFiles, AppMenuActions* actions, QObject* parent = nullptr);
    ~ProgramMenu() override;

    static QString recentFilesTitle();
    static QString helpTitle();
    static QString feedbackTitle();
    static QString aboutTitle();
    static QString quitTitle();

    QMenu* menu() const { return m_menu.get(); }
    QMenu* trayMenu() const { return m_trayMenu.get(); }
    // The dock menu's items as the recent files stand now, then the program
    // menu's.
    void rebuildTrayMenu();

    QAction* openFileAction() const;
    QAction* recentFilesAction() const;
    QAction* helpAction() const { return m_help; }
    QAction* feedbackAction() const { return m_feedback; }
    QAction* aboutAction() const { return m_about; }
    QAction* quitAction() const { return m_quit; }

    // Both menus and the recent files in the theme's colours.
    void applyTheme(const ThemeManager& theme);

    // Makes the menu's shortcuts (Ctrl+O, Ctrl+Q) work while `window` is
    // the active window.
    void addShortcutsTo(QWidget* window);

private:
    QPointer<RecentFilesMenu> m_recentFiles;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QMenu> m_trayMenu;
    QAction* m_help = nullptr;
    QAction* m_feedback = nullptr;
    QAction* m_about = nullptr;
    QAction* m_quit = nullptr;
};
