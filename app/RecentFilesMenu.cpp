/*
 * Keeps two path lists, the files started in this run and the history as last read, and builds the
 * submenu and the dock menu from their merged form. A refresh shows the cached lists at once, then
 * asks the reader; a reply that differs from the cache rebuilds the submenu again. Clicks from
 * both menus end in one handler, which tells file items from the clear item by the path in their
 * data. The reader, clearer and file target are optional callbacks, each tested before use.
 */
#include "app/RecentFilesMenu.h"

#include "player/PositionRecorder.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace {

const QString kOpenFileTitle = QStringLiteral("打开文件");
const QString kClearTitle = QStringLiteral("清空最近播放");
const QString kEmptyTitle = QStringLiteral("暂无最近播放");

}  // namespace

RecentFilesMenu::RecentFilesMenu(QObject* parent)
    : QObject(parent), m_subMenu(std::make_unique<QMenu>()), m_dockMenu(std::make_unique<QMenu>()) {
    m_openFileAction = new QAction(kOpenFileTitle, this);
    m_openFileAction->setShortcut(QKeySequence::Open);
    connect(m_subMenu.get(), &QMenu::triggered, this, &RecentFilesMenu::historyMenuClick);
    connect(m_dockMenu.get(), &QMenu::triggered, this, &RecentFilesMenu::historyMenuClick);
}

RecentFilesMenu::~RecentFilesMenu() = default;

void RecentFilesMenu::setLocalVideoHistory(PositionRecorder* recorder) {
    QPointer<PositionRecorder> worker = recorder;
    m_reader = [worker](PathsHandler done) {
        if (worker) {
            worker->readLocalHistoryPaths(std::move(done));
        } else {
            // `done` must be called here too, or the pending count would never fall. An empty list
            // replaces the cached history, whereas nullopt would keep it.
            done(QStringList());
        }
    };
    m_clearer = [worker] {
        if (worker) worker->clearLocalHistory();
    };
}

QString RecentFilesMenu::titleForPath(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // A name of exactly 20 characters stays whole; one of 25 becomes its first 20 plus "...",
    // which drops the extension.
    if (name.size() <= kTitleLimit) return name;
    return name.left(kTitleLimit) + QStringLiteral("...");
}

void RecentFilesMenu::noteNewRecentDocument(const QString& path) {
    if (path.isEmpty()) return;
    // Removing first keeps each path once: starting a, b, then a again gives a, b.
    m_started.removeAll(path);
    m_started.prepend(path);
}

QStringList RecentFilesMenu::recentPaths() const {
    QStringList paths = m_started;
    // With c, a started and a, b in the history, the result is c, a, b. The list is not capped
    // here; the submenu takes its first kMaxFiles.
    for (const QString& path : m_history) {
        if (!paths.contains(path)) paths << path;
    }
    return paths;
}

void RecentFilesMenu::refreshPlayHistory() {
    rebuildSubMenu();
    readHistory();
}

void RecentFilesMenu::readHistory() {
    if (!m_reader) return;
    // Number and count are set before the call because the reader may answer at once, inside it.
    const quint64 read = m_nextRead++;
    ++m_pendingReads;
    QPointer<RecentFilesMenu> self = this;
    m_reader([self, read](std::optional<QStringList> paths) {
        if (!self) return;
        --self->m_pendingReads;
        // A read asked before a clear may still list what the clear removed.
        if (read < self->m_firstReadKept || !paths) return;
        // An unchanged history causes no rebuild and no changed() signal.
        if (*paths == self->m_history) return;
        self->m_history = *paths;
        self->rebuildSubMenu();
    });
}

void RecentFilesMenu::rebuildSubMenu() {
    const QStringList paths = recentPaths().mid(0, kMaxFiles);
    // Deletes the items the submenu made itself; the open action is a child of this object, so it
    // survives and is added again.
    m_subMenu->clear();
    m_subMenu->addAction(m_openFileAction);
    m_subMenu->addSeparator();
    for (const QString& path : paths) {
        // Only the title is cut; the item keeps the whole path for playing.
        QAction* item = m_subMenu->addAction(titleForPath(path));
        item->setData(path);
    }
    if (!paths.isEmpty()) {
        m_subMenu->addSeparator();
        m_subMenu->addAction(kClearTitle);
    } else {
        m_subMenu->addAction(kEmptyTitle)->setEnabled(false);
        m_subMenu->addSeparator();
        m_subMenu->addAction(kClearTitle)->setEnabled(false);
    }
    Q_EMIT changed();
}

void RecentFilesMenu::historyMenuClick(QAction* item) {
    if (!item || item == m_openFileAction || !item->isEnabled()) return;
    const QString path = item->data().toString();
    if (!path.isEmpty()) {
        if (m_localFileTarget) m_localFileTarget(path, QStringLiteral("04"));
        return;
    }
    // Both menus' clear items carry this same title, which is how they are recognised.
    if (item->text() != kClearTitle) return;
    m_started.clear();
    m_history.clear();
    // With reads 0 to 2 asked, this becomes 3: their late replies are dropped, while the refresh
    // below asks read 3, which counts.
    m_firstReadKept = m_nextRead;
    if (m_clearer) m_clearer();
    // Comes after the clearer, so the new read is asked after the clear. The rebuild deletes a
    // clear item clicked in the submenu, so `item` must not be used afterwards.
    refreshPlayHistory();
}

QMenu* RecentFilesMenu::applicationDockMenu() {
    m_dockMenu->clear();
    QAction* clear = m_dockMenu->addAction(kClearTitle);
    clear->setEnabled(!recentPaths().isEmpty());
    return m_dockMenu.get();
}
