/*
 * Describes the advertisements as JSON for other replies and serves the pictures and pages those
 * descriptions point at. The two functions put the base address in front of paths that the
 * module's handler compares literally, so a path changed in one place must be changed in the
 * other. Nothing is stored: each reply comes from the request and its context alone.
 */
#include "tests/support/SimAdModule.h"

#include "tests/support/Catalogue.h"
#include "tests/support/SimModule.h"

#include <QBuffer>
#include <QImage>

namespace SimAds {

// A missing or non-numeric categoryId reads as 0, so such an album gets the empty object, just
// like any category other than 1.
QJsonObject prerollFor(const QJsonObject& album, const QString& baseUrl) {
    // The film comes with a one-second pre-roll advertisement.
    if (album.value("categoryId").toInt() != 1) return {};
    return QJsonObject{{"url", baseUrl + "/clips/" + Catalogue::clipFileName("clip-b", 1)},
                       {"duration", 1000},
                       {"click_through_url", baseUrl + "/ads/landing"}};
}

// Unlike the pre-roll this does not look at the category: any album with content gets the one
// advertisement, and an empty one gets an empty array.
QJsonArray pauseAdsFor(const QJsonObject& album, const QString& baseUrl) {
    if (album.isEmpty()) return {};
    return QJsonArray{QJsonObject{{"ad_id", kPauseAdId},
                                  {"url", baseUrl + "/ads/pause.png"},
                                  {"click_through_url", baseUrl + "/ads/landing"}}};
}

}  // namespace SimAds

namespace {

class SimAdModule : public SimModule {
public:
    const char* name() const override { return "ads"; }
    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override {
        if (request.path == QLatin1String(SimAds::kSkipPanelResourcePath)) {
            // Only for this client: the source key must come along.
            if (request.params.value(QStringLiteral("src")).isEmpty()) return SimReply::text("no src", 400);
            const QJsonObject kvs{{"picurl", context.baseUrl + "/ads/skip.png"}, {"url", context.baseUrl + "/ads/order"}};
            // The client finds the two addresses under items[0].kvs, so the nesting has to stay
            // even for a single entry.
            return SimReply::json(QJsonObject{{"code", "A00000"}, {"items", QJsonArray{QJsonObject{{"kvs", kvs}}}}});
        }
        if (request.path == QLatin1String("/ads/pause.png") || request.path == QLatin1String("/ads/skip.png")) {
            const bool pause = request.path == QLatin1String("/ads/pause.png");
            // The two pictures differ in size and colour, 455x350 for the pause one and 480x290
            // for the skip panel, so they can be told apart on screen.
            QImage picture(pause ? 455 : 480, pause ? 350 : 290, QImage::Format_RGB32);
            picture.fill(pause ? QColor(0xe8, 0xb6, 0x4c) : QColor(0x48, 0xb3, 0x00));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // The format is named because a buffer has no file name to take it from, and the
            // buffer must be open for writing before this.
            picture.save(&buffer, "PNG");
            return SimReply::text(png, 200, "image/png");
        }
        if (request.path == QLatin1String("/ads/landing") || request.path == QLatin1String("/ads/order")) {
            return SimReply::text("<html><body>advertiser</body></html>");
        }
        return std::nullopt;
    }
};

}  // namespace

// The class is local to this file, so this function is the only way to create the module.
std::unique_ptr<SimModule> makeSimAdModule() { return std::make_unique<SimAdModule>(); }
