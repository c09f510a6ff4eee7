#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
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
    QVariantMap data;             // the reply's "data" as it stands

    // Reads the service's reply text ("var ipadUrl={...}" or bare JSON).
    // Only http and https addresses are taken: anything else in a reply is
    // dropped, so a reply cannot make the engine open local files or other
    // protocols.
    static KrelStreamSet parse(const QByteArray& reply);
};

// Completes with the streams of (tvId, vid); may be called on any thread,
// at most once.
using KrelStreamDone = std::function<void(const KrelStreamSet&)>;
// Asks for the streams of (tvId, vid). Called on the thread that prepares
// the movie (the main thread).
using KrelStreamResolver = std::function<void(const QString& tvId, const QString& vid, KrelStreamDone done)>;

namespace KrelStreams {

// The built-in resolver: GET "<host>/m/<tvId>/<vid>/" with
// QNetworkAccessManager on the calling thread. Ids other than letters,
// digits, '-' and '_' are refused without a request.
void resolveOverHttp(const QString& host, const QString& tvId, const QString& vid, KrelStreamDone done);

// True for ids that may go into a request path.
bool isSafeId(const QString& id);

} // namespace KrelStreams
