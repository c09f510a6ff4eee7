#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// One bit stream of an online video.
struct KrelStream {
    int bitStream = 0;
    QString url;
    int width = 0;
    int height = 0;
};

// What the service answers for the streams of one video.
struct KrelStreamSet {
    bool ok = false;
    // Set when the service itself refused ("A00001" ...); empty when no
    // usable reply arrived at all.
    QString serverCode;
    QString defaultUrl;           // the service's own choice among the streams
    QList<KrelStream> streams;    // ascending by bit stream
    // An advertisement to play before the movie; empty for none.
    QString prerollUrl;
    QString prerollClickUrl;
    int prerollDurationMs = 0;    // 0: as long as the clip
    // The pause advertisements, {"pause_ad": [...]} as compact JSON; empty
    // for none. Entries without a web address for their picture are dropped.
    QByteArray pauseAdJson;
    // The free preview of a paid video the viewer may not watch in full
    // ("try_and_see": {"end": ms, "tip_type": text}); 0 for none.
    qint64 previewEndMs = 0;
    QString previewTipType;
    QVariantMap data;             // the reply's "data" as it stands

    // Reads the service's reply text ("var ipadUrl={...}" or bare JSON).
    // Only http and https addresses are taken: anything else in a reply is
    // dropped, so a reply cannot make the engine open local files or other
    // protocols.
    static KrelStreamSet parse(const QByteArray& reply);
};

// Who asks for the streams: the service answers a paid video in full only
// to a member or to whoever bought it, and otherwise with its free preview.
struct KrelViewer {
    QString deviceId;  // the movie's "uuid"
    QString cookie;    // the signed-in user's "passport_cookie"; empty when signed out
};

// Completes with the streams of (tvId, vid); may be called on any thread,
// at most once.
using KrelStreamDone = std::function<void(const KrelStreamSet&)>;
// Asks for the streams of (tvId, vid). Called on the thread that prepares
// the movie (the main thread).
using KrelStreamResolver =
    std::function<void(const QString& tvId, const QString& vid, const KrelViewer& viewer, KrelStreamDone done)>;

namespace KrelStreams {

// The built-in resolver: GET "<host>/m/<tvId>/<vid>/?uuid=<device>" with
// QNetworkAccessManager on the calling thread, the signed-in user's cookie
// going as the cookie "P00001" (never in the address, which logs may show).
// Ids other than letters, digits, '-' and '_' are refused without a request.
void resolveOverHttp(const QString& host, const QString& tvId, const QString& vid, const KrelViewer& viewer,
                     KrelStreamDone done);

// True for ids that may go into a request path.
bool isSafeId(const QString& id);

// The address resolveOverHttp asks; with the viewer's cookie it is https
// (port 80 dropped) whatever the host says, unless the host is loopback.
QUrl requestUrl(const QString& host, const QString& tvId, const QString& vid, const KrelViewer& viewer);

} // namespace KrelStreams
