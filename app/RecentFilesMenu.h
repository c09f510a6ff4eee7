#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PositionRecorder;
class QAction;
class QMenu;

// The main menu's recent-files submenu and the tray ("dock") menu, built from
// the local-file play history, newest first. Each file's item keeps the
// file's path in its data; the title shows only the (cut) file name.
// The history is read off the main thread into a cache the menus are built
// from, so building them never waits on the store.
class RecentFilesMenu : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 10;
    static constexpr int kTitleLimit = 20;

    // Reads the paths of the recent files, newest first, off the main thread
    // and hands them to `done` on the main thread; nothing when the read failed.
    using PathsHandler = std::function<void(std::optional<QStringList> paths)>;
    using RecentFilesReader = std::function<void(PathsHandler done)>;
    // Empties the history after the saves asked before it.
    using HistoryClearer = std::function<void()>;
    using LocalFileTarget = std::function<void(const QString& path, const QString& type)>;

    explicit RecentFilesMenu(QObject* parent = nullptr);
    ~RecentFilesMenu() override;

    // The submenu (owned); the delegate hangs it under its menu item.
    QMenu* subMenu() const { return m_subMenu.get(); }
    // "打开文件" opens the open panel through this action; the delegate
    // connects it.
    QAction* openFileAction() const { return m_openFileAction; }

    // Rebuilds the submenu from the cache and reads the history again; the
    // submenu is rebuilt once more when the read comes back.
    void refreshPlayHistory();
    // A read asked for has not come back yet.
    bool isReadingHistory() const { return m_pendingReads > 0; }
    // A local file that started playing: first in the list from now on,
    // before it is left and its position kept in the history.
    void noteNewRecentDocument(const QString& path);
    // The files listed: those started in this run, newest first, then the
    // history's as last read.
    QStringList recentPaths() const;
    // A file item plays its file ("04"); the item without a path clears the list.
    void historyMenuClick(QAction* item);
    // The tray menu: "清空最近播放", enabled when there are recent files.
    QMenu* applicationDockMenu();

    // The file name of `path`, cut to 20 characters followed by "...".
    static QString titleForPath(const QString& path);

    // The recent files are the local-file play history kept by `recorder`
    // (not owned), read and cleared on its worker in order with its saves.
    void setLocalVideoHistory(PositionRecorder* recorder);
    void setRecentFilesReader(RecentFilesReader reader) { m_reader = std::move(reader); }
    void setHistoryClearer(HistoryClearer clearer) { m_clearer = std::move(clearer); }
    // The player controller's local-file entry.
    void setLocalFileTarget(LocalFileTarget target) { m_localFileTarget = std::move(target); }

Q_SIGNALS:
    // The submenu was rebuilt: what the recent files enable may have changed.
    void changed();

private:
    void rebuildSubMenu();
    void readHistory();

    std::unique_ptr<QMenu> m_subMenu;
    std::unique_ptr<QMenu> m_dockMenu;
    QAction* m_openFileAction = nullptr;
    RecentFilesReader m_reader;
    HistoryClearer m_clearer;
    LocalFileTarget m_localFileTarget;
    QStringList m_started;
    QStringList m_history;
    int m_pendingReads = 0;
    // Reads are numbered; those asked before the last clear are dropped.
    quint64 m_nextRead = 0;
    quint64 m_firstReadKept = 0;
};
