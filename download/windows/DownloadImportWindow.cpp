/*
 * Runs the import dialog from folder choice to outcome. A product button on the welcome view leads
 * to importFrom, which hands the chosen folder to the helper. The helper then reports through
 * dataPrepared, moveData and moveDataComplete on its import thread, and these post lambdas to the
 * main thread, where they switch the view and update it. The shared state is the view type, which
 * decides what a click means, and the helper, which must be idle before this object goes away.
 */
#include "download/windows/DownloadImportWindow.h"

#include "ui/DialogTheme.h"
#include "ui/ModalWindow.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr int kWelcome = 0, kProgress = 1, kResult = 2;
}

DownloadImportWindow::DownloadImportWindow(std::unique_ptr<DownloadImportHelper> helper, Hooks hooks, QObject* parent)
    : QObject(parent), m_helper(std::move(helper)), m_hooks(std::move(hooks)) {
    m_helper->setDelegate(this);
    // Drawn on the dialogs' own ground, not see-through: without a picture of
    // its own behind it the window showed black under black texts.
    m_window = std::make_unique<ModalWindow>(QRect(0, 0, 400, 180));
    m_window->setTitle(QStringLiteral("导入旧版离线视频"), 2);
    m_window->resizeFrame(QSize(400, 180));
    m_views = new DownloadImportViewController(kWelcome, m_window->contentView());
    m_views->delegate = this;
    m_views->setViewType(kWelcome);
    if (m_hooks.theme) {
        m_window->setTitleTextColor(DialogTheme::color(*m_hooks.theme, QStringLiteral("MessageBoxTitle"), QColor(0x66, 0x66, 0x66)));
        m_views->applyTheme(*m_hooks.theme);
    }
}

DownloadImportWindow::~DownloadImportWindow() {
    // The import thread reports to this object: it ends first.
    m_helper->cancelMove();
    m_helper->waitIdle();
    m_helper->setDelegate(nullptr);
}

bool DownloadImportWindow::olderDownloadsExist(const QString& downloadFolder) {
    for (const char* id : {DownloadImportHelper::kMorvaneIdentifier, DownloadImportHelper::kWoxIdentifier}) {
        // Only a folder counts; a plain file of that name does not. One product's folder is enough
        // to answer true.
        if (QFileInfo(DownloadImportHelper::downloadPathWithIdentifer(downloadFolder, QString::fromLatin1(id))).isDir())
            return true;
    }
    return false;
}

void DownloadImportWindow::showWindow() {
    m_views->setViewType(kWelcome);
    m_window->showWindow();
}

void DownloadImportWindow::leftButtonClicked() {
    if (m_views->type() == kWelcome) importFrom(m_helper->velmMorvaneDownloadPath());
}

// One handler serves two views: on the welcome view it picks the second product, on the result
// view it closes the window. During the progress view a click does nothing.
void DownloadImportWindow::rightButtonClicked() {
    if (m_views->type() == kWelcome) importFrom(m_helper->woxDownloadPath());
    else if (m_views->type() == kResult) m_window->closeWindow(ModalWindow::kStopResponse);
}

void DownloadImportWindow::importFrom(const QString& productFolder) {
    m_helper->setDefaultSelectedPath(productFolder);
    // A product folder that is gone would be no place to start, so the chooser opens in the home
    // folder instead.
    const QString start = QFileInfo(productFolder).isDir() ? productFolder : QDir::homePath();
    const QString chosen = m_hooks.chooseFolder ? m_hooks.chooseFolder(m_window.get(), start) : QString();
    // A cancelled chooser and an unset hook both give an empty text; the welcome view then stays,
    // ready for another click.
    if (chosen.isEmpty()) return;
    m_helper->importFromOldApp(chosen);
}

// The import thread's reports go to the main thread, where the views live.
void DownloadImportWindow::dataPrepared(DownloadImportHelper*, quint64 needMove) {
    // Only plain values are captured, since the lambda runs after this call has returned. With
    // this object as context, Qt drops the queued call if the object is destroyed first.
    QMetaObject::invokeMethod(this, [this, needMove] {
        m_views->setViewType(kProgress);
        m_views->setImportNumber(needMove);
        m_views->setImportProgress(0);
        // The move starts last, so the zero above cannot overwrite progress reported by the move
        // itself.
        m_helper->startMove();
    }, Qt::QueuedConnection);
}

void DownloadImportWindow::moveData(DownloadImportHelper*, quint64 didMove, quint64 needMove) {
    // 3 of 8 gives 37.5. With nothing to move the division is skipped and the bar is full.
    const float percent = needMove ? float(didMove) * 100.0f / float(needMove) : 100.0f;
    QMetaObject::invokeMethod(this, [this, percent] { m_views->setImportProgress(percent); }, Qt::QueuedConnection);
}

void DownloadImportWindow::moveDataComplete(DownloadImportHelper* helper, quint64 didMove, int result) {
    const bool success = result == DownloadImportHelper::kResultMoved || result == DownloadImportHelper::kResultNothingToMove;
    // Read here, on the import thread that wrote them.
    const QString text = resultText(result, didMove, helper->notImported(), helper->olderFolderKept());
    QMetaObject::invokeMethod(this, [this, success, didMove, text] {
        showResult(success, text);
        // This depends on the count and not on success: an import that failed halfway has still
        // added records.
        if (didMove > 0 && m_hooks.imported) m_hooks.imported();
    }, Qt::QueuedConnection);
}

QString DownloadImportWindow::resultText(int result, quint64 moved,
                                         const QList<DownloadImportHelper::NotImported>& notImported, bool olderFolderKept) {
    switch (result) {
    case DownloadImportHelper::kResultMoved:
    case DownloadImportHelper::kResultNothingToMove:
        return QStringLiteral("导入成功，请在离线列表中查看");
    case DownloadImportHelper::kResultRefused:
        return QStringLiteral("未导入：所选的不是旧版的离线视频文件夹");
    default:
        break;
    }
    // With no list of failures, the only thing left to tell apart is an older folder that could
    // not be deleted and a general failure.
    if (notImported.isEmpty()) {
        if (olderFolderKept) return QStringLiteral("已导入%1个离线视频，旧版的离线文件夹未能删除").arg(moved);
        return QStringLiteral("导入失败，可尝试重启程序后重试");
    }
    // The names come from the older product's file: a few, each cut short.
    constexpr int kNamesShown = 3, kNameLength = 24;
    QStringList which;
    for (qsizetype i = 0; i < notImported.size() && i < kNamesShown; ++i) {
        QString name = notImported.at(i).name.simplified();
        // A name of 30 characters becomes 23 and the ellipsis, 24 in all. simplified() has already
        // folded line breaks into spaces, so a name stays on one line.
        if (name.size() > kNameLength) name = name.left(kNameLength - 1) + QChar(0x2026);
        // Both texts go in with one arg call, so a "%2" inside a name is not taken for a
        // placeholder.
        which << QStringLiteral("“%1”%2").arg(name, notImported.at(i).reason);
    }
    // The count covers every failure, though at most three are named: with five, the text says 5,
    // names three and ends in the "等" added below.
    QString text = QStringLiteral("已导入%1个离线视频，%2个未能导入：").arg(moved).arg(notImported.size()) + which.join(QStringLiteral("；"));
    if (notImported.size() > kNamesShown) text += QStringLiteral("等");
    return text;
}

void DownloadImportWindow::showResult(bool success, const QString& text) {
    m_views->setViewType(kResult);
    m_views->setImportResult(success, text);
}
