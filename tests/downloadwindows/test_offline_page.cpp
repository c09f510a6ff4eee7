// The offline-download page: the grouped list, live updates, row commands,
// filters, sorting, selection, batch commands and the speed-up trial.

#include "download/windows/DownloadThemeManager.h"
#include "download/windows/OfflineDownloadController.h"
#include "foundation/AppGlobals.h"
#include "foundation/ThemeManager.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "tests/downloadwindows/OfflineTestSource.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/UiTestSupport.h"

#include <QScrollBar>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Decimal megabytes, matching the size texts the page shows: 999'900'000 bytes read as 999.9MB and
// 1000 * MB as 1.0GB.
constexpr qint64 MB = 1000 * 1000;

// Holds a controller together with everything it is built on, and records what it asks of the
// outside. The page member comes last so that it is destroyed first, before the source, the themes
// and the fields its hooks write to.
struct Page {
    OfflineTestSource source;
    ThemeManager theme;
    DownloadThemeManager downloadTheme{theme};
    QStringList asked;  // confirmation questions
    bool answer = true;
    QList<QVariantMap> played;
    QList<std::pair<QString, int>> purchases;
    QList<QVariantMap> more;
    // Empty until a trial has been taken; the controller reads and writes it through the hooks set
    // in open().
    std::optional<QDateTime> lastTrial;
    // A fixed clock that tests move by hand, so time rules can be checked to the second without
    // waiting.
    QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(10, 0), QTimeZone::utc());
    std::unique_ptr<OfflineDownloadController> page;

    // Call this after filling source, since the rows are expected to be there as soon as it
    // returns. The hooks capture this, so the Page must stay at the same address while the
    // controller lives.
    void open() {
        OfflineDownloadController::Hooks hooks;
        hooks.confirmDeleteFinished = [this](const QString& name) {
            asked << name;
            return answer;
        };
        hooks.downloadMore = [this](const QVariantMap& d) { more << d; };
        hooks.lastSpeedTrial = [this] { return lastTrial; };
        hooks.setLastSpeedTrial = [this](const QDateTime& d) { lastTrial = d; };
        hooks.now = [this] { return now; };
        page = std::make_unique<OfflineDownloadController>(
            source, downloadTheme,
            DownloadWindowServices{{}, {}, [this](const QVariantMap& d) { played << d; },
                                   [this](const QString& t, int s) {
                                       purchases.append({t, s});
                                       return qint64(0);
                                   },
                                   {}},
            hooks);
        // Rows get views only near the visible area, so the height chosen here decides which rows
        // a test can reach without scrolling.
        page->root()->resize(1000, 600);
        page->refreshCategoryFilterItemsArray();
        page->setDataWithNeedsDisplay();
    }
    // Gives null for a row far out of view; callers that dereference the result must keep to rows
    // near the visible part.
    DownloadTableCellView* row(int i) { return page->myTableView()->viewAtRow(i); }
    // Skips group rows, which stand for an album and not a record. The match is on tvid alone, so
    // the first one wins, and -1 means that the record is not listed.
    int rowOf(const QString& tvid) {
        for (int i = 0; i < page->downloadList().size(); ++i)
            if (!page->downloadList()[i].isGroup && page->downloadList()[i].record.tvid == tvid) return i;
        return -1;
    }
    // Reads the texts from the row views, group rows included, so it suits only lists short enough
    // for every row to have a view.
    QStringList names() {
        QStringList n;
        for (int i = 0; i < page->myTableView()->numberOfRows(); ++i) n << row(i)->fileNameView->textContent();
        return n;
    }
    // Mimics a click on a row's box. The state is set first because selectIt receives just the box
    // and has to find the new state there.
    void check(int i, bool on) {
        row(i)->selectButton->setChecked(on);
        page->selectIt(row(i)->selectButton);
    }
};

TEST(OfflinePage, GroupsAlbumsAndShowsRecordTexts) {
    Page p;
    // The second value picks the counting word, 1 for 集 and 2 for 期. The third is the total, and 0
    // leaves the total part out: 已离线3集 against 已离线5期/共20期.
    p.source.albums["a1"] = {QStringLiteral("长剧"), 1, 0};
    p.source.albums["a2"] = {QStringLiteral("周播"), 2, 20};
    for (int k = 1; k <= 3; ++k) p.source.add("a1", QString::number(k), QStringLiteral("长剧%1").arg(k), 5, 200 * MB, 50 * MB, 2, k);
    for (int k = 4; k <= 8; ++k) p.source.add("a2", QString::number(k), QStringLiteral("周播%1").arg(k), 6, 1000 * MB, 1000 * MB, 6, k);
    p.source.add("solo", "9", QStringLiteral("电影"), 2, 999'900'000, 0, 1, 20);
    p.open();
    // Two album headers plus 3 + 5 episodes plus one single film make 11 rows: headers at 0 and 4,
    // episodes at 1 to 3 and 5 to 9, the film at 10.
    ASSERT_EQ(p.page->myTableView()->numberOfRows(), 11);
    // The three episodes are still at status 5, so the header counts listed episodes and not
    // finished ones.
    EXPECT_EQ(p.row(0)->countView->textContent(), QStringLiteral("已离线3集"));
    EXPECT_EQ(p.row(4)->countView->textContent(), QStringLiteral("已离线5期/共20期"));
    // Episodes under an album header are set off with a dash; the film, which belongs to no listed
    // album, shows its bare name.
    EXPECT_EQ(p.row(1)->fileNameView->textContent(), QStringLiteral(" -长剧1"));
    EXPECT_EQ(p.row(10)->fileNameView->textContent(), QStringLiteral("电影"));
    EXPECT_EQ(p.row(10)->fileSizeView->textContent(), QStringLiteral("999.9MB  "));
    EXPECT_EQ(p.row(5)->fileSizeView->textContent(), QStringLiteral("1.0GB  "));
    EXPECT_TRUE(p.row(0)->downloadProgress->isHidden());
    EXPECT_FALSE(p.row(0)->downloadMoreButton->isHidden());
    EXPECT_EQ(p.row(5)->downloadProgress->textContext(), QStringLiteral("已完成"));
    EXPECT_EQ(p.row(5)->pauseButton->downloadState(), 3);
    EXPECT_EQ(p.row(1)->pauseButton->downloadState(), 1);
    EXPECT_EQ(p.row(10)->pauseButton->downloadState(), 2);
    // 50 MB of 200 MB gives 25%.
    EXPECT_EQ(p.row(1)->downloadProgress->textContext(), QStringLiteral("25%"));
    EXPECT_EQ(p.page->speedView()->avraButton->title(), QStringLiteral("暂无任务"));
    EXPECT_TRUE(p.page->introduceView()->isHidden());
}

TEST(OfflinePage, EmptyListIntroducesTheFeature) {
    for (const bool first : {true, false}) {
        // The flag is global to the process, so it must be set before the page opens. A first run
        // hides the header and the speed bar; a later run with an empty list keeps both.
        isNewVersionRun.store(first);
        Page p;
        p.open();
        EXPECT_FALSE(p.page->introduceView()->isHidden());
        EXPECT_EQ(p.page->introduceView()->welcomeIndexText(),
                  first ? QStringLiteral("欢迎使用\"离线\"功能") : QStringLiteral("暂无离线任务"));
        EXPECT_EQ(p.page->headerView()->isHidden(), first);
        EXPECT_EQ(p.page->speedView()->isHidden(), first);
    }
    // The loop above ended with the flag false, so it is raised again to show that listing one
    // record is what clears it.
    isNewVersionRun.store(true);
    Page p;
    p.source.add("x", "1", "a", 5, MB, 0);
    p.open();
    EXPECT_FALSE(isNewVersionRun.load()) << "cleared once a record was listed";
}

TEST(OfflinePage, DeletingAFinishedDownloadAsksFirst) {
    struct Case {
        int status;
        bool answer;
        bool asks;
        bool deleted;
    };
    // Only status 6 asks. The cases with status 5 and 4 have the answer set to false and the
    // record still goes, which shows that the answer was never consulted.
    const Case cases[] = {{6, false, true, false}, {6, true, true, true}, {5, false, false, true}, {4, false, false, true}};
    for (const Case& c : cases) {
        Page p;
        p.source.add("x", "1", QStringLiteral("看完的"), c.status, 10 * MB, c.status == 6 ? 10 * MB : MB);
        p.answer = c.answer;
        p.open();
        uitest::send(p.row(0)->deleteButton, uitest::Mouse::Enter);
        uitest::send(p.row(0)->deleteButton, uitest::Mouse::Down);
        uitest::send(p.row(0)->deleteButton, uitest::Mouse::UpInside);
        // The question carries the record's name, and a refusal leaves both the source and the row
        // as they were.
        EXPECT_EQ(p.asked, c.asks ? QStringList{QStringLiteral("看完的")} : QStringList()) << c.status;
        EXPECT_EQ(p.source.calls.contains("delete 1"), c.deleted) << c.status;
        EXPECT_EQ(p.page->myTableView()->numberOfRows(), c.deleted ? 0 : 1) << c.status;
    }
}

TEST(OfflinePage, RowButtonsIgnoreAPressDraggedAway) {
    Page p;
    p.source.add("x", "1", "a", 5, 10 * MB, MB);
    p.open();
    for (ControlButton* b : {p.row(0)->deleteButton, p.row(0)->pauseButton}) {
        uitest::send(b, uitest::Mouse::Down);
        uitest::send(b, uitest::Mouse::UpOutside);
    }
    EXPECT_TRUE(p.source.calls.isEmpty());
    // The earlier press that was dragged away must leave nothing behind: a full press now gives
    // exactly one pause call.
    uitest::send(p.row(0)->pauseButton, uitest::Mouse::Down);
    uitest::send(p.row(0)->pauseButton, uitest::Mouse::UpInside);
    EXPECT_EQ(p.source.calls, QStringList{"pause 1"});
}

TEST(OfflinePage, ProgressOfSmallFilesShowsAndStopsAt99) {
    Page p;
    // Both sizes are below one megabyte, so working in whole megabytes would lose the progress;
    // 150'000 of 600'000 must read 25%.
    p.source.add("x", "1", "small", 5, 600'000, 150'000);
    p.open();
    EXPECT_EQ(p.row(0)->downloadProgress->textContext(), QStringLiteral("25%"));
    p.page->recordProgressed("x", "1", 300'000, 600'000);
    EXPECT_EQ(p.row(0)->downloadProgress->value(), 50);
    EXPECT_FALSE(p.row(0)->speedButton->isHidden()) << "a known size shows the speed-up offer";
    // All the bytes are in, yet the bar is held at 99. Completion is shown by the status change to
    // 6 that follows, not by the byte count.
    p.page->recordProgressed("x", "1", 600'000, 600'000);
    EXPECT_EQ(p.row(0)->downloadProgress->value(), 99);
    p.page->recordStatusChanged("x", "1", 6);
    EXPECT_EQ(p.row(0)->downloadProgress->textContext(), QStringLiteral("已完成"));
    EXPECT_TRUE(p.row(0)->speedButton->isHidden());
    p.page->recordProgressed("nobody", "1", 1, 2);  // not listed: dropped
}

TEST(OfflinePage, SpeedLabelRefreshesFromProgressEveryTwoSeconds) {
    Page p;
    p.source.add("x", "1", "a", 5, 10 * MB, MB);
    p.open();
    p.source.speed = 1024;
    // No time has passed since the page opened, so this progress updates the row but not the speed
    // label.
    p.page->recordProgressed("x", "1", 2 * MB, 10 * MB);
    EXPECT_EQ(p.page->speedView()->avraButton->title(), QStringLiteral("暂无任务"));
    // Exactly two seconds is already enough for a refresh. A source speed of 1024 reads as
    // 1.00MB/s, so the source counts in units of 1024 to the megabyte.
    p.now = p.now.addSecs(2);
    p.page->recordProgressed("x", "1", 3 * MB, 10 * MB);
    EXPECT_EQ(p.page->speedView()->avraButton->title(), QStringLiteral("1.00MB/s  "));
}

TEST(OfflinePage, GroupBoxSelectsItsMembersAndBatchButtonsFollow) {
    Page p;
    p.source.albums["a"] = {QStringLiteral("剧"), 1, 10};
    for (int k = 1; k <= 4; ++k) p.source.add("a", QString::number(k), QStringLiteral("集%1").arg(k), 5, 10 * MB, MB, 2, k);
    p.source.add("solo", "9", "solo", 5, 10 * MB, MB, 2, 9);
    p.open();
    // Row 0 is the album header, rows 1 to 4 its episodes and row 5 the single record. The header
    // itself is not counted, so checking it selects 4 records, not 5.
    p.check(0, true);
    EXPECT_EQ(p.page->selection().size(), 4);
    EXPECT_FALSE(p.page->headerView()->batchBeginButton->isHidden());
    EXPECT_EQ(p.page->headerView()->operationName->textContent(), QStringLiteral("批量操作"));
    // Dropping one episode also clears the header's box, and putting it back sets the box again,
    // so the header follows its members in both directions.
    p.check(2, false);
    EXPECT_EQ(p.page->selection().size(), 3);
    EXPECT_FALSE(p.row(0)->selectButton->checked());
    p.check(2, true);
    EXPECT_TRUE(p.row(0)->selectButton->checked());
    EXPECT_FALSE(p.page->headerView()->selectAllFilmCheckBox->checked());
    // The box for the whole list needs the record outside the album too; a complete album alone
    // did not set it.
    p.check(5, true);
    EXPECT_TRUE(p.page->headerView()->selectAllFilmCheckBox->checked());

    uitest::send(p.page->headerView()->batchPauseButton, uitest::Mouse::Down);
    uitest::send(p.page->headerView()->batchPauseButton, uitest::Mouse::UpOutside);
    EXPECT_TRUE(p.source.calls.isEmpty()) << "released away from the button";
    uitest::send(p.page->headerView()->batchPauseButton, uitest::Mouse::Down);
    uitest::send(p.page->headerView()->batchPauseButton, uitest::Mouse::UpInside);
    ASSERT_EQ(p.source.calls.size(), 1);
    // A batch reaches the source as one call. Just its start and end are compared, so the order of
    // the ids inside it is left open.
    EXPECT_TRUE(p.source.calls[0].startsWith("pause ") && p.source.calls[0].endsWith(" all")) << p.source.calls[0].toStdString();
}

TEST(OfflinePage, OneRecordSelectAllShowsBatchButtonsButOneCheckDoesNot) {
    Page p;
    p.source.add("x", "1", "a", 5, 10 * MB, MB);
    p.source.add("y", "2", "b", 5, 10 * MB, MB);
    p.open();
    // One checked record out of two is not enough for the batch buttons. Below, select all on a
    // list of one record does show them, so the number selected is not the sole condition.
    p.check(0, true);
    EXPECT_TRUE(p.page->headerView()->batchBeginButton->isHidden());
    Page one;
    one.source.add("x", "1", "a", 5, 10 * MB, MB);
    one.open();
    // Same order as in Page::check: the box gets its state first, then the handler runs as it
    // would after a click.
    one.page->headerView()->selectAllFilmCheckBox->setChecked(true);
    one.page->selectAll();
    EXPECT_FALSE(one.page->headerView()->batchBeginButton->isHidden());
    EXPECT_TRUE(one.row(0)->selectButton->checked());
}

TEST(OfflinePage, BatchDeleteOfFinishedDownloadsAsksAndFallsBackToAll) {
    Page p;
    p.source.add("x", "1", "tv", 6, 10 * MB, 10 * MB, 2, 1);
    p.source.add("y", "2", "other", 6, 10 * MB, 10 * MB, 40, 2);
    p.open();
    // Item 0 stands for no filter, followed by one item per category present. Category 2 is listed
    // as 电视剧, and 40 falls under 其他.
    EXPECT_EQ(p.page->categoryFilterItems().size(), 3);
    EXPECT_EQ(p.page->categoryFilterItems()[1].textContent, QStringLiteral("电视剧"));
    EXPECT_EQ(p.page->categoryFilterItems()[2].textContent, QStringLiteral("其他"));
    p.page->handleFilterItemClicked(p.page->categoryFilterItems()[2]);
    EXPECT_EQ(p.names(), QStringList{"other"});
    p.page->handleFilterItemClicked(p.page->categoryFilterItems()[1]);
    p.check(0, true);
    // A refusal must stop the whole batch before the source is called; the same selection is still
    // there for the second try.
    p.answer = false;
    p.page->arrayDelete();
    EXPECT_EQ(p.asked, QStringList{"tv"});
    EXPECT_TRUE(p.source.calls.isEmpty());
    p.answer = true;
    p.page->arrayDelete();
    EXPECT_EQ(p.source.calls, QStringList{"delete 1 all"});
    // The deleted record was the last of its category, so the filter returns to id 0 and the
    // remaining record of the other category becomes visible.
    EXPECT_EQ(p.page->speedView()->categoryFilterButton->filterItem().selecteId, 0);
    EXPECT_EQ(p.names(), QStringList{"other"});
    EXPECT_TRUE(p.page->selection().isEmpty());
}

TEST(OfflinePage, FilterChoiceEmptiesTheSelection) {
    Page p;
    // Separate album ids with no album entry keep the records ungrouped, so row counts equal
    // record counts. Records 1 and 2 are at status 5, record 3 at status 6.
    for (int k = 1; k <= 3; ++k) p.source.add("x" + QString::number(k), QString::number(k), "r", k == 3 ? 6 : 5, MB, 0);
    p.open();
    p.page->headerView()->selectAllFilmCheckBox->setChecked(true);
    p.page->selectAll();
    EXPECT_EQ(p.page->selection().size(), 3);
    // Two of the three selected records still pass this filter, yet the selection is emptied
    // completely and the batch buttons go with it.
    p.page->handleFilterItemClicked(p.page->statusFilterItems()[2]);
    EXPECT_FALSE(p.page->headerView()->selectAllFilmCheckBox->checked());
    EXPECT_TRUE(p.page->selection().isEmpty());
    EXPECT_TRUE(p.page->headerView()->batchBeginButton->isHidden());
    EXPECT_EQ(p.page->myTableView()->numberOfRows(), 2);
}

TEST(OfflinePage, NameSortFlipsWithEachClick) {
    Page p;
    // The names are out of alphabetical order on purpose, so sorting by name gives a different
    // list from the default order by date.
    p.source.add("a", "1", "b", 5, MB, 0, 2, 1);
    p.source.add("b", "2", "a", 5, MB, 0, 2, 2);
    p.source.add("c", "3", "c", 5, MB, 0, 2, 3);
    p.open();
    EXPECT_EQ(p.names(), (QStringList{"b", "a", "c"})) << "newest first";
    const QStringList texts = {"视频    首字母A-Z", "视频    首字母Z-A", "视频    首字母A-Z"};
    const QList<QStringList> orders = {{"a", "b", "c"}, {"c", "b", "a"}, {"a", "b", "c"}};
    // The caption names the order now in force. The first click sorts A-Z, the second reverses it
    // and the third is back at A-Z.
    for (int i = 0; i < 3; ++i) {
        p.page->sortByNameButtonClicked();
        EXPECT_EQ(p.page->headerView()->sortByNameButton->textContent(), texts[i]);
        EXPECT_EQ(p.names(), orders[i]);
    }
    // Switching to the date removes the letter order from the name button's caption, and the list
    // comes out as the reverse of the order it opened with.
    p.page->sortByDataButtonClicked();
    EXPECT_EQ(p.page->headerView()->sortByNameButton->textContent(), QStringLiteral("视频  "));
    EXPECT_EQ(p.names(), (QStringList{"c", "a", "b"})) << "oldest first after switching";
}

TEST(OfflinePage, SpeedUpTrialOncePerWeek) {
    struct Case {
        std::optional<qint64> secondsAgo;
        bool trial;
    };
    // The week must be exceeded: 604800 seconds after the last trial is still refused, and 604801
    // is granted. With no earlier trial it is granted at once.
    const Case cases[] = {{std::nullopt, true}, {7 * 24 * 3600, false}, {7 * 24 * 3600 + 1, true}};
    for (const Case& c : cases) {
        Page p;
        p.source.add("x", "1", "a", 5, 10 * MB, MB);
        if (c.secondsAgo) p.lastTrial = p.now.addSecs(-*c.secondsAgo);
        p.open();
        p.page->speedDownload(p.row(0)->speedButton);
        // A granted trial calls the source, disables the button and stores the current time, from
        // which the next week is counted. A refused one leads to the purchase hook instead and
        // leaves the source alone.
        if (c.trial) {
            EXPECT_EQ(p.source.calls, QStringList{"speed 1"});
            EXPECT_FALSE(p.row(0)->speedButton->isEnabled());
            EXPECT_EQ(p.row(0)->speedButton->textContent(), QStringLiteral("加速中"));
            EXPECT_EQ(p.lastTrial, p.now);
            EXPECT_TRUE(p.purchases.isEmpty());
        } else {
            EXPECT_TRUE(p.source.calls.isEmpty());
            EXPECT_EQ(p.purchases, (QList<std::pair<QString, int>>{{"speed", 4}}));
        }
    }
}

TEST(OfflinePage, DoubleClickPlaysOnlyFinishedRecords) {
    Page p;
    p.source.albums["a"] = {QStringLiteral("剧"), 1, 0};
    p.source.add("a", "1", "done", 6, MB, MB, 2, 1);
    p.source.add("a", "2", "busy", 5, MB, 0, 2, 2);
    p.open();
    // Row 0 is the album header and record 2 is still at status 5; neither may start playback.
    p.page->didDoubleClickFolderRow(0);
    p.page->didDoubleClickFolderRow(p.rowOf("2"));
    EXPECT_TRUE(p.played.isEmpty());
    p.page->didDoubleClickFolderRow(p.rowOf("1"));
    ASSERT_EQ(p.played.size(), 1);
    EXPECT_EQ(p.played[0]["playsource"], QVariant("058000000"));
    EXPECT_EQ(p.played[0]["filename"], QVariant("done.rvf"));
    EXPECT_EQ(p.played[0]["tvIndex"], QVariant("-1"));
}

TEST(OfflinePage, MoreEpisodesByAlbumKind) {
    Page p;
    p.source.albums["s"] = {QStringLiteral("剧"), 1, 0};
    p.source.albums["v"] = {QStringLiteral("综艺"), 2, 0};
    p.source.add("s", "1", "a", 5, MB, 0, 2, 1);
    p.source.add("v", "2", "b", 5, MB, 0, 6, 2);
    p.open();
    p.page->downloadMoreButtonClicked(p.row(0)->downloadMoreButton);
    // Row 2 is the second album's header, after the first header and its one episode. An album of
    // kind 1 is passed on by albumId and channelId, one of kind 2 by sourceCode without an
    // albumId.
    p.page->downloadMoreButtonClicked(p.row(2)->downloadMoreButton);
    ASSERT_EQ(p.more.size(), 2);
    EXPECT_EQ(p.more[0]["albumId"], QVariant("s"));
    EXPECT_EQ(p.more[0]["channelId"], QVariant("2"));
    EXPECT_EQ(p.more[1]["sourceCode"], QVariant("v"));
    EXPECT_FALSE(p.more[1].contains("albumId"));
}

TEST(OfflinePage, FilterDropDownOpensOneListAtATime) {
    Page p;
    for (int c = 1; c <= 8; ++c) p.source.add("x" + QString::number(c), QString::number(c), "r", 5, MB, 0, c);
    p.open();
    OfflineDownloadBackgroundView* bar = p.page->speedView();
    bar->statusFilterButtonClicked();
    // The root is never shown in this test, so isVisible would be false regardless; isVisibleTo
    // asks whether the list would appear if the root did.
    EXPECT_TRUE(p.page->downloadFilterView()->isVisibleTo(p.page->root()));
    EXPECT_EQ(p.page->downloadFilterView()->items().size(), 3);
    // Both buttons share one list view. Opening the category list turns the status arrow back and
    // replaces the 3 status items with 9, the eight categories plus the one for no filter.
    bar->categoryFilterButtonClicked();
    EXPECT_FALSE(bar->statusFilterButton->directionState());
    EXPECT_TRUE(bar->categoryFilterButton->directionState());
    EXPECT_EQ(p.page->downloadFilterView()->items().size(), 9);
    EXPECT_EQ(p.page->downloadFilterView()->backgroundNumber(), 2);
    p.page->checkToHideFilterView();
    EXPECT_FALSE(p.page->downloadFilterView()->isVisibleTo(p.page->root()));
    EXPECT_FALSE(bar->categoryFilterButton->directionState());
}

TEST(OfflinePage, SpeedUpTipFollowsThePointer) {
    Page p;
    p.source.add("x", "1", "a", 5, 10 * MB, MB);
    p.open();
    p.page->root()->show();
    ControlButton* speed = p.row(0)->speedButton;
    speed->show();
    // Posts the notification directly instead of moving the pointer. A null sender leaves SENDER
    // out, which is how the page learns that the pointer is over the tip itself.
    const auto enter = [&](QObject* sender) {
        QVariantMap info;
        if (sender) info.insert("SENDER", QVariant::fromValue(sender));
        NotificationCenter::defaultCenter().post(kSpeedDownloadMouseEntered, sender, info);
    };
    enter(speed);
    EXPECT_FALSE(p.page->speedTipsView()->isHidden());
    EXPECT_EQ(p.page->speedTipsView()->currentType(), 2u);
    NotificationCenter::defaultCenter().post(kSpeedDownloadMouseExited, speed);
    enter(nullptr);  // the pointer went onto the tip: it stays
    // The condition never holds, so this simply lets events run for 700 ms, giving a pending hide
    // time to fire if the second enter had not cancelled it.
    waitFor([] { return false; }, 700);
    EXPECT_FALSE(p.page->speedTipsView()->isHidden());
    NotificationCenter::defaultCenter().post(kSpeedDownloadMouseExited, speed);
    EXPECT_TRUE(waitFor([&] { return p.page->speedTipsView()->isHidden(); }, 2000));

    // The tip's type follows the state of the offer: 2 when a trial is available, 0 while the
    // button is disabled, 1 when the last trial was less than a week ago.
    speed->setEnabled(false);
    enter(speed);
    EXPECT_EQ(p.page->speedTipsView()->currentType(), 0u);
    speed->setEnabled(true);
    p.lastTrial = p.now.addSecs(-60);
    enter(speed);
    EXPECT_EQ(p.page->speedTipsView()->currentType(), 1u);
    NotificationCenter::defaultCenter().post(kScrollOfflineTable);
    // Scrolling hides the tip at once, without the delay that follows the pointer leaving.
    EXPECT_TRUE(p.page->speedTipsView()->isHidden());
}

TEST(OfflinePage, FilterListStaysWhenThePointerComesBackInTime) {
    Page p;
    p.source.add("x", "1", "a", 5, MB, 0);
    p.open();
    p.page->root()->show();
    FilterDropdownView* list = p.page->downloadFilterView();
    list->setLeaveDelay(200);
    p.page->speedView()->statusFilterButtonClicked();
    ASSERT_TRUE(list->isVisible());
    uitest::send(list, uitest::Mouse::Enter);
    EXPECT_FALSE(isCellHoverEnabled.load()) << "rows under the list do not light up";
    uitest::send(list, uitest::Mouse::Leave);
    uitest::send(list, uitest::Mouse::Enter);
    // Twice the 200 ms leave delay, so the list would be gone by now if coming back had not
    // stopped the countdown.
    waitFor([] { return false; }, 400);
    EXPECT_TRUE(list->isVisible());
    uitest::send(list, uitest::Mouse::Leave);
    EXPECT_TRUE(waitFor([&] { return !list->isVisible(); }, 2000));
    // Closing by timeout must also turn the arrow back and allow row hover again, because the
    // hover flag is global and would otherwise stay off for the table.
    EXPECT_FALSE(p.page->speedView()->statusFilterButton->directionState());
    EXPECT_TRUE(isCellHoverEnabled.load());
}

TEST(OfflinePage, ALongListGivesViewsOnlyNearTheViewAndFillsThemAsItScrolls) {
    Page p;
    const int count = 300;
    for (int k = 0; k < count; ++k)
        p.source.add("x" + QString::number(k), QString::number(k), QStringLiteral("片%1").arg(k, 3, 10, QLatin1Char('0')),
                     5, MB, 0, 2, k);
    p.open();
    p.page->root()->show();
    DownloadTableView* table = p.page->myTableView();
    ASSERT_EQ(table->numberOfRows(), count);
    ASSERT_NE(p.row(0), nullptr);
    EXPECT_EQ(p.row(count - 1), nullptr) << "a row far out of view has no view";
    int withViews = 0;
    for (int i = 0; i < count; ++i) withViews += p.row(i) != nullptr;
    // A loose bound: what matters is that the number of views depends on the visible area and not
    // on the 300 rows.
    EXPECT_LT(withViews, 60);

    // Everything selected, then the end of the list: its rows come filled and checked.
    p.page->headerView()->selectAllFilmCheckBox->setChecked(true);
    // Most rows have no view at this point, so their boxes must take the checked state from the
    // selection when they are scrolled in.
    p.page->selectAll();
    QScrollBar* bar = table->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Looked up straight after the scroll with no event loop in between, so the table has to
    // create and fill the rows while the scroll bar changes.
    DownloadTableCellView* last = p.row(count - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->fileNameView->textContent(), p.page->downloadList()[count - 1].record.tvName);
    EXPECT_TRUE(last->selectButton->checked());
    // rowForView must find the row from a button nested inside it, since row commands are given
    // just the button.
    EXPECT_EQ(table->rowForView(last->deleteButton), count - 1);
    EXPECT_EQ(p.row(0), nullptr);

    // A row's own buttons still act on that row.
    const QString tvid = p.page->downloadList()[count - 1].record.tvid;
    // The tvid was copied beforehand because the deletion shortens the list, after which count - 1
    // is no longer a valid index.
    p.page->deleteRow(last->deleteButton);
    EXPECT_TRUE(p.source.calls.contains("delete " + tvid));
    EXPECT_EQ(table->numberOfRows(), count - 1);
}

TEST(OfflinePage, DeletingALowRowScrollsToTheOneBefore) {
    Page p;
    for (int k = 0; k < 14; ++k) p.source.add("x" + QString::number(k), QString::number(k), "r", 5, MB, 0, 2, k);
    p.open();
    p.page->root()->show();
    QScrollBar* bar = p.page->myTableView()->verticalScrollBar();
    // Row 12 starts below the visible part, so removing it scrolls to its predecessor. The scroll
    // may come later, hence the wait.
    p.page->deleteRow(p.row(12)->deleteButton);
    EXPECT_TRUE(waitFor([&] { return bar->value() > 0; }, 1000)) << "row 11 brought into view";
    bar->setValue(0);
    p.page->deleteRow(p.row(10)->deleteButton);
    // Nothing should happen here, so the test waits a fixed 100 ms to catch a late scroll.
    // Deleting row 10 from the top leaves the bar at 0.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
