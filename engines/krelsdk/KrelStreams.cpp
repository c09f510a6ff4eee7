/*
 * Turns a pair of video ids into a checked KrelStreamSet. The ids are vetted, built into a request
 * address, fetched with an asynchronous GET, and the reply text is parsed into the set handed to
 * `done`. A request refused up front calls `done` before resolveOverHttp returns; otherwise `done`
 * runs from the reply's finished handler, so the calling thread needs a running event loop.
 * Failure travels as a set whose `ok` is false, not as an exception. Requests made on the main
 * thread share one network manager.
 */
#include "engines/krelsdk/KrelStreams.h"

#include "engines/krelsdk/KrelLog.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

// Qt counts this as time without any bytes moving, so a slow but steady reply may take longer in
// total.
constexpr int kRequestTimeoutMs = 15000;
const QString kOkCode = QStringLiteral("A00000");

bool isWebAddress(const QString& text) {
    // Strict parsing rejects malformed text instead of repairing it. The host test below catches
    // addresses such as "http:clip.mp4", which have a scheme but name no server.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QNetworkAccessManager* mainThreadManager() {
    // The application object owns the manager and deletes it; QPointer then reads null, so a later
    // application object gets a new manager instead of a dangling pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return manager;
}

} // namespace

KrelStreamSet KrelStreamSet::parse(const QByteArray& reply) {
    KrelStreamSet set;
    QByteArray text = reply.trimmed();
    const qsizetype brace = text.indexOf('{');
    if (brace < 0) {
        return set;
    }
    // The service answers as a script assignment; only that prefix is allowed before the object.
    static const QRegularExpression kAssignment(QStringLiteral("^var\\s+[A-Za-z_][A-Za-z0-9_]*\\s*=$"));
    // For `var ipadUrl={...};` the prefix is "var ipadUrl=" and matches; bare JSON leaves it
    // empty. An HTML page that merely contains a brace stops here.
    const QString prefix = QString::fromUtf8(text.left(brace)).trimmed();
    if (!prefix.isEmpty() && !kAssignment.match(prefix).hasMatch()) {
        return set;
    }
    text = text.mid(brace);
    // The JSON parser refuses anything after the closing brace, so the script's semicolon has to
    // go first.
    while (text.endsWith(';')) {
        text.chop(1);
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return set;
    }
    const QJsonObject root = doc.object();
    // Stored before the check, so a refusal still carries its code. It is kept on success too:
    // `ok`, not an empty code, tells success.
    set.serverCode = root.value(QStringLiteral("code")).toString();
    if (set.serverCode != kOkCode) {
        return set;
    }
    const QJsonObject data = root.value(QStringLiteral("data")).toObject();
    set.data = data.toVariantMap();

    for (const QJsonValue& value : data.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = value.toObject();
        KrelStream stream;
        // A missing or non-numeric bid becomes -1 and is dropped below, while 0 is a valid bit
        // stream.
        stream.bitStream = s.value(QStringLiteral("bid")).toInt(-1);
        stream.url = s.value(QStringLiteral("url")).toString();
        stream.width = s.value(QStringLiteral("width")).toInt();
        stream.height = s.value(QStringLiteral("height")).toInt();
        // The first usable entry for a bid wins. Only accepted entries count, so one with a bad
        // address does not block a later good one with the same bid.
        const bool known = std::any_of(set.streams.cbegin(), set.streams.cend(),
                                       [&](const KrelStream& k) { return k.bitStream == stream.bitStream; });
        if (stream.bitStream >= 0 && !known && isWebAddress(stream.url)) {
            set.streams.append(stream);
        }
    }
    std::sort(set.streams.begin(), set.streams.end(),
              [](const KrelStream& a, const KrelStream& b) { return a.bitStream < b.bitStream; });

    const QString defaultUrl = data.value(QStringLiteral("url")).toString();
    if (isWebAddress(defaultUrl)) {
        set.defaultUrl = defaultUrl;
    }

    const QJsonObject preroll = data.value(QStringLiteral("preroll")).toObject();
    const QString prerollUrl = preroll.value(QStringLiteral("url")).toString();
    if (isWebAddress(prerollUrl)) {
        set.prerollUrl = prerollUrl;
        const QString click = preroll.value(QStringLiteral("click_through_url")).toString();
        set.prerollClickUrl = isWebAddress(click) ? click : QString();
        // A negative length becomes 0, which means as long as the clip.
        set.prerollDurationMs = std::max(0, preroll.value(QStringLiteral("duration")).toInt());
    }

    QJsonArray pauseAds;
    for (const QJsonValue& value : data.value(QStringLiteral("pause_ad")).toArray()) {
        QJsonObject ad = value.toObject();
        if (!isWebAddress(ad.value(QStringLiteral("url")).toString())) {
            continue;
        }
        // A bad click address costs the entry only its link; a bad picture address above drops the
        // whole entry.
        if (!isWebAddress(ad.value(QStringLiteral("click_through_url")).toString())) {
            ad.remove(QStringLiteral("click_through_url"));
        }
        pauseAds.append(ad);
    }
    if (!pauseAds.isEmpty()) {
        set.pauseAdJson = QJsonDocument(QJsonObject{{QStringLiteral("pause_ad"), pauseAds}}).toJson(QJsonDocument::Compact);
    }

    const QJsonObject preview = data.value(QStringLiteral("try_and_see")).toObject();
    const qint64 previewEnd = preview.value(QStringLiteral("end")).toInteger();
    if (previewEnd > 0) {
        set.previewEndMs = previewEnd;
        // Going through QVariant accepts both 2 and "2" as the text "2"; QJsonValue::toString()
        // would give an empty string for the number.
        set.previewTipType = preview.value(QStringLiteral("tip_type")).toVariant().toString();
    }

    // A default address alone is enough to play; a pre-roll alone is not.
    set.ok = !set.streams.isEmpty() || !set.defaultUrl.isEmpty();
    return set;
}

bool KrelStreams::isSafeId(const QString& id) {
    static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return kSafe.match(id).hasMatch();
}

QUrl KrelStreams::requestUrl(const QString& host, const QString& tvId, const QString& vid, const KrelViewer& viewer) {
    // Ids go in unescaped, so callers must check them with isSafeId() first.
    QUrl url(host + QStringLiteral("/m/") + tvId + QLatin1Char('/') + vid + QLatin1Char('/'));
    if (!viewer.deviceId.isEmpty()) {
        // Encoding keeps a device id such as "a&b" a single value, "a%26b".
        url.setQuery(QStringLiteral("uuid=") + QString::fromLatin1(QUrl::toPercentEncoding(viewer.deviceId)),
                     QUrl::StrictMode);
    }
    // Names are not looked up: QHostAddress is null for them, so "localhost" is compared as text.
    const QHostAddress address(url.host());
    const bool loopback = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                          (!address.isNull() && address.isLoopback());
    // The cookie goes in a header: never in the clear to another machine.
    if (!viewer.cookie.isEmpty() && !loopback && url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        url.setScheme(QStringLiteral("https"));
        // An explicit 80 would send TLS to the plain port; -1 selects the https default. Other
        // ports, such as 8080, stay.
        if (url.port() == 80) url.setPort(-1);
    }
    return url;
}

void KrelStreams::resolveOverHttp(const QString& host, const QString& tvId, const QString& vid, const KrelViewer& viewer,
                                  KrelStreamDone done) {
    if (!isSafeId(tvId) || !isSafeId(vid)) {
        KrelLog::warning(QStringLiteral("streams: refused ids that cannot go into a request path"));
        done(KrelStreamSet{});
        return;
    }
    if (host.isEmpty() || !QCoreApplication::instance()) {
        KrelLog::warning(QStringLiteral("streams: no video information host is set"));
        done(KrelStreamSet{});
        return;
    }
    const QUrl url = requestUrl(host, tvId, vid, viewer);
    const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    // A manager may be used only on the thread it lives on, so other threads get one for this
    // single request.
    QNetworkAccessManager* manager = onMain ? mainThreadManager() : new QNetworkAccessManager;
    QNetworkRequest request(url);
    request.setTransferTimeout(kRequestTimeoutMs);
    if (!viewer.cookie.isEmpty()) {
        // Encoded, so no character of it can end the header or add a cookie.
        request.setRawHeader("Cookie", "P00001=" + QUrl::toPercentEncoding(viewer.cookie));
    }
    QNetworkReply* reply = manager->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done, onMain, manager] {
        // Deletion waits for the event loop, so the reply can still be read below, although the
        // manager owns it.
        reply->deleteLater();
        if (!onMain) {
            manager->deleteLater();
        }
        // Qt reports no error for a 204, for example, so the status is checked as well; it is 0
        // when no HTTP answer came.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            KrelLog::warning(QStringLiteral("streams: request failed (%1, HTTP %2)")
                                 .arg(reply->errorString()).arg(status));
            done(KrelStreamSet{});
            return;
        }
        done(KrelStreamSet::parse(reply->readAll()));
    });
}
