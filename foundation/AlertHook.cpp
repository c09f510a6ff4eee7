/*
 * Routes alert requests to a registered presenter and returns the button the user chose. The
 * presenter and the offline-page callback sit in two slots that share one mutex; callers copy a
 * slot under the lock and call the copy after releasing it. Alerts from other threads are run on
 * the main thread while the caller blocks, so such a caller must not hold a lock the main thread
 * needs.
 */
#include "foundation/AlertHook.h"

#include "foundation/AppLog.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace {

// Function-local statics are built on first use, so a registration works even during static
// initialisation.
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}

AlertPresenter& presenterSlot() {
    static AlertPresenter p;
    return p;
}

std::function<void()>& offlinePageSlot() {
    static std::function<void()> p;
    return p;
}

// Returns a copy, so a box that stays open does not hold the lock, and replacing the presenter
// meanwhile does not destroy the one running.
AlertPresenter currentPresenter() {
    std::lock_guard lock(hookMutex());
    return presenterSlot();
}

}  // namespace

void setAlertPresenter(AlertPresenter presenter) {
    std::lock_guard lock(hookMutex());
    presenterSlot() = std::move(presenter);
}

bool hasAlertPresenter() {
    std::lock_guard lock(hookMutex());
    return bool(presenterSlot());
}

int showCustomAlert(const AlertRequest& request) {
    const AlertPresenter presenter = currentPresenter();
    if (!presenter) {
        qCWarning(lcApp) << "no alert presenter; alert not shown:" << request.messageText;
        return kAlertCloseButton;
    }
    // The direct call is required here: a blocking queued call to the caller's own thread would
    // deadlock.
    if (isMainThread()) return presenter(request);

    // The box runs in the main thread's modal loop; this thread waits for the answer.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return kAlertCloseButton;
    int answer = kAlertCloseButton;
    // Capturing locals by reference works because this call returns only after the lambda has run.
    QMetaObject::invokeMethod(
        app, [&] { answer = presenter(request); }, Qt::BlockingQueuedConnection);
    return answer;
}

int showCustomAlert(const QString& messageText, const QString& informativeText, const QString& leftButtonText,
                    const QString& rightButtonText, int alertType, bool showCloseButton) {
    AlertRequest request;
    request.messageText = messageText;
    request.informativeText = informativeText;
    request.leftButtonText = leftButtonText;
    request.rightButtonText = rightButtonText;
    request.alertType = alertType;
    request.showCloseButton = showCloseButton;
    return showCustomAlert(request);
}

int downloadOkAlert() {
    return showCustomAlert(QStringLiteral("你选择的视频已经加入离线缓存列表"),
                           QStringLiteral("点击 \"查看列表\" 可管理离线缓存任务"), QStringLiteral("查看列表"),
                           QStringLiteral("确定"), 1);
}

int downloadDuplicateAlert() {
    return showCustomAlert(QStringLiteral("离线缓存列表中已包含同名视频"),
                           QStringLiteral("更改离线视频的清晰度，请先删除列表中的旧视频"), QStringLiteral("查看列表"),
                           QStringLiteral("确定"), 2);
}

void showForbidDownloadAlert() {
    // The empty left text leaves a single button, so the answer carries no choice and is ignored.
    showCustomAlert(QStringLiteral("无法离线"), QStringLiteral("由于版权原因该视频无法离线 ，请在线观看"), QString(),
                    QStringLiteral("确定"), 2);
}

void addDownloadTaskOkAlert() {
    // The right and close buttons both end here; only the left one leads on to the list.
    if (downloadOkAlert() != kAlertLeftButton) return;
    std::function<void()> showOfflinePage;
    {
        std::lock_guard lock(hookMutex());
        showOfflinePage = offlinePageSlot();
    }
    if (!showOfflinePage) {
        qCWarning(lcApp) << "no offline page presenter registered";
        return;
    }
    if (isMainThread()) showOfflinePage();
    else dispatchMain(showOfflinePage);
}

void setOfflinePagePresenter(std::function<void()> presenter) {
    std::lock_guard lock(hookMutex());
    offlinePageSlot() = std::move(presenter);
}
