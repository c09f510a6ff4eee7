/*
 * Finds the issue dates of variety episodes by walking a source's calendar one request at a time.
 * The first request fetches the years with their months; then each month's episode list is
 * fetched, newest year first, and the ids still wanted are looked up in it. Each step starts from
 * the reply to the one before and carries the remaining ids along as its own copy, so no state is
 * shared between walks. The walk ends when all ids are found, the calendar runs out, or a request
 * or its envelope fails.
 */
#include "foundation/Utils.h"

#include "foundation/AppLog.h"
#include "platform/HttpClient.h"
#include "foundation/ServiceConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>

namespace {

QUrl videoInfoUrl(const QString& pathAndQuery) {
    return ServiceConfig::instance().url(QStringLiteral("videoInfo"), pathAndQuery);
}

QString encodedSourceKey() { return ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey()); }

// One GET whose fresh answer is read by the envelope reading rule.
void getAndRead(const QUrl& url, const Utils::VarietyReplyHandler& result) {
    HttpClient::shared().send(HttpRequest::get(url), [result](const HttpResponse& response) {
        // A cached answer may be followed by the fresh one; reading both would fork the chain.
        if (response.fromCache) return;
        // A transfer that broke off has an error text and code, a completed one with a bad status
        // just the status. Either way the handler gets nullopt, the same as for an unparsable
        // body.
        if (response.transferFailed() || !response.isHttpSuccess()) {
            const QString error = response.transferFailed()
                                      ? QStringLiteral("%1 (%2)").arg(response.errorString).arg(response.errorCode)
                                      : QStringLiteral("HTTP status %1").arg(response.status);
            qCWarning(lcApp).noquote() << QStringLiteral("ERROR:%1").arg(error);
            if (result) result(std::nullopt);
            return;
        }
        if (result) result(Utils::parseResponsedDataToDictionary(response));
    });
}

// Brings ids to one text form, so that a tvId sent as 123 matches a wanted "123". Other types give
// an empty text, which the episode lookup skips.
QString idText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // toInteger() yields 0 for a number that is not whole: 2.5 is compared with 0, differs,
        // and is written with up to 17 digits instead.
        if (d == double(value.toInteger())) return QString::number(value.toInteger());
        return QString::number(d, 'g', 17);
    }
    return QString();
}

// The listed issues are the newest ones, so the newest years go first.
QList<QString> yearOrder(const QJsonObject& yearDic) {
    QList<QString> years = yearDic.keys();
    // Compared as text, which is also the numeric order for four-digit years: "2024", "2023",
    // "2009". The steps rebuild this list from the same object, so a year index keeps its meaning
    // along the walk.
    std::sort(years.begin(), years.end(), std::greater<QString>());
    return years;
}

QList<QString> monthsOf(const QJsonValue& value) {
    QList<QString> months;
    // Months stay in the order of the reply; they are not sorted.
    for (const QJsonValue& month : value.toArray()) months.append(idText(month));
    return months;
}

}  // namespace

// Passes on the parsed reply as it is; checking the envelope is up to the handler.
void Utils::queryYearAndMonthInfoByChannelId(const QString& channelId, const QString& sourceCode,
                                             VarietyReplyHandler result) {
    getAndRead(videoInfoUrl(QStringLiteral("/sdlst/%1/%2/?src=%3")
                                .arg(ServiceConfig::percentEncoded(channelId), ServiceConfig::percentEncoded(sourceCode),
                                     encodedSourceKey())),
               result);
}

// Year and month are joined without a separator: "2024" and "05" give "202405" in the address.
void Utils::queryVarietyDetailInfoByChannelId(const QString& channelId, const QString& sourceCode, const QString& year,
                                              const QString& month, VarietyReplyHandler result) {
    getAndRead(videoInfoUrl(QStringLiteral("/sdvlst/%1/%2/%3%4/?src=%5")
                                .arg(ServiceConfig::percentEncoded(channelId), ServiceConfig::percentEncoded(sourceCode),
                                     ServiceConfig::percentEncoded(year), ServiceConfig::percentEncoded(month),
                                     encodedSourceKey())),
               result);
}

// Entry point of the walk. `result` is called once for each id found, with a map of that one id to
// its date. There is no closing call, and nothing is reported when the arguments are empty, a
// request fails or an id does not turn up.
void Utils::queryVarietyVideoYearAndMonthByChannelId(const QString& channelId, const QString& sourceCode,
                                                     const QList<QString>& tvidArray, VarietyDateHandler result) {
    if (tvidArray.isEmpty() || channelId.isEmpty() || sourceCode.isEmpty()) return;
    // Used as a set: a repeated id takes one entry and is therefore reported once.
    QVariantMap pending;
    for (const QString& tvid : tvidArray) {
        // An empty id names no episode (and would match an episode without one).
        if (!tvid.isEmpty()) pending.insert(tvid, tvid);
    }
    if (pending.isEmpty()) return;

    queryYearAndMonthInfoByChannelId(channelId, sourceCode,
                                     [channelId, sourceCode, pending, result](const std::optional<QJsonValue>& reply) {
                                         // Without a calendar there is nothing to walk, so it ends
                                         // here.
                                         if (!reply || !isSuccessEnvelope(*reply)) return;
                                         const QJsonObject years = envelopeData(*reply).toObject();
                                         queryVarietyDetailInfoByChannelId(channelId, sourceCode, years, 0, pending,
                                                                           result);
                                     });
}

// Starts one year at its first month. An index past the last year is the normal end of the walk.
void Utils::queryVarietyDetailInfoByChannelId(const QString& channelId, const QString& sourceCode,
                                              const QJsonObject& yearDic, int yearIndex, const QVariantMap& queryTvid,
                                              VarietyDateHandler result) {
    const QList<QString> years = yearOrder(yearDic);
    if (yearIndex < 0 || yearIndex >= years.size()) return;
    queryVarietyDetailInfoByChannelId(channelId, sourceCode, yearDic, yearIndex,
                                      monthsOf(yearDic.value(years.at(yearIndex))), 0, queryTvid, result);
}

void Utils::queryVarietyDetailInfoByChannelId(const QString& channelId, const QString& sourceCode,
                                              const QJsonObject& yearDic, int yearIndex,
                                              const QList<QString>& monthArray, int monthIndex,
                                              const QVariantMap& queryTvid, VarietyDateHandler result) {
    // Past the last month the walk moves on to the next year, which begins again at month 0. A
    // year with no months takes this way at once, without a request.
    if (monthIndex < 0 || monthIndex >= monthArray.size()) {
        queryVarietyDetailInfoByChannelId(channelId, sourceCode, yearDic, yearIndex + 1, queryTvid, result);
        return;
    }
    const QString year = yearOrder(yearDic).value(yearIndex);
    // The text year selects the overload that sends a single request. The lambda copies what it
    // needs, since it runs after this call has returned.
    queryVarietyDetailInfoByChannelId(
        channelId, sourceCode, year, monthArray.at(monthIndex),
        [=](const std::optional<QJsonValue>& reply) {
            // A failed month ends the whole walk, not just that month; ids already found have been
            // reported by then.
            if (!reply || !isSuccessEnvelope(*reply)) return;
            QVariantMap pending = queryTvid;
            for (const QJsonValue& item : envelopeData(*reply).toArray()) {
                const QJsonObject episode = item.toObject();
                const QString tvid = idText(episode.value(QLatin1String("tvId")));
                if (tvid.isEmpty() || !pending.contains(tvid)) continue;
                // Taken out before reporting, so an id listed a second time, in this month or a
                // later one, is not reported again.
                pending.remove(tvid);
                // Without "tvYear" the entry holds no value, but the id is found all the same.
                if (result) result(QVariantMap{{tvid, episode.value(QLatin1String("tvYear")).toVariant()}});
                if (pending.isEmpty()) break;
            }
            // Stops early, sparing the requests for older months once nothing is left to find.
            if (pending.isEmpty()) return;
            queryVarietyDetailInfoByChannelId(channelId, sourceCode, yearDic, yearIndex, monthArray, monthIndex + 1,
                                              pending, result);
        });
}
