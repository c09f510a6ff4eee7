/*
 * Turns a typed word into a request to the suggest service and its JSON reply into a list of
 * suggestions. fetch() numbers each request and passes a reply on only if no later fetch() or
 * cancel() has changed the number. parse() drops unusable entries one by one, so a bad entry does
 * not cost the rest of the list.
 */
#include "search/SearchSuggestClient.h"

#include "platform/Numbers.h"
#include "foundation/ServiceConfig.h"
#include "platform/HttpClient.h"
#include "search/SearchLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

namespace {

constexpr int kTimeoutMs = 10000;

// Accepts an id sent as a JSON number or as a string: 12345 and "12345" give the same text. A
// missing or null value gives an empty string.
QString idText(const QJsonValue& value) {
    if (value.isDouble()) {
        const auto n = Numbers::integerOf<qint64>(value.toDouble());
        return n ? QString::number(*n) : QString();
    }
    return value.toString();
}

// The whole text must match: for "[0-9]{1,20}", "123" passes while "12a" and the empty string
// fail.
bool isId(const QString& text, const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)))
        .match(text)
        .hasMatch();
}

}  // namespace

// The album id, episode id and play source are put in even when empty; the other keys appear only
// when they have a value.
QVariantMap SearchSuggestion::playDictionary() const {
    QVariantMap dictionary{{QStringLiteral("albumid"), albumId},
                           {QStringLiteral("tvid"), tvId},
                           {QStringLiteral("playsource"), kPlaySource}};
    if (!vid.isEmpty()) dictionary.insert(QStringLiteral("vid"), vid);
    if (!channelId.isEmpty()) dictionary.insert(QStringLiteral("channelid"), channelId);
    if (!name.isEmpty()) dictionary.insert(QStringLiteral("name"), name);
    return dictionary;
}

SearchSuggestClient::SearchSuggestClient(QObject* parent) : QObject(parent) {}

QUrl SearchSuggestClient::suggestUrl(const QString& keyword) {
    // Joined, not arg()-ed: the encoded word holds "%1"-like sequences.
    const QString pathAndQuery = QStringLiteral("/suggest?key=") + ServiceConfig::percentEncoded(keyword) +
                                 QStringLiteral("&limit=") + QString::number(kLimit) + QStringLiteral("&src=") +
                                 ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey());
    return ServiceConfig::instance().url(QStringLiteral("suggest"), pathAndQuery);
}

QList<SearchSuggestion> SearchSuggestClient::parse(const QByteArray& body) {
    QList<SearchSuggestion> out;
    // Malformed JSON, or a reply without a "data" array, ends as an empty array here, so the
    // result is an empty list and no error.
    const QJsonArray data = QJsonDocument::fromJson(body).object().value(QLatin1String("data")).toArray();
    for (const QJsonValue& value : data) {
        const QJsonObject entry = value.toObject();
        SearchSuggestion s;
        s.name = entry.value(QLatin1String("name")).toString().trimmed();
        if (s.name.isEmpty()) continue;
        // Any other type, or none, makes the entry a keyword.
        if (entry.value(QLatin1String("type")).toString() == QLatin1String("video")) {
            s.kind = SearchSuggestion::Kind::Video;
            s.albumId = idText(entry.value(QLatin1String("albumId")));
            s.tvId = idText(entry.value(QLatin1String("tvId")));
            s.vid = entry.value(QLatin1String("vid")).toString();
            s.channelId = idText(entry.value(QLatin1String("channelId")));
            // The ids go on to the player and the service's paths.
            if (!isId(s.albumId, "[0-9]{1,20}") || !isId(s.tvId, "[0-9]{1,20}") ||
                !isId(s.vid, "[0-9A-Za-z]{0,64}") || !isId(s.channelId, "[0-9]{0,10}")) {
                continue;
            }
        } else {
            s.aid = idText(entry.value(QLatin1String("aid")));
        }
        out.append(s);
        // Counts kept entries only: of twelve entries with two nameless, all ten others are
        // returned.
        if (out.size() == kLimit) break;
    }
    return out;
}

// done must be callable. It runs at most once per call, and not at all for a superseded request.
void SearchSuggestClient::fetch(const QString& keyword, Done done) {
    const quint64 generation = ++m_generation;
    QPointer<SearchSuggestClient> self(this);
    HttpClient::shared().send(
        HttpRequest::get(suggestUrl(keyword), kTimeoutMs),
        [self, generation, keyword, done](const HttpResponse& response) {
            // After fetching "a" as 1 and "ab" as 2, the reply for "a" finds m_generation at 2 and
            // stops. self is tested first because the number is read through it.
            if (!self || generation != self->m_generation) return;
            if (response.transferFailed() || response.status != 200) {
                qCInfo(lcSearch).noquote() << "suggestions failed:" << response.status << response.errorString;
                // A failure reaches the caller as an empty list, just like a word with no
                // suggestions.
                done(keyword, {});
                return;
            }
            done(keyword, parse(response.body));
        },
        this);
}
