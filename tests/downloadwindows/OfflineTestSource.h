/*
 * Tests fill the records and albums directly or through add, and downloadList turns them into rows
 * on each call: it filters, sorts, then groups by album. Control calls append a line of text to
 * calls, so a test can compare both what was asked and in which order. Deleting is the one request
 * that also changes records, so the next list, count and size reflect it. Starting, pausing or
 * speeding up leaves a record's status as it was, and a test that needs another status must set it
 * itself.
 */
#pragma once

// A download list kept in memory, grouped and filtered as the download
// manager answers the offline page.

#include "download/windows/OfflineDownloadSource.h"

#include <QHash>
#include <QMap>
#include <QTimeZone>
#include <QStringList>

#include <algorithm>

class OfflineTestSource : public OfflineDownloadSource {
public:
    struct Album {
        QString name;
        int videoType = 1;
        int totalCount = 0;
    };
    QList<OfflineRecord> records;
    QMap<QString, Album> albums;  // records of an album listed here are grouped
    QStringList calls;
    double speed = 0;

    void add(const QString& albumId, const QString& tvid, const QString& name, int status, qint64 fileLen,
             qint64 downloadLen, int category = 2, int minutesAgo = 0) {
        OfflineRecord r;
        r.albumId = albumId;
        r.tvid = tvid;
        r.vid = "v" + tvid;
        r.tvName = name;
        r.filePath = "/downloads/" + name + ".rvf";
        r.categoryId = category;
        r.currentStatus = status;
        r.fileLen = fileLen;
        r.downloadLen = downloadLen;
        // Times count back from a fixed noon in UTC, so 90 minutes ago is 10:30 on any machine.
        // Records added with the default share one time.
        r.addTime = QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc()).addSecs(-60 * minutesAgo);
        records.append(r);
    }

    QList<OfflineRow> downloadList(int status, int categoryId, int sortItem, bool ascending, bool other) override {
        QList<OfflineRecord> chosen;
        for (const OfflineRecord& r : records) {
            // Status 6 keeps records at 6 and above, status 5 those at 5 and below; another value
            // filters nothing by status.
            if (status == 6 && r.currentStatus < 6) continue;
            if (status == 5 && r.currentStatus > 5) continue;
            // With other set, categoryId is ignored and categories above 31 pass. Otherwise 0 lets
            // every category through.
            if (other ? r.categoryId <= 31 : (categoryId != 0 && r.categoryId != categoryId)) continue;
            chosen.append(r);
        }
        // Both directions use a strict comparison in a stable sort, so records with equal keys
        // keep their insertion order even when descending; reversing an ascending list would flip
        // them.
        std::stable_sort(chosen.begin(), chosen.end(), [&](const OfflineRecord& a, const OfflineRecord& b) {
            const bool less = sortItem == 0 ? a.tvName < b.tvName : a.addTime < b.addTime;
            const bool more = sortItem == 0 ? b.tvName < a.tvName : b.addTime < a.addTime;
            return ascending ? less : more;
        });
        // Each album's members, in the list's order, follow its row where its first member stands.
        QHash<QString, QList<OfflineRecord>> members;
        for (const OfflineRecord& r : chosen)
            if (albums.contains(r.albumId)) members[r.albumId].append(r);
        QList<OfflineRow> rows;
        for (const OfflineRecord& r : chosen) {
            if (!albums.contains(r.albumId)) {
                rows.append({false, {}, r});
                continue;
            }
            auto it = members.find(r.albumId);
            if (it == members.end()) continue;  // placed already
            const Album& a = albums[r.albumId];
            // The last number counts the members that passed the filters, not the album's
            // totalCount: two matches out of 120 give 2. The category comes from the first listed
            // member.
            rows.append({true, {r.albumId, a.name, r.categoryId, a.videoType, a.totalCount, int(it->size())}, {}});
            for (const OfflineRecord& m : *it) rows.append({false, {}, m});
            // Erasing the entry marks the album as placed, so its later members are skipped by the
            // find above. It must follow the loop, which still reads the list through the
            // iterator.
            members.erase(it);
        }
        return rows;
    }
    // The status argument plays no part, and categoryId is matched exactly, with 0 not standing
    // for all categories.
    int downloadCount(int, int categoryId, bool other) override {
        return int(std::count_if(records.begin(), records.end(), [&](const OfflineRecord& r) {
            return other ? r.categoryId > 31 : r.categoryId == categoryId;
        }));
    }
    double averageDownloadSpeed() override { return speed; }
    qint64 allDownloadVideoSize() override {
        qint64 sum = 0;
        for (const OfflineRecord& r : records) sum += r.downloadLen;
        return sum;
    }
    void startDownload(const OfflineRecord& r) override { calls << "start " + r.tvid; }
    void pauseDownload(const OfflineRecord& r) override { calls << "pause " + r.tvid; }
    void speedDownload(const OfflineRecord& r) override { calls << "speed " + r.tvid; }
    void deleteDownload(const OfflineRecord& r) override {
        calls << "delete " + r.tvid;
        records.removeIf([&r](const OfflineRecord& x) { return x.sameRecord(r); });
    }
    static QString ids(const QList<OfflineRecord>& rs) {
        QStringList t;
        for (const OfflineRecord& r : rs) t << r.tvid;
        return t.join(",");
    }
    void startDownloads(const QList<OfflineRecord>& rs, bool all) override {
        // Ids are joined in the order given, so records 1 and 2 with all set log "start 1,2 all".
        calls << "start " + ids(rs) + (all ? " all" : "");
    }
    void pauseDownloads(const QList<OfflineRecord>& rs, bool all) override {
        calls << "pause " + ids(rs) + (all ? " all" : "");
    }
    void deleteDownloads(const QList<OfflineRecord>& rs, bool all) override {
        calls << "delete " + ids(rs) + (all ? " all" : "");
        for (const OfflineRecord& r : rs) records.removeIf([&r](const OfflineRecord& x) { return x.sameRecord(r); });
    }
};
