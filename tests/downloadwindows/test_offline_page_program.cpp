// The download windows in a launch of the whole program: the offline tab
// shows the page with the manager's records, and the routing reaches the
// series chooser; a click on a completion notice comes back to the page.

#include "app/AppDownloadWindows.h"
#include "app/AppDownloads.h"
#include "download/DownloadManager.h"
#include "download/windows/DownloadNotifyTipManager.h"
#include "download/windows/OfflineDownloadController.h"
#include "foundation/AlertHook.h"
#include "mainwindow/MainWindowController.h"
#include "tests/mainwindow/LaunchFixture.h"

#include <thread>

namespace {

using OfflinePageProgramTest = LaunchTest;

TEST_F(OfflinePageProgramTest, TheOfflineTabShowsTheQueuedDownloadsAndTheAddedAlert) {
    launch();
    AppDownloads* downloads = delegate.downloads();
    ASSERT_NE(downloads, nullptr);
    // It starts once the main page has loaded (its timers need the event loop).
    ASSERT_TRUE(waitFor([&] { return downloads->waitStarted(5); }, 20000));
    AppDownloadWindows* windows = delegate.downloadWindows();
    ASSERT_NE(windows, nullptr);
    QList<AlertRequest> alerts;
    setAlertPresenter([&](const AlertRequest& r) {
        alerts << r;
        return kAlertLeftButton;  // "查看列表"
    });

    std::atomic<bool> done{false};
    std::thread worker([&] {
        downloads->prepareToDownload({{"task", QVariantList{QVariantMap{{"album_id", "1"}, {"tv_id", "77"}, {"vid", "v77"},
                                                                        {"tv_name", "Seventy-seven"}}}}});
        done = true;
    });
    waitFor([&] { return done.load(); }, 20000);
    worker.join();
    ASSERT_TRUE(waitFor([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts[0].messageText, QStringLiteral("你选择的视频已经加入离线缓存列表"));

    // "查看列表" opened the offline page inside the main window.
    OfflineDownloadController* page = windows->offlinePage();
    ASSERT_TRUE(waitFor([&] { return mainWindowController->currentChannelType() == 104; }));
    EXPECT_TRUE(page->root()->isVisibleTo(mainWindowController->window()));
    ASSERT_EQ(page->downloadList().size(), 1);
    EXPECT_EQ(page->downloadList()[0].record.tvid, QStringLiteral("77"));
    EXPECT_EQ(page->myTableView()->viewAtRow(0)->fileNameView->textContent(), QStringLiteral("Seventy-seven"));
}

TEST_F(OfflinePageProgramTest, AClickOnACompletionNoticeBringsTheMinimizedWindowForwardOnTheOfflinePage) {
    launch();
    AppDownloadWindows* windows = delegate.downloadWindows();
    ASSERT_NE(windows, nullptr);
    QWidget* main = mainWindowController->window();
    main->showMinimized();
    ASSERT_TRUE(waitFor([&] { return main->isMinimized(); }));
    DownloadNotifyTipManager* notices = windows->notices();
    notices->downloadCompleteWithName(QStringLiteral("第1集"));
    notices->downloadCompleteWithName(QStringLiteral("第2集"));
    EXPECT_EQ(NotifyTip::sharedNotifyTip()->dockBadgeLabel(), QStringLiteral("2"));

    notices->didActivateNotification(nullptr, UserNotification());
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(mainWindowController->currentChannelType(), 104);
    EXPECT_EQ(NotifyTip::sharedNotifyTip()->dockBadgeLabel(), QString());
}

}  // namespace
