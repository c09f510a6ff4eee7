// Downloads started from each entry a user has, finished against the
// simulator: the file in "download/", its row in "Download.sqlite" and on the
// offline page.
#include "tests/journeys/Journey.h"

#include "app/AppDelegate.h"
#include "app/AppDownloads.h"
#include "download/windows/DownloadImportViews.h"
#include "download/windows/EpisodeChooserButtons.h"
#include "download/windows/OfflinePageViews.h"
#include "download/windows/VarietyModels.h"
#include "download/windows/VarietyView.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/TabController.h"
#include "platform/Sqlite.h"
#include "player/PlayerController.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/PlayerChrome.h"
#include "player/overlays/TitleButtons.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayControlBar.h"
#include "search/SearchFieldController.h"
#include "ui/ModalWindow.h"
#include "tests/support/Catalogue.h"

#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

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

    // Once the import's result shows, its text goes to `result` and the user closes it.
    void readTheImportResult(QString& result, const QString& shot) {
        whenShown<DownloadImportView>([](DownloadImportView* v) { return v->variant() == DownloadImportView::Result; },
                                      [this, &result, shot](DownloadImportView* done) {
                                          result = done->resultTextField()->text();
                                          screenshot(shot);
                                          click(done->resultBtn());
                                      });
    }

    // Once the import's folder panel shows, the user takes the folder it opens in.
    void takeTheFolderPanel(const QString& shot = {}) {
        whenShown<QFileDialog>([this, shot](QFileDialog* panel) {
            if (!shot.isEmpty()) screenshot(shot);
            auto* buttons = panel->findChild<QDialogButtonBox*>();
            QAbstractButton* take = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (!take && buttons && !buttons->buttons().isEmpty()) take = buttons->buttons().first();
            ASSERT_NE(take, nullptr);
            click(take);
        });
    }

    QWidget* offlinePage() const { return mainWindowController ? mainWindowController->offlineView() : nullptr; }

    // In the open series chooser: the episodes by number, then the confirm button.
    void pickInSeriesChooser(const QList<quint64>& numbers, const QString& shot = {}) {
        whenShown<SetButton>([n = numbers.last()](SetButton* b) { return b->setNum() == n; }, [this, numbers, shot](SetButton*) {
            if (!shot.isEmpty()) screenshot(shot);
            for (quint64 n : numbers) {
                SetButton* b = episodeButton(n);
                if (b && !b->isSelected()) click(b);
            }
            click(waitForWidget<PopupConfirmButton>());
        });
    }

    // In the variety chooser once it shows: the issues `tvIds`, then the confirm button.
    void pickInVarietyChooser(const QStringList& tvIds, const QString& shot = {}) {
        whenShown<VarietyItemButton>([last = tvIds.last()](VarietyItemButton* b) { return b->varietyItem && b->varietyItem->tvid == last; },
                                     [this, tvIds, shot](VarietyItemButton*) {
                                         if (!shot.isEmpty()) screenshot(shot);
                                         for (const QString& tvId : tvIds) {
                                             click(waitForWidget<VarietyItemButton>([&](VarietyItemButton* b) {
                                                 return b->varietyItem && b->varietyItem->tvid == tvId;
                                             }));
                                         }
                                         click(waitForWidget<PopupConfirmButton>());
                                     });
    }

    // Plays a home page tile as the user does and waits until the player plays it.
    bool playTile(const QString& tvId) {
        if (!clickInPage(".tile[data-tvid=\"" + tvId + "\"] .title")) return false;
        return waitFor([] {
            PlayerWindowController* p = playerController ? playerController->playerWindowController() : nullptr;
            return p && p->playinfo() && p->overlays() && p->overlays()->controlBar();
        }, 30000);
    }

    // The player's control bar download button, clicked after the pointer
    // moved over the video to bring the bar up.
    void clickPlayerDownloadButton() {
        PlayerWindowController* p = playerController->playerWindowController();
        QWidget* window = p->window();
        QTest::mouseMove(window, window->rect().center());
        QWidget* button = p->overlays()->controlBar()->downloadButton();
        ASSERT_TRUE(waitFor([&] { return button->isVisible(); }, 10000)) << "the control bar did not come up";
        screenshot("player-download-button");
        click(button);
    }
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

// The album lists a trailer ("新季预告") third among its five episodes: the
// chooser numbers the episodes alone, so "3" is the third episode.
TEST_F(DownloadJourney, SearchTileOfASeriesOpensTheChooserAndItsPicksDownload) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(searchFor(QStringLiteral("星星"))) << "no search results";
    QStringList titles;
    whenShown<SetButton>([](SetButton* b) { return b->setNum() == 3; }, [&](SetButton* b) {
        titles = textsIn(b->window());
    });
    pickInSeriesChooser({1, 3}, "search-tile-chooser");
    ASSERT_TRUE(clickInPage(R"(.tile[data-tvid="20286120101"] button.download)"));
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the series chooser did not open";
    EXPECT_TRUE(titles.contains(QStringLiteral("星星探险队(5集全)"))) << titles.join('|').toStdString();
    EXPECT_FALSE(titles.contains("6")) << "the trailer got a button";
    expectDownloaded("20286120101");
    expectDownloaded("20286120104");
    EXPECT_TRUE(rows("download/Download.sqlite", "SELECT ZTVID FROM ZDOWNLOADDETAILS WHERE ZTVID = '20286120103'").isEmpty())
        << "the trailer was downloaded";
    // Away from the offline page, each completion adds one to the offline tab's counter.
    EXPECT_TRUE(waitFor([] { return mainWindowController->tabController()->offlineCount() == 2; }))
        << mainWindowController->tabController()->offlineCount();
}

TEST_F(DownloadJourney, PlayerButtonOnAnEpisodeOpensTheChooserOnThatEpisode) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(playTile("20286110102"));
    // Watching in full screen; "查看列表" of the added alert brings the list out of it.
    PlayerWindow* window = playerController->playerWindowController()->window();
    QTest::mouseMove(window, window->rect().center());
    click(playerController->playerWindowController()->overlays()->controlBar()->maximizeButton());
    ASSERT_TRUE(waitFor([&] { return window->isFullScreen(); }));
    answerAlertsWith(QStringLiteral("查看列表"));
    // The playing episode comes chosen; the user adds the third.
    bool secondChosen = false;
    whenShown<SetButton>([](SetButton* b) { return b->setNum() == 3; }, [&](SetButton* third) {
        secondChosen = episodeButton(2)->isSelected();
        click(third);
        click(waitForWidget<PopupConfirmButton>());
    });
    clickPlayerDownloadButton();
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the series chooser did not open";
    EXPECT_TRUE(secondChosen);
    expectDownloaded("20286110102");
    expectDownloaded("20286110103");
    ASSERT_FALSE(alertsSeen.isEmpty());
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(offlinePage() && offlinePage()->isVisible());
}

TEST_F(DownloadJourney, PlayerButtonOnASingleVideoDownloadsItStraightAway) {
    const QString tvId = "20286140101";
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(playTile(tvId));
    PlayerWindowController* player = playerController->playerWindowController();
    // Past its pre-roll the film plays; its album had one video, so the
    // player offers recommendations and its button takes no chooser.
    ASSERT_TRUE(waitFor([&] {
        return player->GetPlayerState() == KrelPlayer::kStateMoviePlaying && !player->guessYoulikeAttribute().isEmpty();
    }, 30000));
    ASSERT_FALSE(player->isLongVideo());
    // Pinned on top by its title bar's button; "查看列表" unpins it.
    QWidget* pin = player->chrome()->titleButtons().setTopButton();
    QTest::mouseMove(player->window(), player->window()->rect().center());
    ASSERT_TRUE(waitFor([&] { return pin->isVisible(); }, 10000));
    click(pin);
    ASSERT_TRUE(player->isAtStatusWindowLevel());
    ASSERT_TRUE(isAlwaysOnTop.load());
    answerAlertsWith(QStringLiteral("查看列表"));
    clickPlayerDownloadButton();
    expectDownloaded(tvId);
    const auto found = rows("download/Download.sqlite",
                            "SELECT ZALBUMID, ZTVNAME, ZCATEGORYID, ZDLSOURCE, ZDURATION FROM ZDOWNLOADDETAILS WHERE ZTVID = '" + tvId + "'");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().value("ZALBUMID").toString(), "202861401");
    EXPECT_EQ(found.first().value("ZTVNAME").toString(), QStringLiteral("雪山来信"));
    EXPECT_EQ(found.first().value("ZCATEGORYID").toString(), "1");
    EXPECT_EQ(found.first().value("ZDLSOURCE").toString(), "5");
    // The length the player measured, in milliseconds, of the 4-second clip.
    EXPECT_NEAR(found.first().value("ZDURATION").toDouble(), 4000, 500);
    // No chooser came between; "查看列表" of the added alert shows the row.
    EXPECT_EQ(findWidget<SetButton>(), nullptr);
    ASSERT_TRUE(waitFor([&] { return offlinePage() && offlinePage()->isVisible(); }));
    EXPECT_FALSE(alertsSeen.isEmpty());
    ASSERT_TRUE(waitFor([&] { return textsIn(offlinePage()).join('\n').contains(QStringLiteral("雪山来信")); }))
        << textsIn(offlinePage()).join('|').toStdString();
    EXPECT_FALSE(player->isAtStatusWindowLevel());
    EXPECT_EQ(player->chrome()->titleButtons().topImageName().toStdString(), "top");
    EXPECT_FALSE(isAlwaysOnTop.load());
    screenshot("player-single-video-offline-page");
}

TEST_F(DownloadJourney, VarietyChooserFromTheHomeTileDownloadsThePickedIssues) {
    ASSERT_TRUE(startProgram());
    answerAlertsWith(QStringLiteral("查看列表"));
    // The newest month comes shown; the user picks its two newest issues.
    const QStringList picked{"20600120126", "20600120125"};
    QStringList chooserTexts;
    whenShown<VarietyItemButton>([](VarietyItemButton* b) { return b->varietyItem && b->varietyItem->tvid == "20600120125"; },
                                 [&](VarietyItemButton* issue) { chooserTexts = textsIn(issue->window()); });
    pickInVarietyChooser(picked, "variety-chooser");
    // The tile sends the programme's name as "name" (with its ids, channel and source code).
    ASSERT_TRUE(clickInPage(R"(.tile[data-tvid="20600120126"] button.download)"));
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the variety chooser did not open";
    EXPECT_TRUE(chooserTexts.contains(QStringLiteral("周末欢乐汇(更新至2024-03-30期,共26期)"))) << chooserTexts.join('|').toStdString();
    for (const QString& tvId : picked) expectDownloaded(tvId);
    const auto found = rows("download/Download.sqlite",
                            "SELECT ZALBUMID, ZALBUMNAME, ZTVNAME, ZVIDEOORDER FROM ZDOWNLOADDETAILS WHERE ZTVID = '20600120126'");
    ASSERT_EQ(found.size(), 1);
    // Grouped under the show's source and name; named by date and subtitle, ordered by date.
    EXPECT_EQ(found.first().value("ZALBUMID").toString(), "6000123");
    EXPECT_EQ(found.first().value("ZALBUMNAME").toString(), QStringLiteral("周末欢乐汇"));
    EXPECT_EQ(found.first().value("ZTVNAME").toString(), QStringLiteral("2024-03-30 春日歌会"));
    EXPECT_EQ(found.first().value("ZVIDEOORDER").toString(), "20240330");
    // "查看列表" shows the offline page, where the show's group has its name.
    ASSERT_TRUE(waitFor([&] { return offlinePage() && offlinePage()->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return textsIn(offlinePage()).contains(QStringLiteral("周末欢乐汇")); }))
        << textsIn(offlinePage()).join('|').toStdString();
    screenshot("variety-offline-page");
}

// The close button (×) in each chooser's title bar, clicked where the user
// sees it: the chooser closes and queues nothing, and opens again afterwards.
TEST_F(DownloadJourney, EachChoosersCloseButtonClosesIt) {
    ASSERT_TRUE(startProgram());
    struct Closing {
        QString road;
        bool closed = false;
        QString hit;  // what took the click
    };
    QList<Closing> closings;
    // Clicks the × of the chooser `inside` belongs to; a chooser it does not
    // close is closed from here, so the journey goes on to tell of it.
    const auto closeWithItsButton = [&](QWidget* inside, const QString& road) {
        auto* window = qobject_cast<ModalWindow*>(inside->window());
        ASSERT_NE(window, nullptr) << road.toStdString();
        screenshot("chooser-close-" + road);
        QWidget* hit = clickWhereShown(window->modalTitleBar()->buttonClose());
        closings.append({road, waitFor([&] { return !window->isVisible(); }, 3000),
                         hit ? QString::fromLatin1(hit->metaObject()->className()) : QString()});
        if (window->isVisible()) window->closeWindow(ModalWindow::kStopResponse);
    };
    const auto series = [&](const QString& road) {
        whenShown<SetButton>([](SetButton* b) { return b->setNum() == 1; }, [=](SetButton* b) { closeWithItsButton(b, road); });
        return clickInPage(R"(.tile[data-tvid="20286110101"] button.download)");
    };
    const auto dated = [&](const QString& road, const QString& button) {
        whenShown<VarietyItemButton>([](VarietyItemButton* b) { return b->varietyItem && b->varietyItem->tvid == "20600120126"; },
                                     [=](VarietyItemButton* b) { closeWithItsButton(b, road); });
        return clickInPage(button);
    };
    ASSERT_TRUE(series("series"));
    ASSERT_TRUE(waitFor([&] { return stepsDone() && closings.size() == 1; }, 20000)) << "the series chooser did not open";
    ASSERT_TRUE(dated("dated", R"(.tile[data-tvid="20600120126"] button.download)"));
    ASSERT_TRUE(waitFor([&] { return stepsDone() && closings.size() == 2; }, 20000)) << "the dated chooser did not open";
    ASSERT_TRUE(searchFor(QStringLiteral("周末欢乐汇"))) << "no search results";
    ASSERT_TRUE(dated("play", R"(.album[data-albumid="206001201"] button.playlist)"));
    ASSERT_TRUE(waitFor([&] { return stepsDone() && closings.size() == 3; }, 20000)) << "the play chooser did not open";
    // Closed, a chooser opens again for the next request.
    ASSERT_TRUE(dated("play again", R"(.album[data-albumid="206001201"] button.playlist)"));
    ASSERT_TRUE(waitFor([&] { return stepsDone() && closings.size() == 4; }, 20000)) << "the play chooser did not open again";
    for (const Closing& c : std::as_const(closings))
        EXPECT_TRUE(c.closed) << c.road.toStdString() << " chooser stayed open; the click went to a " << c.hit.toStdString();
    EXPECT_TRUE(rows("download/Download.sqlite", "SELECT ZTVID FROM ZDOWNLOADDETAILS").isEmpty());
    PlayerWindowController* player = playerController ? playerController->playerWindowController() : nullptr;
    EXPECT_TRUE(!player || !player->playinfo()) << "the play chooser played something";
}

// The album bar of the search results: "离线", "选集" and a dated show's play list.
TEST_F(DownloadJourney, AlbumOfflineButtonOfTheResultsOpensTheSeriesChooser) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(searchFor(QStringLiteral("星星"))) << "no search results";
    screenshot("results-album-bar");
    pickInSeriesChooser({2});
    ASSERT_TRUE(clickInPage(R"(.album[data-albumid="202861201"] button.offline)"));
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the series chooser did not open";
    expectDownloaded("20286120102");
}

TEST_F(DownloadJourney, AlbumEpisodeChoiceOfADatedShowOpensTheVarietyChooser) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(searchFor(QStringLiteral("周末欢乐汇"))) << "no search results";
    pickInVarietyChooser({"20600120126"});
    ASSERT_TRUE(clickInPage(R"(.album[data-albumid="206001201"] button.episodes)"));
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the variety chooser did not open";
    expectDownloaded("20600120126");
}

TEST_F(DownloadJourney, PlayListOfADatedShowOpensTheVarietyChooserAndPlaysTheIssueClicked) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(searchFor(QStringLiteral("周末欢乐汇"))) << "no search results";
    // The play list's chooser plays the issue clicked; it offers no confirm button.
    const QString picked = "20600120125";
    QString title;
    bool confirmShown = true;
    whenShown<VarietyItemButton>([&](VarietyItemButton* b) { return b->varietyItem && b->varietyItem->tvid == picked; },
                                 [&](VarietyItemButton* issue) {
                                     screenshot("play-list-chooser");
                                     title = issue->window()->windowTitle();
                                     confirmShown = findWidget<PopupConfirmButton>() != nullptr;
                                     click(issue);
                                 });
    ASSERT_TRUE(clickInPage(R"(.album[data-albumid="206001201"] button.playlist)"));
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the play list chooser did not open";
    EXPECT_EQ(title, QStringLiteral("播放选集"));
    EXPECT_FALSE(confirmShown);
    ASSERT_TRUE(waitFor([] {
        PlayerWindowController* p = playerController ? playerController->playerWindowController() : nullptr;
        return p && p->playinfo();
    }, 30000)) << "the picked issue did not play";
    // Read at once: at the end of its 4-second clip the player goes on to the next issue.
    EXPECT_EQ(playerController->playerWindowController()->playinfo()->tvId(), picked);
}

TEST_F(DownloadJourney, ThePreviousClientsListIsTakenOverAtStartUp) {
    // "down.db" of the previous client: one finished episode with its file,
    // one that had not finished.
    const QString folder = support() + "download/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray first = servedEpisode("20286110101");
    {
        QFile done(folder + "202861101-20286110101-4.rvf");
        ASSERT_TRUE(done.open(QIODevice::WriteOnly));
        done.write(first);
    }
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(folder + "down.db"));
        ASSERT_TRUE(db.execute("CREATE TABLE downloads (albumid TEXT, tvid TEXT, vid TEXT, definite INTEGER, tvname TEXT, "
                            "status INTEGER, filelen INTEGER, downlen INTEGER, playlen INTEGER, addtime INTEGER)"));
        const auto vid = [&](const QString& tvId) {
            return Catalogue::episode(sim.catalogue(), tvId).value("vid").toString();
        };
        ASSERT_TRUE(db.execute(QString("INSERT INTO downloads VALUES ('202861101', '20286110101', '%1', 4, '山海长歌 第1集', 1, %2, %2, 4, 0)")
                                .arg(vid("20286110101")).arg(first.size())));
        ASSERT_TRUE(db.execute(QString("INSERT INTO downloads VALUES ('202861101', '20286110102', '%1', 4, '山海长歌 第2集', 0, 0, 0, 4, 0)")
                                .arg(vid("20286110102"))));
    }
    ASSERT_TRUE(startProgram());
    expectDownloaded("20286110101");
    expectDownloaded("20286110102");
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(folder + "down.db"); }));
}

// An import of which one video cannot come in tells the user how many did,
// which did not and why.
TEST_F(DownloadJourney, AnImportThatLeavesOneBehindSaysWhatCameIn) {
    const QString older = home.dataHome() + "/com.ravlo.morvane/download/";
    ASSERT_TRUE(QDir().mkpath(older));
    // Its file lies outside the older product's folder: it is not moved.
    const QString elsewhere = home.dataHome() + "/elsewhere.rvf";
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(older + "Download.sqlite"));
        ASSERT_TRUE(db.execute("CREATE TABLE ZDOWNLOADDETAILS (Z_PK INTEGER PRIMARY KEY, ZALBUMID VARCHAR, ZALBUMNAME VARCHAR, "
                               "ZTVID VARCHAR, ZVID VARCHAR, ZTVNAME VARCHAR, ZFILEPATH VARCHAR, ZCURRENTSTATUS INTEGER, "
                               "ZFILELEN INTEGER, ZDOWNLOADLEN INTEGER, ZCATEGORYID VARCHAR, ZDEFINITE VARCHAR, ZRESERVIED VARCHAR)"));
        for (int k = 1; k <= 5; ++k) {
            const QString tvId = QString("2028611010%1").arg(k);
            const QByteArray bytes = servedEpisode(tvId);
            const QString path = k == 3 ? elsewhere : older + tvId + ".rvf";
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            ASSERT_TRUE(db.execute("INSERT INTO ZDOWNLOADDETAILS (ZALBUMID, ZALBUMNAME, ZTVID, ZVID, ZTVNAME, ZFILEPATH, ZCURRENTSTATUS, "
                                   "ZFILELEN, ZDOWNLOADLEN, ZCATEGORYID, ZDEFINITE, ZRESERVIED) VALUES (?, ?, ?, ?, ?, ?, 6, ?, ?, '2', '4', "
                                   "'{\"videoType\": 1, \"totalCount\": 5}')",
                                   {"202861101", QStringLiteral("山海长歌"), tvId,
                                    Catalogue::episode(sim.catalogue(), tvId).value("vid").toString(),
                                    QStringLiteral("山海长歌 第%1集").arg(k), path, bytes.size(), bytes.size()}));
        }
    }
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(waitFor([&] { return delegate()->downloads() && delegate()->downloads()->waitStarted(5); }, 20000));
    QPushButton* tab = waitForWidget<QPushButton>([](QPushButton* b) { return b->text().startsWith(QStringLiteral("离线")); });
    ASSERT_NE(tab, nullptr) << "no offline tab";
    click(tab);
    ColorTextButton* offer = waitForWidget<ColorTextButton>([](ColorTextButton* b) {
        return b->title() == QStringLiteral("导入旧版离线视频");
    });
    ASSERT_NE(offer, nullptr);
    QString result;
    whenShown<DownloadImportView>([](DownloadImportView* v) { return v->variant() == DownloadImportView::Welcome; },
                                  [this](DownloadImportView* welcome) { click(welcome->ravloBtn()); });
    takeTheFolderPanel();
    whenShown<DownloadImportView>([](DownloadImportView* v) { return v->variant() == DownloadImportView::Progress; },
                                  [this](DownloadImportView*) { screenshot("import-progress"); });
    readTheImportResult(result, "import-partly");
    click(offer);
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 40000)) << "the import did not run to its result";
    EXPECT_EQ(result, QStringLiteral("已导入4个离线视频，1个未能导入：“山海长歌 第3集”文件不在旧版的离线文件夹中"));
    EXPECT_EQ(rows("download/Download.sqlite", "SELECT ZTVID FROM ZDOWNLOADDETAILS").size(), 4);
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_TRUE(QFileInfo::exists(older)) << "the older folder goes only after a complete import";
}

TEST_F(DownloadJourney, AnOlderProductsDownloadsAreImportedFromTheOfflinePage) {
    // The older desktop player's download folder beside this program's, with
    // one finished episode in its store.
    const QString older = home.dataHome() + "/com.ravlo.morvane/download/";
    ASSERT_TRUE(QDir().mkpath(older));
    const QString tvId = "20286120102";
    const QByteArray bytes = servedEpisode(tvId);
    {
        QFile file(older + "old-episode.rvf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        SqliteDatabase db;
        ASSERT_TRUE(db.open(older + "Download.sqlite"));
        ASSERT_TRUE(db.execute("CREATE TABLE ZDOWNLOADDETAILS (Z_PK INTEGER PRIMARY KEY, ZALBUMID VARCHAR, ZALBUMNAME VARCHAR, "
                               "ZTVID VARCHAR, ZVID VARCHAR, ZTVNAME VARCHAR, ZFILEPATH VARCHAR, ZCURRENTSTATUS INTEGER, "
                               "ZFILELEN INTEGER, ZDOWNLOADLEN INTEGER, ZCATEGORYID VARCHAR, ZDEFINITE VARCHAR, ZRESERVIED VARCHAR)"));
        ASSERT_TRUE(db.execute("INSERT INTO ZDOWNLOADDETAILS (ZALBUMID, ZALBUMNAME, ZTVID, ZVID, ZTVNAME, ZFILEPATH, ZCURRENTSTATUS, "
                               "ZFILELEN, ZDOWNLOADLEN, ZCATEGORYID, ZDEFINITE, ZRESERVIED) VALUES (?, ?, ?, ?, ?, ?, 6, ?, ?, '4', '4', "
                               "'{\"videoType\": 1, \"totalCount\": 5}')",
                               {"202861201", QStringLiteral("星星探险队"), tvId,
                                Catalogue::episode(sim.catalogue(), tvId).value("vid").toString(),
                                QStringLiteral("星星探险队 第2集"), older + "old-episode.rvf", bytes.size(), bytes.size()}));
    }
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(waitFor([&] { return delegate()->downloads() && delegate()->downloads()->waitStarted(5); }, 20000));
    // The offline tab; the page offers the import.
    QPushButton* tab = waitForWidget<QPushButton>([](QPushButton* b) { return b->text().startsWith(QStringLiteral("离线")); });
    ASSERT_NE(tab, nullptr) << "no offline tab";
    click(tab);
    ColorTextButton* offer = waitForWidget<ColorTextButton>([](ColorTextButton* b) {
        return b->title() == QStringLiteral("导入旧版离线视频");
    });
    screenshot("import-offline-page");
    ASSERT_NE(offer, nullptr) << "the offline page does not offer the import: " << textsIn(offlinePage()).join('|').toStdString();
    QString result;
    whenShown<DownloadImportView>([](DownloadImportView* v) { return v->variant() == DownloadImportView::Welcome; },
                                  [this](DownloadImportView* welcome) {
                                      screenshot("import-welcome");
                                      click(welcome->ravloBtn());
                                  });
    // The folder panel opens in the older product's folder: the user takes it.
    takeTheFolderPanel("import-folder-panel");
    readTheImportResult(result, "import-result");
    click(offer);
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 30000)) << "the import did not run to its result";
    EXPECT_EQ(result, QStringLiteral("导入成功，请在离线列表中查看"));
    const auto found = rows("download/Download.sqlite",
                            "SELECT ZFILEPATH, ZCURRENTSTATUS FROM ZDOWNLOADDETAILS WHERE ZTVID = '" + tvId + "'");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().value("ZCURRENTSTATUS").toInt(), 6);
    QFile moved(found.first().value("ZFILEPATH").toString());
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly)) << moved.fileName().toStdString();
    EXPECT_TRUE(moved.readAll() == bytes);
    EXPECT_FALSE(QFileInfo::exists(older)) << "the older folder stays after a complete import";
    EXPECT_TRUE(textsIn(offlinePage()).join('\n').contains(QStringLiteral("星星探险队")));
}

}  // namespace
