#include "tests/support/SimModule.h"

#include "tests/support/Catalogue.h"

#include <QJsonArray>
#include <QRegularExpression>

// What the player reads with plain GETs: the album's episode list with its
// orders ("/r/dolv/album/b/<album>/json/", under "video_list"/"video") and the
// video information of one episode ("/vi/<tv>/<vid>/", a flat object whose
// "st" is 200). Unknown albums and episodes, and the POST forms of both
// paths, are left to the core endpoints.
namespace {

class SimPlayerModule : public SimModule {
public:
    const char* name() const override { return "player"; }

    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override {
        if (request.method != "GET" && request.method != "HEAD") return std::nullopt;
        static const QRegularExpression kAlbumList("^/r/dolv/album/b/([^/]+)/json/$");
        static const QRegularExpression kVideoInfo("^/vi/([^/]+)/([^/]+)/$");
        QRegularExpressionMatch m;
        if ((m = kAlbumList.match(request.path)).hasMatch()) return albumList(context, m.captured(1));
        if ((m = kVideoInfo.match(request.path)).hasMatch()) return videoInfo(context, m.captured(1), m.captured(2));
        return std::nullopt;
    }

private:
    static std::optional<SimReply> albumList(const SimContext& context, const QString& albumId) {
        const QJsonObject album = Catalogue::album(context.catalogue, albumId);
        if (album.isEmpty()) return std::nullopt;
        QJsonArray videos;
        for (const QJsonValue& value : album.value("episodes").toArray()) {
            const QJsonObject e = value.toObject();
            // Trailers and previews are not episodes of the album.
            if (!e.value("effect").toBool()) continue;
            videos.append(QJsonObject{
                {"album_id", album.value("albumId")},
                {"tv_id", e.value("tvId")},
                {"vid", e.value("vid")},
                {"video_order", e.value("order")},
                {"tv_name", e.value("name")},
                {"video_image", e.value("pic")},
                {"is_purchase", e.value("isPurchase")},
                {"categoryId", album.value("categoryId")},
            });
        }
        return SimReply::json(QJsonObject{{"code", "A00000"}, {"video_list", QJsonObject{{"video", videos}}}});
    }

    static std::optional<SimReply> videoInfo(const SimContext& context, const QString& tvId, const QString& vid) {
        QJsonObject album;
        const QJsonObject e = Catalogue::episode(context.catalogue, tvId, &album);
        if (e.isEmpty() || e.value("vid").toString() != vid) return std::nullopt;
        const bool variety = album.contains("sourceId");
        const bool purchase = e.value("isPurchase").toBool();
        return SimReply::json(QJsonObject{
            {"st", 200},
            {"vn", e.value("name")},
            {"fl", QJsonArray{QJsonObject{{"t", 1}, {"c", e.value("shortTitle")}}}},
            {"sid", variety ? album.value("sourceId").toString().toLongLong() : 0},
            {"aid", album.value("albumId")},
            {"plg", e.value("plen")},
            {"idl", e.value("effect").toBool() && !purchase},
            {"mdown", purchase},
            {"exclusive", album.value("exclusive")},
            {"c", album.value("categoryId")},
            {"vu", context.baseUrl + "/v/" + Catalogue::idText(e.value("tvId")) + ".html"},
            {"vpic", e.value("pic")},
            {"previewImageUrl", context.baseUrl + "/img/preview-" + Catalogue::idText(e.value("tvId")) + ".jpg"},
            {"s", variety ? album.value("albumName") : QJsonValue("")},
            {"an", album.value("albumName")},
        });
    }
};

}  // namespace

std::unique_ptr<SimModule> makeSimPlayerModule() { return std::make_unique<SimPlayerModule>(); }
