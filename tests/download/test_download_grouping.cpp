// The grouped form of the download list.
#include "tests/download/DownloadTestSupport.h"

namespace {

// Checks how prepareGroupArrary turns a flat list of records into headers and records. rec builds
// the input from the fields the cases vary, and describe writes the result as short strings, so
// one comparison covers order, headers and counts together.
DownloadDetailsPtr rec(const QString& album, const QString& tvid, qint64 order, const QString& reservied = "{}") {
    auto d = std::make_shared<DownloadDetails>();
    d->setAlbumId(album);
    d->setAlbumName("name-" + album);
    d->setTvid(tvid);
    d->setVideoOrder(order);
    d->setReservied(reservied);
    return d;
}

// "H<album>:<type>/<total>/<count>" for a header, the tvid for a record.
QStringList describe(const DownloadGroupedList& list) {
    QStringList out;
    for (const DownloadListItem& item : list) {
        if (item.isGroup()) {
            out << QString("H%1:%2/%3/%4")
                       .arg(item.group->albumId)
                       .arg(item.group->videoType)
                       .arg(item.group->totalCount)
                       .arg(item.group->containVideosCount);
        } else {
            out << item.record->tvid();
        }
    }
    return out;
}

// In the first case A's records arrive with orders 2 and 1: one header counts both and a1 moves
// ahead of a2, while b1 of order 0 gets no header. With an empty reservied, order 100001 gives
// type 2 and 100000 gives type 1. An explicit type 0 gives no header even for orders 1 and 2.
TEST(DownloadGrouping, AlbumsBecomeGroupsAsTheirRecordsSay) {
    const QString typed = R"({"videoType":1,"totalCount":20})";
    struct Case {
        const char* name;
        DownloadDetailsList input;
        QStringList expected;
    } cases[] = {
        {"albums A, B, A", {rec("A", "a2", 2, typed), rec("B", "b1", 0), rec("A", "a1", 1, typed)},
         {"HA:1/20/2", "a1", "a2", "b1"}},
        {"one record of order 0", {rec("F", "f", 0)}, {"f"}},
        {"one record of order 5", {rec("S", "s5", 5, typed)}, {"HS:1/20/1", "s5"}},
        {"no reservied, order 100001", {rec("D", "d", 100001, "")}, {"HD:2/0/1", "d"}},
        {"no reservied, order 100000", {rec("N", "n", 100000, "")}, {"HN:1/0/1", "n"}},
        {"type 0 keeps the input order", {rec("Z", "z2", 2, R"({"videoType":0})"), rec("Z", "z1", 1, R"({"videoType":0})")},
         {"z2", "z1"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(DownloadManager::prepareGroupArrary(c.input)), c.expected);
    }
}

}  // namespace
