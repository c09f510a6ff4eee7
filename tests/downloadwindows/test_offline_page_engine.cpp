// The offline page over the real download manager and store: the records it
// lists, their live changes and the commands that reach the manager.

#include "download/windows/CustomProgressIndicator.h"
#include "download/windows/DownloadThemeManager.h"
#include "download/windows/ManagerOfflineSource.h"
#include "download/windows/OfflineDownloadController.h"
#include "foundation/ThemeManager.h"
#include "tests/download/DownloadTestSupport.h"

namespace {

class OfflinePageEngineTest : public DownloadEngineTest {
protected:
    void openPage() {
        source = std::make_unique<ManagerOfflineSource>([this] { return manager.get(); });
        OfflineDownloadController::Hooks hooks;
        hooks.confirmDeleteFinished = [this](const QString& name) {
            asked << name;
            return true;
        };
        // Every progress report is a moment later than the last.
        hooks.now = [this] { return clock = clock.addSecs(2); };
        page = std::make_unique<OfflineDownloadController>(*source, downloadTheme, DownloadWindowServices{}, hooks);
        source->onProgress = [this](const QString& a, const QString& t, qint64 len, qint64 file) {
            page->recordProgressed(a, t, len, file);
        };
        source->onStatus = [this](const QString& a, const QString& t, int s, const QString& why) {
            page->recordStatusChanged(a, t, s, why);
        };
        page->root()->resize(1000, 600);
        page->setDataWithNeedsDisplay();
    }
    int rowOf(const QString& tvid) const {
        for (int i = 0; i < page->downloadList().size(); ++i)
            if (!page->downloadList()[i].isGroup && page->downloadList()[i].record.tvid == tvid) return i;
        return -1;
    }
    // The bar's rate in KB/s as the user reads it; 0 while it shows no rate.
    double shownSpeedKb() const {
        const QString text = page->speedView()->avraButton->title().trimmed();
        bool ok = false;
        double kb = 0;
        if (text.endsWith("MB/s")) kb = text.chopped(4).toDouble(&ok) * 1024;
        else if (text.endsWith("KB/s")) kb = text.chopped(4).toDouble(&ok);
        return ok ? kb : 0;
    }
    void TearDown() override {
        page.reset();
        source.reset();
        DownloadEngineTest::TearDown();
    }

    ThemeManager theme;
    DownloadThemeManager downloadTheme{theme};
    std::unique_ptr<ManagerOfflineSource> source;
    std::unique_ptr<OfflineDownloadController> page;
    QStringList asked;
    QDateTime clock = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(OfflinePageEngineTest, ListsTheStoredRecordsAndFollowsThem) {
    openManager(false);
    const Episode a = episode(0, 0), b = episode(0, 1);
    QVariantList tasks;
    for (const Episode& e : {a, b}) {
        QVariantMap t = task(e);
        t.insert("video_type", 1);
        t.insert("total_count", 12);
        tasks << t;
    }
    queue(tasks);
    // Without the library both fail and wait for the user.
    ASSERT_TRUE(waitFor([&] {
        return record(a) && record(b) && record(a)->currentStatus() == kDownloadFailed &&
               record(b)->currentStatus() == kDownloadFailed;
    }));
    openPage();
    ASSERT_EQ(page->downloadList().size(), 3);
    EXPECT_TRUE(page->downloadList()[0].isGroup);
    EXPECT_EQ(page->downloadList()[0].group.containVideosCount, 2);
    EXPECT_EQ(page->myTableView()->viewAtRow(0)->countView->textContent(), QStringLiteral("已离线2集/共12集"));
    const int row = rowOf(b.tvId);
    ASSERT_GE(row, 1);
    DownloadTableCellView* cell = page->myTableView()->viewAtRow(row);
    EXPECT_EQ(cell->fileNameView->textContent(), " -" + b.name);

    const DownloadDetailsPtr record = this->record(b);
    ASSERT_NE(record, nullptr);
    record->setFileLen(800'000);
    record->setDownloadLen(200'000);
    ASSERT_TRUE(waitFor([&] { return cell->downloadProgress->value() == 25; }));
    record->setCurrentStatus(kDownloadCompleted);
    ASSERT_TRUE(waitFor([&] { return cell->downloadProgress->textContext() == QStringLiteral("已完成"); }));
    EXPECT_EQ(cell->pauseButton->downloadState(), 3);

    // Deleting the finished one asks, then reaches the manager and the store.
    page->deleteRow(cell->deleteButton);
    EXPECT_EQ(asked, QStringList{b.name});
    EXPECT_TRUE(store->queryVideosEntityWithTVID(b.tvId).isEmpty());
    EXPECT_EQ(rowOf(b.tvId), -1);
    EXPECT_GE(rowOf(a.tvId), 0);
}

TEST_F(OfflinePageEngineTest, AFailedRowSaysWhy) {
    download->setRefuseKey(true);
    download->setLevelOneLimit(2000);
    openManager();
    NotificationLog errors("kDownloadError");
    const Episode e = episode(0, 0);
    queue({task(e)});
    ASSERT_TRUE(waitFor([&] { return errors.records.size() == 1; }, 20000));
    openPage();
    const int row = rowOf(e.tvId);
    ASSERT_GE(row, 0);
    CustomProgressIndicator* bar = page->myTableView()->viewAtRow(row)->downloadProgress;
    EXPECT_EQ(bar->textContext(), QStringLiteral("离线失败，服务拒绝了下载"));
    // Started again, it fails again and the row follows. The page hears of
    // each change queued; a slot queued after its own reads what the row
    // showed for that change, however quickly the next one came.
    QList<int> shown;
    QObject probe;
    QObject::connect(record(e).get(), &DownloadDetails::currentStatusChanged, &probe,
                     [&] { shown.append(bar->downloadState()); }, Qt::QueuedConnection);
    manager->startDownload(record(e));
    ASSERT_TRUE(waitFor([&] { return errors.records.size() == 2 && bar->downloadState() == kDownloadFailed; }, 20000));
    EXPECT_TRUE(shown.contains(kDownloadDownloading)) << shown.size();
    EXPECT_EQ(bar->textContext(), QStringLiteral("离线失败，服务拒绝了下载"));
}

TEST_F(OfflinePageEngineTest, EmptyUntilTheManagerIsMade) {
    openPage();
    EXPECT_TRUE(page->downloadList().isEmpty());
    EXPECT_FALSE(page->introduceView()->isHidden());
}

TEST_F(OfflinePageEngineTest, TheSpeedShownIsTheLibrarysRateInKilobytes) {
    // A rate the library holds to: 64 KB/s on a file far larger than a few seconds of it.
    download->setLevelOneLimit(64);
    const Episode e = episode(0, 0);
    download->setEpisodeFile(e.tvId, sim.clipsDir() + "/clip-long.mp4");
    openManager();
    queue({task(e)});
    openPage();
    ColorTextButton* speed = page->speedView()->avraButton;
    double shownKb = 0;
    ASSERT_TRUE(waitFor([&] {
        shownKb = shownSpeedKb();
        return shownKb > 0;
    }, 20000)) << speed->title().toStdString();
    EXPECT_LE(shownKb, 64 * 1.2) << speed->title().toStdString();
    EXPECT_GE(shownKb, 64 / 4) << speed->title().toStdString();
}

TEST_F(OfflinePageEngineTest, TheSpeedShownAddsUpEveryRunningTask) {
    // Three tasks at once, each held to 64 KB/s: any one of them alone stays
    // under 64 * 1.2, so the page must show their sum to pass twice the limit.
    download->setLevelOneLimit(64);
    const Episode running[] = {episode(0, 0), episode(0, 1), episode(0, 2)};
    QVariantList tasks;
    for (const Episode& e : running) {
        download->setEpisodeFile(e.tvId, sim.clipsDir() + "/clip-long.mp4");
        tasks << task(e);
    }
    openManager();
    queue(tasks);
    openPage();
    ColorTextButton* speed = page->speedView()->avraButton;
    double shownKb = 0;
    ASSERT_TRUE(waitFor([&] {
        shownKb = shownSpeedKb();
        return shownKb >= 2 * 64;
    }, 20000)) << speed->title().toStdString();
    EXPECT_LE(shownKb, 3 * 64 * 1.2) << speed->title().toStdString();
    for (const Episode& e : running) EXPECT_EQ(record(e)->currentStatus(), kDownloadDownloading) << e.tvId.toStdString();
}

}  // namespace
