#include "download/windows/DownloadImportWindow.h"

#include "ui/ModalWindow.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr int kWelcome = 0, kProgress = 1, kResult = 2;
}

DownloadImportWindow::DownloadImportWindow(std::unique_ptr<DownloadImportHelper> helper, Hooks hooks, QObject* parent)
    : QObject(parent), m_helper(std::move(helper)), m_hooks(std::move(hooks)) {
    m_helper->setDelegate(this);
    m_window = std::make_unique<ModalWindow>(QRect(0, 0, 400, 180));
    m_window->setUsewindowShadowBk(true);
    m_window->setTitle(QStringLiteral("导入旧版离线视频"), Qt::AlignCenter);
    m_window->resizeFrame(QSize(400, 180));
    m_views = new DownloadImportViewController(kWelcome, m_window->contentView());
    m_views->delegate = this;
    m_views->setViewType(kWelcome);
}

DownloadImportWindow::~DownloadImportWindow() {
    // The import thread reports to this object: it ends first.
    m_helper->cancelMove();
    m_helper->waitIdle();
    m_helper->setDelegate(nullptr);
}

bool DownloadImportWindow::olderDownloadsExist(const QString& downloadFolder) {
    for (const char* id : {DownloadImportHelper::kMorvaneIdentifier, DownloadImportHelper::kWoxIdentifier}) {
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

void DownloadImportWindow::rightButtonClicked() {
    if (m_views->type() == kWelcome) importFrom(m_helper->woxDownloadPath());
    else if (m_views->type() == kResult) m_window->closeWindow(ModalWindow::kStopResponse);
}

void DownloadImportWindow::importFrom(const QString& productFolder) {
    m_helper->setDefaultSelectedPath(productFolder);
    const QString start = QFileInfo(productFolder).isDir() ? productFolder : QDir::homePath();
    const QString chosen = m_hooks.chooseFolder ? m_hooks.chooseFolder(m_window.get(), start) : QString();
    if (chosen.isEmpty()) return;
    m_helper->importFromOldApp(chosen);
}

// The import thread's reports go to the main thread, where the views live.
void DownloadImportWindow::dataPrepared(DownloadImportHelper*, quint64 needMove) {
    QMetaObject::invokeMethod(this, [this, needMove] {
        m_views->setViewType(kProgress);
        m_views->setImportNumber(needMove);
        m_views->setImportProgress(0);
        m_helper->startMove();
    }, Qt::QueuedConnection);
}

void DownloadImportWindow::moveData(DownloadImportHelper*, quint64 didMove, quint64 needMove) {
    const float percent = needMove ? float(didMove) * 100.0f / float(needMove) : 100.0f;
    QMetaObject::invokeMethod(this, [this, percent] { m_views->setImportProgress(percent); }, Qt::QueuedConnection);
}

void DownloadImportWindow::moveDataComplete(DownloadImportHelper*, quint64 didMove, int result) {
    const bool success = result == DownloadImportHelper::kResultMoved || result == DownloadImportHelper::kResultNothingToMove;
    QMetaObject::invokeMethod(this, [this, success, didMove] {
        showResult(success);
        if (didMove > 0 && m_hooks.imported) m_hooks.imported();
    }, Qt::QueuedConnection);
}

void DownloadImportWindow::showResult(bool success) {
    m_views->setViewType(kResult);
    m_views->setImportResult(success);
}
