#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class LocalVideoAccessor;
class QAction;
class QMenu;

// The main menu's recent-files submenu and the tray ("dock") menu, built from
// the local-file play history, newest first. Each file's item keeps the
// file's path in its data; the title shows only the (cut) file name.
class RecentFilesMenu : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 10;
    static constexpr int kTitleLimit = 20;

    // Paths of the recent files, newest first.
    using RecentFilesSource = std::function<QStringList()>;
    using HistoryClearer = std::function<void()>;
    using LocalFileTarget = std::function<void(const QString& path, const QString& type)>;

    explicit RecentFilesMenu(QObject* parent = nullptr);
    ~RecentFilesMenu() override;

    // The submenu (owned); the delegate hangs it under its menu item.
    QMenu* subMenu() const { return m_subMenu.get(); }
    // "打开文件" opens the open panel through this action; the delegate
    // connects it.
    QAction* openFileAction() const { return m_openFileAction; }

    // Rebuilds the submenu.
    void refreshPlayHistory();
    // A local file that started playing: first in the list from now on,
    // before it is left and its position kept in the history.
    void noteNewRecentDocument(const QString& path);
    // The files listed: those started in this run, newest first, then the
    // history's.
    QStringList recentPaths() const;
    // A file item plays its file ("04"); the item without a path clears the list.
    void historyMenuClick(QAction* item);
    // The tray menu: "清空最近播放", enabled when there are recent files.
    QMenu* applicationDockMenu();

    // The file name of `path`, cut to 20 characters followed by "...".
    static QString titleForPath(const QString& path);

    // The recent files are the local-file play history of `accessor` (not owned).
    void setLocalVideoHistory(LocalVideoAccessor* accessor);
    void setRecentFilesSource(RecentFilesSource source) { m_source = std::move(source); }
    void setHistoryClearer(HistoryClearer clearer) { m_clearer = std::move(clearer); }
    // The player controller's local-file entry.
    void setLocalFileTarget(LocalFileTarget target) { m_localFileTarget = std::move(target); }

Q_SIGNALS:
    // The submenu was rebuilt: what the recent files enable may have changed.
    void changed();

private:
    std::unique_ptr<QMenu> m_subMenu;
    std::unique_ptr<QMenu> m_dockMenu;
    QAction* m_openFileAction = nullptr;
    RecentFilesSource m_source;
    HistoryClearer m_clearer;
    LocalFileTarget m_localFileTarget;
    QStringList m_started;
};
