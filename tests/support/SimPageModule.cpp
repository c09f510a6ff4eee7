/*
 * Builds channel pages and search results straight from the catalogue on each request. Both go
 * through the same tile builder, so an episode looks the same wherever it is listed. The module
 * keeps no state between requests and so needs no lock.
 */
#include "tests/support/SimModule.h"

#include "tests/support/Catalogue.h"

#include <QJsonArray>
#include <QRegularExpression>

// What the local page shows: a channel's sections of tiles
// ("/client/channel/<id>", 101 the home page mixing every channel) and the
// results for a keyword ("/client/search?key=<word>"). Tiles:
// {"albumId", "tvId", "vid", "channelId", "sourceCode" ("0" for a numbered
// album, the source id of a dated show), "albumName", "title", "subtitle",
// "pic", "mark"}.
namespace {

struct ChannelName {
    int id;
    const char* name;
};
// The order here is the order of the sections on the home page. The ids are compared with an
// album's categoryId, so an album of another category gets no section of its own and shows only in
// the home page's first section and in search.
constexpr ChannelName kChannels[] = {{2, "电视剧"}, {1, "电影"}, {4, "动漫"}, {6, "综艺"}};

QString channelName(int id) {
    for (const ChannelName& c : kChannels) {
        if (c.id == id) return QString::fromUtf8(c.name);
    }
    // An id that isn't in the table gives an empty name; its page is still answered, with no
    // sections.
    return {};
}

QJsonObject tile(const QJsonObject& album, const QJsonObject& episode) {
    const int channel = album.value("categoryId").toInt();
    // A film is titled by its album, with the album's focus text below; anything else shows the
    // episode's own name and description.
    const bool film = channel == 1;
    QString mark;
    // The purchase mark wins: an exclusive album's paid episode shows VIP, its free ones the
    // exclusive mark.
    if (episode.value("isPurchase").toBool()) mark = QString::fromUtf8("VIP");
    else if (album.value("exclusive").toBool()) mark = QString::fromUtf8("独播");
    return QJsonObject{
        {"albumId", Catalogue::idText(album.value("albumId"))},
        {"tvId", Catalogue::idText(episode.value("tvId"))},
        {"vid", episode.value("vid")},
        {"channelId", QString::number(channel)},
        {"sourceCode", album.contains("sourceId") ? album.value("sourceId").toString() : QStringLiteral("0")},
        {"albumName", album.value("albumName")},
        {"title", film ? album.value("albumName").toString() : episode.value("name").toString()},
        {"subtitle", film ? album.value("focus").toString() : episode.value("desc").toString()},
        {"pic", episode.value("pic")},
        {"mark", mark},
    };
}

// Takes episodes in catalogue order. The limit is per album, so a section made of several albums
// can hold more tiles than that.
QJsonArray tilesOf(const QJsonObject& album, int limit) {
    QJsonArray tiles;
    for (const QJsonValue& e : album.value("episodes").toArray()) {
        if (tiles.size() >= limit) break;
        tiles.append(tile(album, e.toObject()));
    }
    return tiles;
}

QJsonObject section(const QString& title, const QJsonArray& tiles) {
    return QJsonObject{{"title", title}, {"items", tiles}};
}

class SimPageModule : public SimModule {
public:
    const char* name() const override { return "pages"; }

    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override {
        static const QRegularExpression kChannel("^/client/channel/([0-9]+)$");
        const QRegularExpressionMatch m = kChannel.match(request.path);
        if (m.hasMatch()) return forPage(SimReply::envelope(channelPage(context.catalogue, m.captured(1).toInt())));
        if (request.path == "/client/search") {
            const QString key = request.params.value("key").trimmed();
            // The key is trimmed first, so one of spaces alone is refused like a missing one and
            // can't match every name.
            if (key.isEmpty()) return forPage(SimReply::envelope(QJsonValue(QJsonValue::Undefined), "A00001"));
            return forPage(SimReply::envelope(results(context.catalogue, key)));
        }
        return std::nullopt;
    }

private:
    // The bundled page reads these from its own file address.
    static SimReply forPage(SimReply reply) {
        // A page loaded from a file has a different origin from this server, and the browser would
        // withhold the reply from its script without this header. The refusal of an empty key goes
        // through here too, so the page can read its code.
        reply.headers.insert("Access-Control-Allow-Origin", "*");
        return reply;
    }

    static QJsonObject channelPage(const QJsonObject& catalogue, int channel) {
        QJsonArray sections;
        const QJsonArray albums = catalogue.value("albums").toArray();
        if (channel == 101) {
            QJsonArray focus;
            for (const QJsonValue& a : albums) {
                // One tile per album, its first episode. An album without episodes adds nothing.
                const QJsonArray first = tilesOf(a.toObject(), 1);
                if (!first.isEmpty()) focus.append(first.first());
            }
            sections.append(section(QString::fromUtf8("今日焦点"), focus));
        }
        for (const ChannelName& c : kChannels) {
            if (channel != 101 && channel != c.id) continue;
            QJsonArray tiles;
            for (const QJsonValue& a : albums) {
                if (a.toObject().value("categoryId").toInt() != c.id) continue;
                // Two albums of ten episodes each give 6 + 6 = 12 tiles in a home page section,
                // but 20 on the channel's own page.
                for (const QJsonValue& t : tilesOf(a.toObject(), channel == 101 ? 6 : 30)) tiles.append(t);
            }
            // A channel without tiles gets no section, while the focus section above is added even
            // when empty.
            if (!tiles.isEmpty()) sections.append(section(QString::fromUtf8("热播") + QString::fromUtf8(c.name), tiles));
        }
        return QJsonObject{{"channelId", QString::number(channel)},
                           {"name", channel == 101 ? QString::fromUtf8("推荐") : channelName(channel)},
                           {"sections", sections}};
    }

    static QJsonObject results(const QJsonObject& catalogue, const QString& key) {
        QJsonArray items;
        for (const QJsonValue& a : catalogue.value("albums").toArray()) {
            const QJsonObject album = a.toObject();
            const bool albumHit = album.value("albumName").toString().contains(key, Qt::CaseInsensitive);
            for (const QJsonValue& e : album.value("episodes").toArray()) {
                const QJsonObject episode = e.toObject();
                // A hit on the album name brings in all its episodes; otherwise only episodes
                // whose own name contains the key are listed. There is no paging, so total is the
                // number of items returned.
                if (albumHit || episode.value("name").toString().contains(key, Qt::CaseInsensitive)) {
                    items.append(tile(album, episode));
                }
            }
        }
        return QJsonObject{{"keyword", key}, {"total", items.size()}, {"items", items}};
    }
};

}  // namespace

std::unique_ptr<SimModule> makeSimPageModule() { return std::make_unique<SimPageModule>(); }
