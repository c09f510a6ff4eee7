// Downloads started from each entry a user has, finished against the
// simulator: the file in "download/", its row in "Download.sqlite" and on the
// offline page.
#include "tests/journeys/Journey.h"

#include "download/windows/EpisodeChooserButtons.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/MainWindowController.h"

#include <QFile>

namespace {

class DownloadJourney : public Journey {
protected:
    // The store's row of episode `tvId` once it has finished ("6"), or an empty map.
    QVariantMap finishedRow(const QString& tvId, int timeoutMs = 30000) {
        QVariantMap row;
        waitFor([&] {
            const auto found = rows("download/Download.sqlite",
                                    "SELECT * FROM ZDOWNLOADDETAILS WHERE ZTVID = '" + tvId + "'");
            if (found.isEmpty() || found.first().value("ZCURRENTSTATUS").toInt() != 6) return false;
            row = found.first();
            return true;
        }, timeoutMs);
        return row;
    }

    // The finished file of episode `tvId` holds what the simulator serves for it.
    void expectDownloaded(const QString& tvId) {
        SCOPED_TRACE("episode " + tvId.toStdString());
        const QVariantMap row = finishedRow(tvId);
        ASSERT_FALSE(row.isEmpty()) << "no finished row";
        const QString path = row.value("ZFILEPATH").toString();
        EXPECT_TRUE(path.startsWith(support() + "download/")) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_TRUE(file.readAll() == servedEpisode(tvId));
    }

    // The episode buttons of the open series chooser, by number.
    SetButton* episodeButton(quint64 number) {
        return waitForWidget<SetButton>([number](SetButton* b) { return b->setNum() == number; });
    }

    QWidget* offlinePage() const { return mainWindowController ? mainWindowController->offlineView() : nullptr; }
};

TEST_F(DownloadJourney, HomeTileOfASeriesOpensTheChooserAndItsPicksDownload) {
    ASSERT_TRUE(startProgram());
    answerAlertsWith(QStringLiteral("查看列表"));
    whenShown<SetButton>([](SetButton* b) { return b->setNum() == 2; }, [this](SetButton* second) {
        screenshot("home-tile-chooser");
        click(episodeButton(1));
        click(second);
        click(waitForWidget<PopupConfirmButton>());
    });
    ASSERT_TRUE(clickInPage(R"(.tile[data-tvid="20286110101"] button.download)"));
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the series chooser did not open";
    expectDownloaded("20286110101");
    expectDownloaded("20286110102");
    // "查看列表" of the added alert showed the offline page with the album's group.
    ASSERT_TRUE(waitFor([&] { return offlinePage() && offlinePage()->isVisible(); }));
    EXPECT_FALSE(alertsSeen.isEmpty());
    const QString shown = textsIn(offlinePage()).join('\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("山海长歌"))) << shown.toStdString();
    screenshot("home-tile-offline-page");
}

}  // namespace
