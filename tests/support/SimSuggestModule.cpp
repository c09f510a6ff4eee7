// Search suggestions: "/suggest?key=<word>&limit=<n>" answers up to n entries
// for the catalogue's albums whose name holds the word: a keyword entry per
// album ("type" "keyword", "name", "aid") and, after them, a video entry per
// album's first episode ("type" "video", "name", "albumId", "tvId", "vid",
// "channelId"), in the envelope {"code": "A00000", "data": [...]}.
#include "tests/support/Catalogue.h"
#include "tests/support/SimModule.h"

#include <QJsonArray>

namespace {

class SimSuggestModule : public SimModule {
public:
    const char* name() const override { return "suggest"; }

    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override {
        if (request.path != QLatin1String("/suggest")) return std::nullopt;
        if (request.method != "GET") return SimReply::text("method not allowed", 405);
        const QString key = request.params.value("key").trimmed();
        bool ok = false;
        int limit = request.params.value("limit").toInt(&ok);
        if (!ok || limit <= 0) limit = 10;
        QJsonArray keywords;
        QJsonArray videos;
        if (!key.isEmpty()) {
            for (const QJsonValue& value : context.catalogue.value("albums").toArray()) {
                const QJsonObject album = value.toObject();
                const QString name = album.value("albumName").toString();
                if (!name.contains(key, Qt::CaseInsensitive)) continue;
                keywords.append(QJsonObject{{"type", "keyword"}, {"name", name},
                                            {"aid", Catalogue::idText(album.value("albumId"))}});
                const QJsonObject first = album.value("episodes").toArray().first().toObject();
                if (first.isEmpty()) continue;
                videos.append(QJsonObject{{"type", "video"},
                                          {"name", first.value("name").toString()},
                                          {"albumId", Catalogue::idText(album.value("albumId"))},
                                          {"tvId", Catalogue::idText(first.value("tvId"))},
                                          {"vid", first.value("vid").toString()},
                                          {"channelId", Catalogue::idText(album.value("categoryId"))}});
            }
        }
        QJsonArray data;
        for (const QJsonArray* part : {&keywords, &videos}) {
            for (const QJsonValue& entry : *part) {
                if (data.size() < limit) data.append(entry);
            }
        }
        return SimReply::json(QJsonObject{{"code", "A00000"}, {"data", data}});
    }
};

}  // namespace

std::unique_ptr<SimModule> makeSimSuggestModule() { return std::make_unique<SimSuggestModule>(); }
