#include "app/RecentFilesMenu.h"

#include "history/LocalVideoAccessor.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>

namespace {

const QString kOpenFileTitle = QStringLiteral("打开文件");
const QString kClearTitle = QStringLiteral("清空最近播放");
const QString kEmptyTitle = QStringLiteral("暂无最近播放");

QStringList historyPaths(LocalVideoAccessor* accessor) {
    QStringList paths;
    if (!accessor) return paths;
    const auto history = accessor->localVideoPlayHistory();
    if (!history) return paths;
    for (const LocalVideoItem& item : *history) {
        if (!item.videoPath.isEmpty() && !paths.contains(item.videoPath)) paths << item.videoPath;
    }
    return paths;
}

}  // namespace

RecentFilesMenu::RecentFilesMenu(QObject* parent)
    : QObject(parent), m_subMenu(std::make_unique<QMenu>()), m_dockMenu(std::make_unique<QMenu>()) {
    m_openFileAction = new QAction(kOpenFileTitle, this);
    m_openFileAction->setShortcut(QKeySequence::Open);
    connect(m_subMenu.get(), &QMenu::triggered, this, &RecentFilesMenu::historyMenuClick);
    connect(m_dockMenu.get(), &QMenu::triggered, this, &RecentFilesMenu::historyMenuClick);
}

RecentFilesMenu::~RecentFilesMenu() = default;

void RecentFilesMenu::setLocalVideoHistory(LocalVideoAccessor* accessor) {
    m_source = [accessor] { return historyPaths(accessor); };
    m_clearer = [accessor] {
        if (accessor) accessor->clearPlayHistory();
    };
}

QString RecentFilesMenu::titleForPath(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (name.size() <= kTitleLimit) return name;
    return name.left(kTitleLimit) + QStringLiteral("...");
}

void RecentFilesMenu::noteNewRecentDocument(const QString& path) {
    if (path.isEmpty()) return;
    m_started.removeAll(path);
    m_started.prepend(path);
}

QStringList RecentFilesMenu::recentPaths() const {
    QStringList paths = m_started;
    for (const QString& path : m_source ? m_source() : QStringList()) {
        if (!paths.contains(path)) paths << path;
    }
    return paths;
}

void RecentFilesMenu::refreshPlayHistory() {
    const QStringList paths = recentPaths().mid(0, kMaxFiles);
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
    if (item->text() != kClearTitle) return;
    m_started.clear();
    if (m_clearer) m_clearer();
    refreshPlayHistory();
}

QMenu* RecentFilesMenu::applicationDockMenu() {
    m_dockMenu->clear();
    QAction* clear = m_dockMenu->addAction(kClearTitle);
    clear->setEnabled(!recentPaths().isEmpty());
    return m_dockMenu.get();
}
