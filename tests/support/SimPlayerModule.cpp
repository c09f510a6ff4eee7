/*
 * Answers the player's reads from the test catalogue and draws seek-preview sprites on demand.
 * handle() matches the path against three patterns and hands the captured ids to one builder each;
 * an empty optional means the request is not taken here. Album lists and video information are
 * built afresh for each request, while finished sprites stay in a map guarded by a mutex. The
 * video information gives out the address from which a client forms the sprite paths.
 */
#include "tests/support/SimModule.h"

#include "tests/support/Catalogue.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

#include <mutex>

// What the player reads with plain GETs: the album's episode list with its
// orders ("/r/dolv/album/b/<album>/json/", under "video_list"/"video") and the
// video information of one episode ("/vi/<tv>/<vid>/", a flat object whose
// "st" is 200), and the seek-preview sprites of an episode's preview address
// ("/img/preview-<tv>_160_90_<n>.jpg": 1600 x 900, a 160 x 90 tile per 10 s,
// sprite n from 1000 (n - 1) s; each tile's colour follows its time, and a
// bar along its foot grows with it, so tiles can be told apart). Unknown
// albums and episodes, and the POST forms of both paths, are left to the
// core endpoints.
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
        static const QRegularExpression kSprite("^/img/preview-([0-9]+)_160_90_([0-9]+)\\.jpg$");
        // The pattern does not limit the number of digits, but toInt() gives 0 for a number too
        // large for an int, and sprite() answers 0 with a 404.
        if ((m = kSprite.match(request.path)).hasMatch()) return sprite(context, m.captured(1), m.captured(2).toInt());
        return std::nullopt;
    }

private:
    std::optional<SimReply> sprite(const SimContext& context, const QString& tvId, int n) {
        const QJsonObject e = Catalogue::episode(context.catalogue, tvId);
        const qint64 seconds = e.value("plen").toInteger();
        // Rounds up so that a partly filled last sprite counts: a plen of 2500 gives 3499 / 1000 =
        // 3 sprites, 1000 gives exactly 1, and 0 gives none.
        const int count = int((seconds + 999) / 1000);
        if (e.isEmpty() || n < 1 || n > count) return SimReply::text("not found", 404, "text/plain");
        const QString key = tvId + "_" + QString::number(n);
        // The lock is held while a missing sprite is drawn, so two requests for the same one
        // cannot both draw it, and the reply is built before the lock is released.
        std::lock_guard lock(m_mutex);
        auto it = m_sprites.constFind(key);
        if (it == m_sprites.constEnd()) it = m_sprites.insert(key, spriteBytes(n));
        return SimReply::text(*it, 200, "image/jpeg");
    }

    static QByteArray spriteBytes(int n) {
        QImage image(1600, 900, QImage::Format_RGB32);
        for (int tile = 0; tile < 100; ++tile) {
            const int seconds = (n - 1) * 1000 + tile * 10;
            // The hue moves 37 degrees per tile; 37 and 360 share no factor, so no hue returns
            // within 360 successive tiles. Tile 3 of sprite 2 starts at 1030 s: 103 * 37 = 3811,
            // and 3811 % 360 = 211.
            const QColor colour = QColor::fromHsv((seconds / 10 * 37) % 360, 170, 200);
            const int x0 = (tile % 10) * 160;
            const int y0 = (tile / 10) * 90;
            for (int y = 0; y < 90; ++y) {
                for (int x = 0; x < 160; ++x) {
                    // The bar fills the lowest 10 rows: 16 pixels wide in tile 0, 16 + 72 = 88 in
                    // tile 50 and the full 160 in tile 99. It starts small again in the next
                    // sprite.
                    const bool bar = y >= 80 && x < 16 + tile * 144 / 99;
                    image.setPixel(x0 + x, y0 + y, bar ? qRgb(255, 255, 255) : colour.rgb());
                }
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Qt reads and writes JPEG through a plugin that may not be installed, while PNG support
        // is built into Qt Gui.
        if (!image.save(&buffer, "JPEG", 85)) image.save(&buffer, "PNG");
        return bytes;
    }

    std::mutex m_mutex;
    QHash<QString, QByteArray> m_sprites;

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
        // Both ids must name the same episode: a known tvId with another vid is not taken here.
        if (e.isEmpty() || e.value("vid").toString() != vid) return std::nullopt;
        // A sourceId marks the album as a variety show; any other album gets 0 as "sid" and an
        // empty "s".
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
            {"mdown", purchase || e.value("memberDownload").toBool()},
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
