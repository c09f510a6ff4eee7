// The cost of many records, each beside a plain Qt list of the same rows
// doing the same work, at two sizes:
//  - the offline page with 100 and 1,000 download records: open, scroll to
//    the end, filter, sort, select all, batch pause;
//  - the history pop-up over a store of 1,000 and 10,000 play records: open,
//    scroll, delete one (the plain side runs the store's statements through
//    sqlite3 and fills a QListWidget).
// Each figure is the GUI thread's CPU time for the whole sequence, events and
// painting included (offscreen); the sides take turns, sizes interleaved.
//
//   bench_records [rounds]
#include "bench/BenchEvents.h"
#include "bench/BenchStats.h"
#include "bench/RecordStores.h"
#include "download/windows/DownloadThemeManager.h"
#include "download/windows/OfflineDownloadController.h"
#include "foundation/ThemeManager.h"
#include "history/PlayRecordDBManager.h"
#include "mainwindow/HistoryPanel.h"
#include "tests/downloadwindows/OfflineTestSource.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// ---- the offline page ------------------------------------------------------

// `count` download records in memory, half of them episodes of albums of ten.
void addRecords(OfflineTestSource& source, int count) {
    // Even indexes are episodes, and i / 20 gives ten of them one album: 0, 2 ... 18 fall into
    // album0, 20 ... 38 into album1. Odd indexes are films with an id of their own.
    for (int i = 0; i < count; ++i) {
        const bool episode = i % 2 == 0;
        const QString albumId = episode ? QStringLiteral("album%1").arg(i / 20) : QStringLiteral("film%1").arg(i);
        const bool done = i % 3 == 0;
        constexpr qint64 kSize = 300'000'000;
        // The title number is a scramble of i, so that sorting by name has real work. 7919 shares
        // no factor with 100 or 1,000, so the numbers stay distinct: with 100 records, i = 1 gives
        // 00019 and i = 2 gives 00038.
        source.add(albumId, QString::number(100000 + i),
                   QStringLiteral("视频 %1").arg((i * 7919) % count, 5, 10, QLatin1Char('0')),
                   done ? kDownloadCompleted : kDownloadWaiting, kSize, done ? kSize : kSize / 3, episode ? 2 : 1, i);
        // The episodes of one album all write the same title and counts, so the repeated inserts
        // agree with each other.
        if (episode) source.albums.insert(albumId, {QStringLiteral("剧集 %1").arg(i / 20), 1, 10});
    }
}

// Runs the real page through the sequence that plainOfflineList copies step by step. A step added
// to one must be added to the other, or the ratio compares different work.
double offlinePage(OfflineTestSource& source, DownloadThemeManager& theme) {
    const double start = bench::threadCpuMs();
    {
        // The inner scope destroys the page before the clock is read, so tearing it down is part
        // of the cost.
        OfflineDownloadController page(source, theme, {}, {});
        page.root()->resize(1000, 600);
        page.root()->show();
        page.setDataWithNeedsDisplay();
        bench::settle();
        QScrollBar* bar = page.myTableView()->verticalScrollBar();
        // The maximum is read only after the settle above, because an item view sets its scroll
        // range when it lays out its rows.
        bar->setValue(bar->maximum());
        bench::settle();
        // Carries the same 6 that the plain side passes to downloadList for its filtered list.
        page.handleFilterItemClicked({QStringLiteral("已完成"), 6, 0});
        bench::settle();
        page.sortByNameButtonClicked();
        bench::settle();
        // setChecked does not emit clicked, so the selection itself is made by the explicit call
        // that follows.
        page.headerView()->selectAllFilmCheckBox->setChecked(true);
        page.selectAll();
        bench::settle();
        page.arrayPause();
        bench::settle();
    }
    // Handles what the page's destruction left in the event queue while the clock still runs, so
    // that it is not charged to the next measurement.
    bench::settle();
    return bench::threadCpuMs() - start;
}

// The text of one plain row. A group shows its album name and counts. A record of 300,000,000
// bytes with 100,000,000 loaded shows 300MB and 33%, and a length of zero shows 0% instead of
// dividing by it.
QString rowText(const OfflineRow& row) {
    if (row.isGroup) return row.group.albumName + QStringLiteral("  %1/%2").arg(row.group.containVideosCount).arg(row.group.totalCount);
    const OfflineRecord& r = row.record;
    return r.tvName + "  " + QString::number(r.fileLen / 1'000'000) + "MB  " + r.addTime.toString("yyyy-MM-dd") + "  " +
           QString::number(r.fileLen > 0 ? r.downloadLen * 100 / r.fileLen : 0) + "%";
}

void fillList(QListWidget& list, const QList<OfflineRow>& rows) {
    list.clear();
    for (const OfflineRow& row : rows) {
        // Passing the list to the constructor appends the item and makes the list its owner, so
        // there is no addItem and no delete. The clear above frees the items of the previous fill.
        auto* item = new QListWidgetItem(rowText(row), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A list item shows a check box only once it has a check state, so unchecked has to be set
        // explicitly.
        item->setCheckState(Qt::Unchecked);
    }
}

// The baseline for offlinePage: the same source and the same order of steps, with a full refill of
// the list wherever the page would filter or sort.
double plainOfflineList(OfflineTestSource& source) {
    const double start = bench::threadCpuMs();
    {
        QListWidget list;
        list.resize(1000, 530);
        list.show();
        QList<OfflineRow> rows = source.downloadList(9, 0, 1, false, false);
        fillList(list, rows);
        bench::settle();
        list.scrollToBottom();
        bench::settle();
        rows = source.downloadList(6, 0, 1, false, false);
        fillList(list, rows);
        bench::settle();
        // Sorting is a fresh query too: still 6, but with other values for the third and fourth
        // arguments.
        rows = source.downloadList(6, 0, 0, true, false);
        fillList(list, rows);
        bench::settle();
        QList<OfflineRecord> selected;
        for (int i = 0; i < list.count(); ++i) {
            list.item(i)->setCheckState(Qt::Checked);
            // Item i belongs to rows[i] because fillList adds the items in row order and rows
            // still holds the last fill. Group rows are ticked like the rest but hold no record to
            // pause.
            if (!rows[i].isGroup) selected.append(rows[i].record);
        }
        bench::settle();
        source.pauseDownloads(selected, true);
        bench::settle();
    }
    bench::settle();
    return bench::threadCpuMs() - start;
}

// ---- the history pop-up ----------------------------------------------------

const char kListSql[] =
    "SELECT * FROM PlayRecordEntity WHERE isLogin = ? AND hasDeleted = ? AND userId = ? "
    "ORDER BY addTime DESC, id DESC LIMIT ?";

// Opens, scrolls and deletes in the real pop-up, with its sources wired straight to the store.
// plainHistoryList is its counterpart and has to follow the same steps.
double historyPopup(PlayRecordDBManager& store, ThemeManager& theme) {
    const double start = bench::threadCpuMs();
    {
        HistoryPanelSources sources;
        // Answers before it returns, so the read falls inside the measured span. A failed fetch
        // becomes an empty list.
        sources.fetchRecords = [&store](bool longOnly, std::function<void(HistoryPanelSources::Records)> done) {
            done(store.fetechPlayRecordsByLoginStatus(false, longOnly).value_or(HistoryPanelSources::Records()));
        };
        sources.deleteRecord = [&store](const PlayRecordEntity& r) { store.deletePlayRecord(r); };
        // Runs the callback at once and ignores the delay, so no step waits for a timer to fire.
        sources.startTimer = [](int, std::function<void()> f) { f(); };
        FavouriteAndPlayHistoryViewController panel(0, sources, &theme);
        panel.setShowRecords(store.fetechPlayRecordsByLoginStatus(false, false).value_or(QList<PlayRecordEntity>()));
        panel.refreshTable();
        panel.show();
        bench::settle();
        // Takes the first scroll area found among the panel's children; without one the scroll
        // step is skipped.
        if (auto* scroll = panel.findChild<QAbstractScrollArea*>()) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        bench::settle();
        panel.deleteWithIndex(0);
        bench::settle();
    }
    bench::settle();
    return bench::threadCpuMs() - start;
}

// One row of the plain list query, copied out of sqlite3 so that it outlives the statement. The
// field order must match the braces that fill it in plainHistoryList.
struct PlainRow {
    qint64 id;
    QString albumId, tvId, tvName;
    double playTime;
};

double plainHistoryList(sqlite3* db) {
    const double start = bench::threadCpuMs();
    {
        QList<PlainRow> rows;
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(db, kListSql, -1, &list, nullptr);
        // Parameters count from 1, while the result columns read below count from 0.
        sqlite3_bind_int(list, 1, 0);
        sqlite3_bind_int(list, 2, 0);
        sqlite3_bind_text(list, 3, "", -1, SQLITE_STATIC);
        // The limit is the store's own constant, so however large the table is, the list gets no
        // more rows than that.
        sqlite3_bind_int(list, 4, PlayRecordDBManager::kListLimit);
        // sqlite3's text pointer is valid only until the next step, so the text is copied into a
        // QString. A NULL column gives a null string.
        const auto text = [](sqlite3_stmt* s, int column) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)));
        };
        while (sqlite3_step(list) == SQLITE_ROW) {
            // The column numbers rely on the table's column order, since the query is SELECT *. A
            // column inserted before one of these would shift the values without an error.
            rows.append({sqlite3_column_int64(list, 0), text(list, 2), text(list, 5), text(list, 6),
                         sqlite3_column_double(list, 12)});
        }
        sqlite3_finalize(list);
        QListWidget widget;
        widget.resize(FavouriteAndPlayHistoryViewController::kWidth, FavouriteAndPlayHistoryViewController::kListHeight);
        for (const PlainRow& r : rows) {
            // A play time of 0 is labelled as finished, and other values as to be continued.
            widget.addItem(r.tvName + (r.playTime != 0 ? QStringLiteral("  继续观看") : QStringLiteral("  已看完")));
        }
        widget.show();
        bench::settle();
        widget.scrollToBottom();
        bench::settle();
        // Deleting one: the store's look-up of the record, then its removal.
        if (!rows.isEmpty()) {
            sqlite3_stmt* find = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT * FROM PlayRecordEntity WHERE albumId = ? AND tvId = ? AND userId = ? "
                               "ORDER BY addTime DESC, id DESC",
                               -1, &find, nullptr);
            const QByteArray album = rows[0].albumId.toUtf8(), tv = rows[0].tvId.toUtf8();
            sqlite3_bind_text(find, 1, album.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(find, 2, tv.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(find, 3, "", -1, SQLITE_STATIC);
            // The ids are gathered and the query finalized before the removal starts, so no read
            // is open on the table while its rows go. More than one row can match the same album,
            // video and user, and all of them are removed.
            QList<qint64> ids;
            while (sqlite3_step(find) == SQLITE_ROW) ids.append(sqlite3_column_int64(find, 0));
            sqlite3_finalize(find);
            // One transaction around the removals means one commit to disk instead of one for each
            // row.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt* remove = nullptr;
            sqlite3_prepare_v2(db, "DELETE FROM PlayRecordEntity WHERE id = ?", -1, &remove, nullptr);
            for (qint64 id : ids) {
                sqlite3_bind_int64(remove, 1, id);
                sqlite3_step(remove);
                // A statement that has been stepped must be reset before the next id can be bound
                // to it.
                sqlite3_reset(remove);
            }
            sqlite3_finalize(remove);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            // takeItem gives up ownership, so the item has to be deleted here. Item 0 was built
            // from rows[0], the record just removed.
            delete widget.takeItem(0);
        }
        bench::settle();
    }
    bench::settle();
    return bench::threadCpuMs() - start;
}

// "name (N): A median vs B median; ratio, goal <= 2: met" for each size, then
// how the cost grew beside the rows.
void report(const char* what, const char* unit, const std::vector<int>& sizes,
            const std::map<int, bench::Pair>& pairs, const char* aName, const char* bName) {
    for (int size : sizes) bench::print(pairs.at(size), aName, bName, 2.0);
    // Growth is judged on side a alone, from the first size to the last, so sizes must be in
    // ascending order.
    const double small = bench::median(pairs.at(sizes.front()).a), large = bench::median(pairs.at(sizes.back()).a);
    const double rows = double(sizes.back()) / sizes.front();
    const double grew = small > 0 ? large / small : 0;
    // For sizes 100 and 1,000 the rows grow 10x, so medians of 20 ms and 90 ms give 4.5x and meet
    // the goal, while 20 ms and 250 ms give 12.5x and do not.
    std::printf("%s: %.1fx the %s for %.0fx the %s   goal <= %.0fx: %s\n\n", what, grew, "cost", rows, unit, rows,
                grew <= rows ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // Declared before the stores, so it is destroyed after them and the folder is removed only
    // once they are gone.
    QTemporaryDir dir;
    ThemeManager theme;
    DownloadThemeManager downloadTheme(theme);

    const std::vector<int> offlineSizes{100, 1000};
    std::map<int, OfflineTestSource> sources;
    std::map<int, bench::Pair> offline;
    for (int n : offlineSizes) {
        addRecords(sources[n], n);
        offline[n] = {"offline page, " + std::to_string(n) + " records: open, scroll, filter, sort, select all, pause",
                      "ms", {}, {}};
    }

    const std::vector<int> historySizes{1000, 10000};
    std::map<int, std::unique_ptr<PlayRecordDBManager>> stores;
    std::map<int, sqlite3*> plainStores;
    std::map<int, bench::Pair> history;
    for (int n : historySizes) {
        // Each side gets a file of its own, made with the same row count, because both delete
        // records and must not shorten each other's list.
        const QString a = dir.filePath(QStringLiteral("records-%1.sqlite").arg(n));
        const QString b = dir.filePath(QStringLiteral("plain-%1.sqlite").arg(n));
        if (!bench::makePlayRecordStore(a, n) || !bench::makePlayRecordStore(b, n)) {
            std::fprintf(stderr, "bench: cannot make the play-record stores\n");
            return 1;
        }
        stores[n] = std::make_unique<PlayRecordDBManager>(a);
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(b).constData(), &db);
        plainStores[n] = db;
        history[n] = {"history pop-up, " + std::to_string(n) + " play records: open, scroll, delete one", "ms", {}, {}};
    }

    // Round 0 warms caches and fonts and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        // The side that goes first changes each round, so neither keeps the benefit of running
        // second. Exactly one of the two conditional calls below runs, before or after the plain
        // side.
        const bool pageFirst = round % 2 == 0;
        for (int n : offlineSizes) {
            double a = 0, b = 0;
            if (pageFirst) a = offlinePage(sources.at(n), downloadTheme);
            b = plainOfflineList(sources.at(n));
            if (!pageFirst) a = offlinePage(sources.at(n), downloadTheme);
            if (round == 0) continue;
            offline[n].a.push_back(a);
            offline[n].b.push_back(b);
        }
        for (int n : historySizes) {
            double a = 0, b = 0;
            if (pageFirst) a = historyPopup(*stores.at(n), theme);
            b = plainHistoryList(plainStores.at(n));
            if (!pageFirst) a = historyPopup(*stores.at(n), theme);
            if (round == 0) continue;
            history[n].a.push_back(a);
            history[n].b.push_back(b);
        }
    }
    report("offline page", "records", offlineSizes, offline, "the offline page:", "a plain QListWidget:");
    report("history pop-up", "play records", historySizes, history, "the history pop-up:", "sqlite3 and a QListWidget:");
    // These are raw handles with no owner to close them, and they are closed before the temporary
    // folder is removed.
    for (auto& [n, db] : plainStores) sqlite3_close(db);
    return 0;
}
