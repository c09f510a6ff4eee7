/*
 * Builds a fixed JSON catalogue of albums and episodes and looks entries up in it. build() turns
 * seed tables into albums through makeAlbum() and adds the dated show from makeVariety(); both
 * pass their episodes through makeEpisode(), so ids, picture addresses and clip addresses follow
 * one scheme. Nothing but the base address varies between runs, so ids and dates can be written
 * into tests. The lookups keep no state: they scan the finished object in order and compare ids as
 * text through idText().
 */
#include "tests/support/Catalogue.h"

#include <QCryptographicHash>
#include <QDate>
#include <QJsonArray>

#include <vector>

namespace Catalogue {

namespace {

// The seeds are filled by position, so a new field belongs at the end with a default value, as
// memberDownload has; anywhere else it would shift the existing rows.
struct EpisodeSeed {
    const char* title;
    const char* desc;
    bool purchase;
    // False for an extra such as a trailer: it gets order 0, is left out of tvCount and is named
    // by its title instead of a number.
    bool effect;
    bool memberDownload = false;  // free to play, downloaded by members only
};

struct AlbumSeed {
    qint64 albumId;
    const char* name;
    int categoryId;
    const char* desc;
    const char* focus;
    bool velmProduced;
    bool exclusive;
    // Used by free episodes; a paid one plays kPaidPattern whatever stands here.
    const char* pattern;  // clip-a, clip-b or clip-c
    std::vector<EpisodeSeed> episodes;
};

// Stable, distinct 32-hex video ids.
QString vidFor(qint64 tvId) {
    return QString::fromLatin1(
        QCryptographicHash::hash("vid:" + QByteArray::number(tvId), QCryptographicHash::Md5).toHex());
}

QString imageUrl(const QString& baseUrl, qint64 id) {
    return baseUrl + "/img/" + QString::number(id) + ".jpg";
}

// The keys are the bit streams as text, since JSON keys must be strings. With "clip-a" the key "2"
// leads to "/clips/clip-a-2.mp4" under the base address.
QJsonObject clipsFor(const QString& baseUrl, const QString& pattern) {
    QJsonObject clips;
    for (int bs : kBitStreams) {
        clips.insert(QString::number(bs), baseUrl + "/clips/" + clipFileName(pattern, bs));
    }
    return clips;
}

QJsonObject makeEpisode(const QString& baseUrl, qint64 tvId, int order, const QString& name,
                        const QString& shortTitle, const QString& desc, bool purchase, bool effect,
                        const QString& pattern) {
    // Paid episodes are long enough for their free preview to end inside them.
    const QString clip = purchase ? QString::fromLatin1(kPaidPattern) : pattern;
    // The "clip" entry below is read back out of this object, so kBitStreams has to go on
    // containing 2.
    const QJsonObject clips = clipsFor(baseUrl, clip);
    return QJsonObject{
        {"tvId", tvId},
        {"vid", vidFor(tvId)},
        {"order", order},
        {"name", name},
        {"shortTitle", shortTitle},
        {"desc", desc},
        {"plen", purchase ? kPaidSeconds : 4},  // the generated clips' lengths
        {"isPurchase", purchase},
        {"effect", effect},
        {"pic", imageUrl(baseUrl, tvId)},
        {"clip", clips.value("2")},
        {"clips", clips},
    };
}

QJsonObject makeAlbum(const QString& baseUrl, const AlbumSeed& s) {
    QJsonArray episodes;
    int order = 0;
    int count = 0;
    // Counts all entries, extras included, and so gives the ids, while order counts the real
    // episodes alone. In the cartoon the trailer stands third, so the fourth entry has id
    // 20286120104 but order 3.
    int n = 0;
    for (const EpisodeSeed& e : s.episodes) {
        ++n;
        // Two decimal digits are set aside for the position, so an album has room for 99 entries
        // before its ids run into the range of the next album id.
        const qint64 tvId = s.albumId * 100 + n;
        const bool numbered = e.effect && s.categoryId != 1;
        if (e.effect) ++count;
        const QString title = QString::fromUtf8(e.title);
        // order is raised only in the makeEpisode() call below, so the number this episode is
        // about to get is order + 1 here. Films (category 1) carry the album's name alone.
        const QString name = numbered
            ? QString::fromUtf8(s.name) + QString::fromUtf8(" 第%1集").arg(order + 1)
            : QString::fromUtf8(s.name) + (s.categoryId == 1 ? QString() : " " + title);
        QJsonObject episode = makeEpisode(baseUrl, tvId, e.effect ? ++order : 0, name, title,
                                          QString::fromUtf8(e.desc), e.purchase, e.effect,
                                          QString::fromLatin1(s.pattern));
        // Added here and not in makeEpisode(), because the dated show's episodes do not have this
        // field.
        episode.insert("memberDownload", e.memberDownload);
        episodes.append(episode);
    }
    return QJsonObject{
        {"albumId", s.albumId},
        {"albumName", QString::fromUtf8(s.name)},
        {"categoryId", s.categoryId},
        {"videoType", 1},
        {"pic", imageUrl(baseUrl, s.albumId)},
        {"desc", QString::fromUtf8(s.desc)},
        {"focus", QString::fromUtf8(s.focus)},
        {"velmProduced", s.velmProduced},
        {"exclusive", s.exclusive},
        {"tvCount", count},
        {"episodes", episodes},
    };
}

// A weekly show: 26 dated issues, listed newest first as the service lists them.
QJsonObject makeVariety(const QString& baseUrl) {
    // The number of topics sets the number of issues, and the first topic goes to the newest
    // issue.
    static const char* const kTopics[] = {
        "春日歌会", "老街寻味", "城市夜跑", "民乐新声", "厨房大作战", "山村支教", "非遗手艺",
        "冰雪奇缘", "年夜饭", "新春特辑", "元旦跨年", "冬至饺子", "围炉夜话", "书店奇遇",
        "咖啡地图", "戏曲之夜", "校园歌手", "海岛露营", "秋收时节", "重阳登高", "电影配音",
        "舞林争霸", "宠物乐园", "亲子运动会", "国庆出游", "中秋团圆",
    };
    const qint64 albumId = 206001201;
    const QString name = QString::fromUtf8("周末欢乐汇");
    // A Saturday, to match the show's description. The steps of seven days below keep all issues
    // on that weekday.
    const QDate newest(2024, 3, 30);
    constexpr int kIssues = sizeof(kTopics) / sizeof(kTopics[0]);
    QJsonArray episodes;
    for (int i = 0; i < kIssues; ++i) {
        const QDate date = newest.addDays(-7 * i);
        const QString issue = date.toString("yyyyMMdd");
        const QString topic = QString::fromUtf8(kTopics[i]);
        // Numbers run against the list order: the newest issue comes first with order 26 and id
        // 20600120126, the oldest comes last with order 1 and the date 2023-10-07.
        const qint64 tvId = albumId * 100 + (kIssues - i);
        QJsonObject e = makeEpisode(baseUrl, tvId, kIssues - i, issue + QString::fromUtf8("期：") + topic,
                                    topic, name + QString::fromUtf8("，本期主题：") + topic, false, true,
                                    i % 2 ? "clip-a" : "clip-b");
        e.insert("issueDate", date.toString("yyyy-MM-dd"));
        episodes.append(e);
    }
    return QJsonObject{
        {"albumId", albumId},
        {"albumName", name},
        {"categoryId", 6},
        {"videoType", 2},
        {"sourceId", "6000123"},
        {"pic", imageUrl(baseUrl, albumId)},
        {"desc", QString::fromUtf8("每周六晚播出的综艺节目，明星嘉宾与观众一起玩游戏、唱歌、聊生活。")},
        {"focus", QString::fromUtf8("周末就要欢乐")},
        {"velmProduced", true},
        {"exclusive", false},
        {"tvCount", kIssues},
        {"episodes", episodes},
    };
}

// Returns the first match. The test for an empty value is needed because idText() gives empty text
// for a missing key: an empty sourceId would otherwise match the first album that has none.
QJsonObject findAlbum(const QJsonObject& catalogue, const QString& key, const QString& value) {
    for (const QJsonValue& a : catalogue.value("albums").toArray()) {
        const QJsonObject o = a.toObject();
        if (!value.isEmpty() && idText(o.value(key)) == value) return o;
    }
    return {};
}

}  // namespace

QString clipFileName(const QString& pattern, int bitStream) {
    return pattern + "-" + QString::number(bitStream) + ".mp4";
}

// Goes through toInteger() because printing an eleven-digit id as a double would give exponent
// notation. Values that are neither number nor text give an empty string.
QString idText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toInteger());
    return {};
}

QJsonObject album(const QJsonObject& catalogue, const QString& albumId) {
    return findAlbum(catalogue, "albumId", albumId);
}

QJsonObject albumBySource(const QJsonObject& catalogue, const QString& sourceId) {
    return findAlbum(catalogue, "sourceId", sourceId);
}

// albumOut is written only on a match and keeps its old content otherwise. An empty id is refused
// at once, as an episode without "tvId" would compare equal to it.
QJsonObject episode(const QJsonObject& catalogue, const QString& tvId, QJsonObject* albumOut) {
    if (tvId.isEmpty()) return {};
    for (const QJsonValue& a : catalogue.value("albums").toArray()) {
        const QJsonObject o = a.toObject();
        for (const QJsonValue& e : o.value("episodes").toArray()) {
            if (idText(e.toObject().value("tvId")) == tvId) {
                if (albumOut) *albumOut = o;
                return e.toObject();
            }
        }
    }
    return {};
}

QJsonObject build(const QString& baseUrl) {
    // The rows in these seeds are title, description, purchase, effect and, where given,
    // memberDownload. Here the last two episodes are paid.
    const AlbumSeed series{
        202861101, "山海长歌", 2,
        "边关少年卫长风与商队女首领沈青禾，在风沙与烽烟中守护一座孤城的故事。",
        "少年守城，山海为证", true, true, "clip-a",
        {
            {"孤城初遇", "商队被困，卫长风出手相救。", false, true},
            {"风沙夜袭", "敌军夜袭，孤城危在旦夕。", false, true},
            {"暗桥密信", "一封密信揭开城中内鬼。", false, true},
            {"烽火连营", "援军迟迟未到，长风决意出城。", true, true},
            {"长歌当哭", "大结局：山海之间，长歌不绝。", true, true},
        }};
    // The third row has effect false, so this album lists six episodes but reports a tvCount of 5.
    const AlbumSeed cartoon{
        202861201, "星星探险队", 4,
        "四个好朋友驾驶小飞船，在星星之间寻找丢失的彩虹。",
        "和星星一起去探险", false, true, "clip-b",
        {
            {"出发啦", "小飞船第一次起飞。", false, true},
            {"月亮上的兔子", "探险队在月亮上交到新朋友。", false, true},
            {"新季预告", "下一季抢先看。", false, false},
            {"流星雨", "躲开流星雨，保护小飞船。", false, true},
            {"彩虹碎片", "找到第一块彩虹碎片。", false, true},
            {"回家的路", "带着彩虹回到地球。", false, true},
        }};
    // Its one video is paid and so plays the paid clip, not the pattern given here.
    const AlbumSeed film{
        202861301, "归途", 1,
        "春运前夜，一位老父亲跨越三千公里，只为把孙女送回家乡过年。",
        "", false, false, "clip-a",
        {
            {"归途", "春运前夜，一场跨越三千公里的回家之旅。", true, true},
        }};
    // A free film: one video, downloaded straight from the player or a tile.
    const AlbumSeed freeFilm{
        202861401, "雪山来信", 1,
        "守林人老周在雪山深处收到一封迟到二十年的信，踏上寻找寄信人的路。",
        "一封信，一座山", false, false, "clip-c",
        {
            {"雪山来信", "守林人循着一封旧信走出雪山。", false, true},
        }};
    // A free film whose download is for members only: its download button
    // asks a non-member to open a membership.
    const AlbumSeed memberDownloadFilm{
        202861501, "灯塔守望", 1,
        "海岛灯塔的最后一任守塔人，在风暴之夜迎来一艘迷航的渔船。",
        "风暴之夜，灯塔不灭", false, true, "clip-b",
        {
            {"灯塔守望", "守塔人在风暴之夜为渔船点亮灯塔。", false, true, true},
        }};
    return QJsonObject{{"albums", QJsonArray{makeAlbum(baseUrl, series), makeAlbum(baseUrl, cartoon),
                                             makeAlbum(baseUrl, film), makeVariety(baseUrl),
                                             makeAlbum(baseUrl, freeFilm), makeAlbum(baseUrl, memberDownloadFilm)}}};
}

}  // namespace Catalogue
