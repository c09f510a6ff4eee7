/*
 * Serves the issue calendar of variety shows from the catalogue's episodes. Both paths go the same
 * way: match the path, check the method, find the show, then build the reply from its "issueDate"
 * values, which are cut by position and so must be written as YYYY-MM-DD. The module keeps no
 * state between requests.
 */
#include "tests/support/SimModule.h"

#include "tests/support/Catalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

// The dated issues of the catalogue's variety shows (videoType 2): which months
// of which years have issues ("/sdlst/<channel>/<source>/") and the issues of
// one month ("/sdvlst/<channel>/<source>/<yyyy><MM>/"). Failure replies for a
// test come from ServiceSimulator::setReply, which is asked first.
namespace {

class SimVarietyModule : public SimModule {
public:
    const char* name() const override { return "variety"; }

    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override {
        static const QRegularExpression kYearMonth("^/sdlst/([^/]+)/([^/]+)/$");
        static const QRegularExpression kMonth("^/sdvlst/([^/]+)/([^/]+)/([0-9]{4})([0-9]{2})/$");

        QRegularExpressionMatch m;
        if ((m = kYearMonth.match(request.path)).hasMatch()) {
            // The method is checked after the path, so a POST to one of these paths gets a 405
            // here instead of being passed on.
            if (!isGet(request)) return notAllowed();
            const QJsonObject show = varietyShow(context.catalogue, m.captured(1), m.captured(2));
            if (show.isEmpty()) return unknownShow();
            SimReply reply = SimReply::envelope(yearsAndMonths(show));
            // The latest date and the count stand beside the payload of the envelope, not inside
            // it, so they are added to the finished reply.
            return withLatestAndCount(reply, show);
        }
        if ((m = kMonth.match(request.path)).hasMatch()) {
            if (!isGet(request)) return notAllowed();
            const QJsonObject show = varietyShow(context.catalogue, m.captured(1), m.captured(2));
            if (show.isEmpty()) return unknownShow();
            return SimReply::envelope(issuesOf(show, m.captured(3) + m.captured(4)));
        }
        return std::nullopt;
    }

private:
    static bool isGet(const SimRequest& r) { return r.method == "GET" || r.method == "HEAD"; }

    static SimReply notAllowed() {
        return SimReply::text("<html><body><h1>405 Method Not Allowed</h1></body></html>", 405);
    }

    static SimReply unknownShow() { return SimReply::envelope(QJsonValue(QJsonValue::Undefined), "A00001"); }

    // The source finds the show, and the channel must then agree with its category. An empty album
    // reads as videoType 0 and is refused by the first check, so the callers need to test only for
    // an empty object.
    static QJsonObject varietyShow(const QJsonObject& catalogue, const QString& channelId, const QString& sourceId) {
        const QJsonObject show = Catalogue::albumBySource(catalogue, sourceId);
        if (show.value("videoType").toInt() != 2) return {};
        if (Catalogue::idText(show.value("categoryId")) != channelId) return {};
        return show;
    }

    // The year list also names the latest issue ("timestamp", YYYYMMDD and a
    // time) and how many issues there are ("count").
    static SimReply withLatestAndCount(const SimReply& reply, const QJsonObject& show) {
        QString latest;
        int count = 0;
        for (const QJsonValue& v : show.value("episodes").toArray()) {
            // Without its dashes "2024-03-15" becomes "20240315". With year, month and day at
            // fixed widths, comparing the strings puts the dates in time order.
            const QString date = v.toObject().value("issueDate").toString().remove('-');
            if (date.size() < 8) continue;
            ++count;
            if (date > latest) latest = date;
        }
        QJsonObject o = QJsonDocument::fromJson(reply.body).object();
        // The time of day is the same for every show: 20240315 gives "20240315200000".
        o.insert("timestamp", latest.left(8) + "200000");
        o.insert("count", QString::number(count));
        return SimReply::json(o);
    }

    // {"2024": ["03", "02", "01"], "2023": [...]}: months newest first, as the issues are listed.
    static QJsonObject yearsAndMonths(const QJsonObject& show) {
        QMap<QString, QJsonArray> years;
        for (const QJsonValue& v : show.value("episodes").toArray()) {
            const QString date = v.toObject().value("issueDate").toString();
            if (date.size() < 7) continue;
            // This must be a reference: the month is added to the array in the map, which
            // operator[] creates empty for a new year.
            QJsonArray& months = years[date.left(4)];
            // Several issues in a month list it once, at the place of the first. Issues of
            // 2024-03-15, 2024-03-08 and 2024-02-23 give "2024": ["03", "02"], so the order of
            // months is that of the episodes.
            if (!months.contains(date.mid(5, 2))) months.append(date.mid(5, 2));
        }
        QJsonObject data;
        for (auto it = years.begin(); it != years.end(); ++it) data.insert(it.key(), it.value());
        return data;
    }

    static QJsonArray issuesOf(const QJsonObject& show, const QString& yearMonth) {
        QJsonArray issues;
        for (const QJsonValue& v : show.value("episodes").toArray()) {
            const QJsonObject e = v.toObject();
            const QString date = e.value("issueDate").toString();
            // For "202403" the date "2024-03-15" gives "2024" + "03" and matches. An episode
            // without a date gives an empty string, which cannot equal the six digits of the path.
            // A month without issues, or one such as 13, yields an empty list and not an error.
            if (date.left(4) + date.mid(5, 2) != yearMonth) continue;
            issues.append(QJsonObject{
                {"tvId", e.value("tvId")},
                {"vid", e.value("vid")},
                {"videoName", e.value("name")},
                {"tvSbtitle", e.value("shortTitle")},
                {"tvYear", date},
                {"desc", e.value("desc")},
                {"timeLength", e.value("plen")},
                {"tvPicUrl", e.value("pic")},
                {"mdown", false},
            });
        }
        return issues;
    }
};

}  // namespace

std::unique_ptr<SimModule> makeSimVarietyModule() { return std::make_unique<SimVarietyModule>(); }
