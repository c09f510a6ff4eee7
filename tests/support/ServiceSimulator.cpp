/*
 * Stands in for the client's web services on a loopback port, so that tests can set replies and
 * inspect what was sent. Each request becomes a SimRequest and is recorded, then goes to a route
 * set by the test, else to the first module that answers, else to the built-in replies made from
 * the catalogue. The reply waits out its delay, is recorded as an exchange and is passed to
 * httplib. Server threads and the test share the records, routes and pictures under one mutex.
 * Call start() before anything that needs the port, such as writing the hosts file.
 */
#include "tests/support/ServiceSimulator.h"

#include "tests/support/SimAccountModule.h"

#include "tests/support/SimAdModule.h"
#include "tests/support/SimModule.h"

#include "tests/support/Catalogue.h"

#include <httplib.h>

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

// ---- replies ---------------------------------------------------------------

SimReply SimReply::json(const QJsonObject& o, int status) {
    SimReply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

SimReply SimReply::envelope(const QJsonValue& data, const QString& code) {
    QJsonObject o{{"code", code}};
    // An undefined value leaves "data" out, for replies that lack it.
    if (!data.isUndefined()) o.insert("data", data);
    return json(o);
}

// Gives a script of the form var tvInfoJs={...}, with no blanks around the equals sign and no
// semicolon after the object.
SimReply SimReply::scriptAssigned(const QString& var, const QJsonObject& o) {
    SimReply r;
    r.body = "var " + var.toUtf8() + "=" + QJsonDocument(o).toJson(QJsonDocument::Compact);
    r.contentType = "application/javascript; charset=utf-8";
    return r;
}

SimReply SimReply::text(const QByteArray& body, int status, const QByteArray& type) {
    SimReply r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    return r;
}

// A part of `whole` without copying it: the body only points into the bytes that `owner` keeps
// alive, so the two must travel together. Of 100 bytes, offset 90 with size 50 gives the last 10,
// and offset 120 gives an empty body.
SimReply SimReply::slice(const QByteArray& whole, qint64 offset, qint64 size, const QByteArray& type) {
    // The offset is clamped first, so the upper bound for the size can't be negative, which
    // std::clamp would not allow.
    offset = std::clamp<qint64>(offset, 0, whole.size());
    size = std::clamp<qint64>(size, 0, whole.size() - offset);
    SimReply r;
    r.owner = whole;
    r.body = QByteArray::fromRawData(r.owner.constData() + offset, size);
    r.contentType = type;
    return r;
}

// ---- helpers ---------------------------------------------------------------

namespace {

// Error pages carry no "=", so the clients' reading rule gives no result for them.
const QByteArray kNotFoundPage =
    "<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1></body></html>";
const QByteArray kNotAllowedPage =
    "<html><head><title>405 Method Not Allowed</title></head><body><h1>405 Method Not Allowed</h1></body></html>";
const QByteArray kHomePage =
    "<!DOCTYPE html><html><head><title>\xe6\xac\xa2\xe8\xbf\x8e</title></head>"
    "<body><h1>\xe6\xac\xa2\xe8\xbf\x8e\xe8\xa7\x82\xe7\x9c\x8b</h1></body></html>";

// Plus signs turn into blanks before the percent codes are decoded, so an encoded plus survives:
// "a+b%2Bc" becomes "a b+c". The other order would lose it.
QString decodeFormComponent(QByteArray text) {
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// Only the first equals sign splits a pair, so "k=a=b" gives k the value "a=b". A key without one
// is kept with a null value, and a repeated key keeps its last value.
void addFormParams(QMap<QString, QString>& params, const QByteArray& text) {
    for (const QByteArray& pair : text.split('&')) {
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0) params.insert(decodeFormComponent(pair), QString());
        else params.insert(decodeFormComponent(pair.left(eq)), decodeFormComponent(pair.mid(eq + 1)));
    }
}

bool isPseudoHeader(const std::string& name) {
    // httplib records the peer's and its own address among the headers.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Copies an httplib request into the form that handlers and tests read. Header names become lower
// case, so look them up that way; the query is kept undecoded, and its decoded pairs go into
// `params`.
SimRequest toSimRequest(const httplib::Request& req) {
    SimRequest r;
    r.method = QString::fromStdString(req.method);
    r.path = QString::fromStdString(req.path);
    const auto q = req.target.find('?');
    if (q != std::string::npos) r.query = QString::fromStdString(req.target.substr(q + 1));
    for (const auto& [name, value] : req.headers) {
        if (isPseudoHeader(name)) continue;
        const QString key = QString::fromStdString(name).toLower();
        const QString v = QString::fromStdString(value);
        auto it = r.headers.find(key);
        // A header sent several times becomes one entry, its values joined with commas in the
        // order they are met.
        if (it == r.headers.end()) r.headers.insert(key, v);
        else *it += ", " + v;
    }
    r.body = QByteArray::fromStdString(req.body);
    for (const auto& [name, file] : req.files) {
        r.formParts.append({QString::fromStdString(file.name), QString::fromStdString(file.filename),
                            QString::fromStdString(file.content_type), QByteArray::fromStdString(file.content)});
    }
    // The query goes in first, so a form field in the body replaces a query parameter of the same
    // name.
    addFormParams(r.params, r.query.toUtf8());
    if (r.headers.value("content-type").startsWith("application/x-www-form-urlencoded", Qt::CaseInsensitive)) {
        addFormParams(r.params, r.body);
    }
    return r;
}

// A route for GET also takes HEAD, because httplib passes HEAD requests to its GET handlers. The
// method "*" takes every request.
bool methodMatches(const QString& wanted, const QString& method) {
    if (wanted == "*" || wanted.compare(method, Qt::CaseInsensitive) == 0) return true;
    return method == "HEAD" && wanted.compare("GET", Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---- the simulator ---------------------------------------------------------

struct ServiceSimulator::Private {
    // A reply the test has set. A path that ends in "*" matches by the prefix before it, any other
    // path must be equal; findHandler() chooses between several matches.
    struct Route {
        QString method;
        QString path;
        Handler handler;
    };

    QString clipsDir;
    QJsonObject catalogue;
    // Null while the simulator is stopped; start() and stop() go by this.
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Set by the serving thread once its loop has returned, so that start() can tell a loop that
    // failed from one that is not running yet.
    std::atomic<bool> listenEnded{false};
    int port = 0;

    mutable std::mutex mutex;  // requests, routes, images
    std::vector<SimRequest> requests;
    std::vector<SimExchange> exchanges;
    std::vector<Route> routes;
    // Asked in this order; the first module that gives a reply ends the search.
    std::vector<std::unique_ptr<SimModule>> modules = makeSimModules();
    // Pictures already drawn by image(), by file name.
    QHash<QString, QByteArray> images;

    // Guards `stopping`. Delayed replies wait on `stopCv` with this mutex and not with the one
    // above, so the records stay open to other requests meanwhile.
    std::mutex stopMutex;
    std::condition_variable stopCv;
    bool stopping = false;

    QString baseUrl() const { return "http://127.0.0.1:" + QString::number(port); }
    // Null when no module has the name, so callers must test the result.
    SimModule* moduleNamed(const QString& name) const {
        for (const auto& m : modules) {
            if (name == QLatin1String(m->name())) return m.get();
        }
        return nullptr;
    }

    void handle(const httplib::Request& req, httplib::Response& res);
    Handler findHandler(const SimRequest& r) const;
    SimReply builtIn(const SimRequest& r);

    SimReply albumInfo(const QString& albumId) const;
    SimReply videoInfo(const QString& tvId, const QString& vid) const;
    SimReply dolvAlbum(const QString& albumId) const;
    SimReply dolvAlbumVideos(const QString& albumId) const;
    SimReply dolvSourceVideos(const QString& sourceId, const QString& channelId) const;
    SimReply recommend(const SimRequest& r) const;
    SimReply playAddress(const QString& tvId, const QString& vid, const SimRequest& r) const;
    SimReply clip(const QString& name) const;
    SimReply image(const QString& name);
};

// Runs on httplib's worker threads, possibly for several requests at once. The request is recorded
// before any answer is worked out and the exchange only after the delay, so during a delay
// requests() already shows what exchanges() does not.
void ServiceSimulator::Private::handle(const httplib::Request& req, httplib::Response& res) {
    const SimRequest r = toSimRequest(req);
    Handler handler;
    {
        // findHandler() needs this lock. The handler is copied out and called after the lock is
        // gone, so it may itself call requests() or setReply() without a deadlock, and a route
        // replaced meanwhile does no harm to the running call.
        std::lock_guard lock(mutex);
        requests.push_back(r);
        handler = findHandler(r);
    }
    SimReply reply;
    if (handler) {
        reply = handler(r);
    } else {
        std::optional<SimReply> fromModule;
        // Made anew for each request, with references to the catalogue that start() has built for
        // the current port.
        const SimContext context{catalogue, baseUrl(), clipsDir};
        for (const auto& module : modules) {
            if ((fromModule = module->handle(r, context))) break;
        }
        reply = fromModule ? *fromModule : builtIn(r);
    }
    if (reply.delayMs > 0) {
        // Stopping cuts the wait short, so a time-out test never holds up the tear-down.
        std::unique_lock lock(stopMutex);
        stopCv.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopping; });
    }
    {
        // Pictures, videos and plain binary replies are recorded with an empty body, so that the
        // list of exchanges does not hold on to large media.
        const bool text = !reply.contentType.startsWith("video/") && !reply.contentType.startsWith("image/") &&
                          !reply.contentType.startsWith("application/octet-stream");
        std::lock_guard lock(mutex);
        exchanges.push_back({r, reply.status, text ? reply.body : QByteArray()});
    }
    // Left unset, a 200 becomes 206 when the request asked for a range.
    if (reply.status != 200) res.status = reply.status;
    for (auto it = reply.headers.begin(); it != reply.headers.end(); ++it) {
        res.set_header(it.key().toStdString(), it.value().toStdString());
    }
    // A reply that holds its own bytes is copied into the response. An empty slice goes this way
    // too, as there is nothing to stream.
    if (reply.owner.isNull() || reply.body.isEmpty()) {
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
        return;
    }
    // Sent from the shared bytes; the server cuts a requested range out of them.
    res.set_content_provider(size_t(reply.body.size()), reply.contentType.toStdString(),
                             [body = reply.body, owner = reply.owner, cut = reply.cutAfter](
                                 size_t offset, size_t length, httplib::DataSink& sink) {
                                 // `cut` is a position in the whole body, as `offset` is. With a
                                 // cut at 1000, a call for 400 bytes from 800 writes 200 and
                                 // returns false, which makes httplib give up the transfer, so the
                                 // client gets fewer bytes than the headers announced.
                                 if (cut >= 0 && offset + length > size_t(cut)) {
                                     if (offset < size_t(cut)) sink.write(body.constData() + offset, size_t(cut) - offset);
                                     return false;
                                 }
                                 return sink.write(body.constData() + offset, length);
                             });
}

// Call with `mutex` held, as it walks `routes`. The handler is returned by value because the route
// may change once the lock is released; an empty one means that no route matches.
ServiceSimulator::Handler ServiceSimulator::Private::findHandler(const SimRequest& r) const {
    // An exact path beats any prefix; a longer prefix beats a shorter one.
    const Route* best = nullptr;
    // Starts below 0 so that the bare pattern "*", whose prefix is empty, can still match.
    qsizetype bestLength = -1;
    bool exact = false;
    for (const Route& route : routes) {
        if (!methodMatches(route.method, r.method)) continue;
        if (route.path.endsWith('*')) {
            const QString prefix = route.path.chopped(1);
            if (!exact && r.path.startsWith(prefix) && prefix.size() >= bestLength) {
                best = &route;
                bestLength = prefix.size();
            }
        } else if (route.path == r.path) {
            // Replaces a prefix match found earlier, and `exact` keeps later prefixes from taking
            // its place.
            best = &route;
            exact = true;
        }
    }
    return best ? best->handler : Handler();
}

// The replies used when neither a route nor a module answers. Each pattern is anchored at both
// ends and an id can't contain a slash, so a longer path does not fall into a shorter pattern. A
// service path called with the wrong method gets 405.
SimReply ServiceSimulator::Private::builtIn(const SimRequest& r) {
    static const QRegularExpression kAlbumInfo("^/a/([^/]+)$");
    static const QRegularExpression kVideoInfo("^/vi/([^/]+)/([^/]+)/$");
    static const QRegularExpression kDolvAlbum("^/r/dolv/album/b/([^/]+)/json/$");
    static const QRegularExpression kDolvAlbumVideos("^/r/dolv/videos/album/([^/]+)/json/$");
    static const QRegularExpression kDolvSourceVideos("^/r/dolv/videos/source/([^/]+)/([^/]+)/json/$");
    static const QRegularExpression kPlayAddress("^/m/([^/]+)/([^/]+)/$");
    // The first character can't be a dot and no character can be a slash, so a name like ".." gets
    // the 404 page.
    static const QRegularExpression kClip("^/clips/([A-Za-z0-9_-][A-Za-z0-9_.-]*)$");
    static const QRegularExpression kImage("^/img/([A-Za-z0-9_-][A-Za-z0-9_.-]*)$");

    const bool get = r.method == "GET" || r.method == "HEAD";
    const bool post = r.method == "POST";
    const SimReply notAllowed = SimReply::text(kNotAllowedPage, 405);
    QRegularExpressionMatch m;

    if ((m = kAlbumInfo.match(r.path)).hasMatch()) return get ? albumInfo(m.captured(1)) : notAllowed;
    if ((m = kVideoInfo.match(r.path)).hasMatch()) return post ? videoInfo(m.captured(1), m.captured(2)) : notAllowed;
    if ((m = kDolvAlbum.match(r.path)).hasMatch()) return post ? dolvAlbum(m.captured(1)) : notAllowed;
    // Read with GET by the player and with POST by the download preparation.
    if ((m = kDolvAlbumVideos.match(r.path)).hasMatch()) {
        return get || post ? dolvAlbumVideos(m.captured(1)) : notAllowed;
    }
    if ((m = kDolvSourceVideos.match(r.path)).hasMatch()) {
        return get ? dolvSourceVideos(m.captured(1), m.captured(2)) : notAllowed;
    }
    if (r.path == "/recommend/videos") return get ? recommend(r) : notAllowed;
    if ((m = kPlayAddress.match(r.path)).hasMatch()) return get ? playAddress(m.captured(1), m.captured(2), r) : notAllowed;
    if (r.path == "/apis/user/info.action") {
        return get ? SimReply::envelope(QJsonObject{{"ablogin", 0}}) : notAllowed;
    }
    if (r.path == "/") return get ? SimReply::text(kHomePage, 200, "text/html; charset=utf-8") : notAllowed;
    // Unlike the service paths above, a clip or picture asked for with another method falls
    // through to 404.
    if ((m = kClip.match(r.path)).hasMatch() && get) return clip(m.captured(1));
    if ((m = kImage.match(r.path)).hasMatch() && get) return image(m.captured(1));
    return SimReply::text(kNotFoundPage, 404);
}

// An unknown album is answered with an error code and no "data", so the client's handling of a
// refused request can be tried with any id the catalogue lacks.
SimReply ServiceSimulator::Private::albumInfo(const QString& albumId) const {
    const QJsonObject a = Catalogue::album(catalogue, albumId);
    if (a.isEmpty()) return SimReply::json(QJsonObject{{"code", "Q00001"}});
    QJsonObject data{
        {"albumId", a.value("albumId")},
        {"albumName", a.value("albumName")},
        {"tvCount", a.value("tvCount")},
        {"categoryId", a.value("categoryId")},
        {"videoType", a.value("videoType")},
        {"pic", a.value("pic")},
        {"desc", a.value("desc")},
    };
    if (a.contains("sourceId")) data.insert("sourceId", a.value("sourceId"));
    return SimReply::envelope(data);
}

// Both ids must belong to the same episode: a known `tvId` with another episode's `vid` is refused
// like an unknown one. The lookup also fills `a` with the album, which supplies the album fields.
SimReply ServiceSimulator::Private::videoInfo(const QString& tvId, const QString& vid) const {
    QJsonObject a;
    const QJsonObject e = Catalogue::episode(catalogue, tvId, &a);
    if (e.isEmpty() || e.value("vid").toString() != vid) {
        return SimReply::scriptAssigned("tvInfoJs", QJsonObject{{"code", "A00001"}});
    }
    const QJsonObject data{
        {"tvId", e.value("tvId")},
        {"vid", e.value("vid")},
        {"albumId", a.value("albumId")},
        {"albumName", a.value("albumName")},
        {"name", e.value("name")},
        {"vn", e.value("name")},
        {"shortTitle", e.value("shortTitle")},
        {"pd", e.value("order")},
        {"plen", e.value("plen")},
        {"cid", a.value("categoryId")},
        {"vpic", e.value("pic")},
        {"apic", a.value("pic")},
        {"isPurchase", e.value("isPurchase")},
        {"st", 200},
    };
    return SimReply::scriptAssigned("tvInfoJs", QJsonObject{{"code", "A00000"}, {"data", data}});
}

// One element of an album or variety episode list; "vid_list" gives the
// video id of each definition (one clip file serves them all).
static QJsonObject videoElement(const QJsonObject& album, const QJsonObject& e) {
    // Each definition gets an entry of its own, but all carry the episode's one video id.
    QJsonArray versions;
    for (int bs : Catalogue::kBitStreams) versions.append(QJsonObject{{"version", bs}, {"video_id", e.value("vid")}});
    return QJsonObject{
        {"album_id", album.value("albumId")},
        {"tv_id", e.value("tvId")},
        {"tv_name", e.value("name")},
        {"short_title", e.value("shortTitle")},
        {"play_length", e.value("plen")},
        {"video_order", e.value("order")},
        {"video_image", e.value("pic")},
        {"category_id", album.value("categoryId")},
        {"desc", e.value("desc")},
        {"vid", e.value("vid")},
        {"is_purchase", e.value("isPurchase").toBool() ? 1 : 0},
        {"vid_list", QJsonObject{{"vid", versions}}},
    };
}

// The album information the download entries read: the album, its name and
// its episode list ("video_list" / "video").
SimReply ServiceSimulator::Private::dolvAlbum(const QString& albumId) const {
    const QJsonObject a = Catalogue::album(catalogue, albumId);
    if (a.isEmpty()) return SimReply::json(QJsonObject{{"code", "Q00001"}});
    const QJsonArray episodes = a.value("episodes").toArray();
    const QJsonObject first = episodes.isEmpty() ? QJsonObject() : episodes.first().toObject();
    // One paid episode is enough for `purchase`, while `memberDownload` needs all of them. With
    // memberDownload true, true and false, the album's "mdown" is false; an album without episodes
    // starts, and stays, at false.
    bool purchase = false;
    // The album is downloaded by members only when each of its episodes is.
    bool memberDownload = !episodes.isEmpty();
    for (const QJsonValue& v : episodes) {
        const QJsonObject e = v.toObject();
        purchase = purchase || e.value("isPurchase").toBool();
        memberDownload = memberDownload && e.value("memberDownload").toBool();
    }
    // The album's own "is_purchase" is 1 only in category 1 with at least one paid episode. In any
    // other category it stays 0, and the paid mark is found on the episodes alone.
    QJsonObject album{
        {"id", a.value("albumId")},
        {"album_id", a.value("albumId")},
        {"album_name", a.value("albumName")},
        {"name", a.value("albumName")},
        {"pic_url", a.value("pic")},
        {"category_id", a.value("categoryId")},
        {"tv_count", a.value("tvCount")},
        {"sets_count", a.value("tvCount")},
        {"video_type", a.value("videoType")},
        {"pic", a.value("pic")},
        {"pic_url", a.value("pic")},
        {"desc", a.value("desc")},
        {"mdown", memberDownload},
        {"is_purchase", a.value("categoryId").toInt() == 1 && purchase ? 1 : 0},
        {"tv_id", first.value("tvId")},
        {"vid", first.value("vid")},
    };
    // Both keys carry the same id, and both are left out for an album without a source.
    if (a.contains("sourceId")) {
        album.insert("source_id", a.value("sourceId"));
        album.insert("source_code", a.value("sourceId"));
    }
    QJsonArray videos;
    for (const QJsonValue& v : episodes) {
        const QJsonObject e = v.toObject();
        QJsonObject element = videoElement(a, e);
        element.insert("effect", e.value("effect"));
        // Members' episodes, and films downloaded by members only, as their video information says.
        element.insert("mdown", e.value("isPurchase").toBool() || e.value("memberDownload").toBool());
        videos.append(element);
    }
    return SimReply::json(QJsonObject{{"code", "A00000"},
                                      {"id", a.value("albumId")},
                                      {"name", a.value("albumName")},
                                      {"album", album},
                                      {"video_list", QJsonObject{{"video", videos}}}});
}

// An unknown album gives an empty "video" list here, not an error code as in dolvAlbum().
SimReply ServiceSimulator::Private::dolvAlbumVideos(const QString& albumId) const {
    const QJsonObject a = Catalogue::album(catalogue, albumId);
    QJsonArray videos;
    for (const QJsonValue& v : a.value("episodes").toArray()) {
        const QJsonObject e = v.toObject();
        QJsonObject element = videoElement(a, e);
        element.insert("effect", e.value("effect"));
        videos.append(element);
    }
    return SimReply::json(QJsonObject{{"video", videos}});
}

SimReply ServiceSimulator::Private::dolvSourceVideos(const QString& sourceId, const QString& channelId) const {
    const QJsonObject a = Catalogue::albumBySource(catalogue, sourceId);
    QJsonArray videos;
    // The channel must be the album's category; otherwise the list is empty. Both are compared as
    // text, since the channel comes out of the request path.
    if (Catalogue::idText(a.value("categoryId")) == channelId) {
        for (const QJsonValue& v : a.value("episodes").toArray()) videos.append(videoElement(a, v.toObject()));
    }
    return SimReply::json(QJsonObject{{"video", videos}});
}

// Builds a repeatable list: the same catalogue and parameters give the same videos in the same
// order. An absent, unreadable or negative size counts as 0 and gives an empty list.
SimReply ServiceSimulator::Private::recommend(const SimRequest& r) const {
    const QString referenceId = r.params.value("referenceId");
    const QString area = r.params.value("area");
    const int size = std::max(0, r.params.value("size").toInt());

    auto recommended = [](const QJsonObject& a, const QJsonObject& e) {
        return QJsonObject{
            {"albumId", a.value("albumId")},
            {"tvId", e.value("tvId")},
            {"name", e.value("name")},
            {"imageUrl", e.value("pic")},
            {"channelId", a.value("categoryId")},
            {"focus", a.value("focus")},
            {"vid", e.value("vid")},
            {"isPurchase", e.value("isPurchase")},
            {"velmProduced", a.value("velmProduced")},
            {"exclusive", a.value("exclusive")},
        };
    };

    // The first episode of every album, then the rest, leaving out the reference.
    QJsonArray mixin;
    const QJsonArray albums = catalogue.value("albums").toArray();
    // With albums a1, a2 and b1, b2, reference a1 and size 2, the first pass skips a1 and takes
    // b1, and the second takes a2. The result is b1, a2.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QJsonValue& av : albums) {
            const QJsonObject a = av.toObject();
            bool first = true;
            for (const QJsonValue& ev : a.value("episodes").toArray()) {
                const QJsonObject e = ev.toObject();
                // Skipped before `first` is cleared, so an album's first episode here means its
                // first one with "effect" set.
                if (!e.value("effect").toBool()) continue;
                const bool wanted = pass == 0 ? first : !first;
                // Cleared before the reference is tested: when the reference is the album's first
                // episode, the second one does not move up into the first pass.
                first = false;
                if (!wanted || Catalogue::idText(e.value("tvId")) == referenceId) continue;
                // Leaves only this album's loop. The later albums are still visited, but the list
                // is full and they add nothing.
                if (mixin.size() >= size) break;
                mixin.append(recommended(a, e));
            }
        }
    }

    // The event id is a hash of what was asked, so repeating a request gives the same id and a
    // test can predict it.
    const QByteArray eventKey = (referenceId + "|" + area + "|" + QString::number(size)).toUtf8();
    QJsonObject reply{
        {"attribute", QJsonObject{
            {"bucket", "rec_sim_bkt_01"},
            {"area", area},
            {"eventId", QString::fromLatin1(QCryptographicHash::hash(eventKey, QCryptographicHash::Md5).toHex())},
        }},
        {"mixinVideos", mixin},
    };
    QJsonObject refAlbum;
    const QJsonObject ref = Catalogue::episode(catalogue, referenceId, &refAlbum);
    // An unknown reference simply leaves "refer" out; the recommendations are sent all the same.
    if (!ref.isEmpty()) reply.insert("refer", recommended(refAlbum, ref));
    return SimReply::json(reply);
}

// The cookie "P00001" of a request, percent-decoded; empty without one.
static QString serviceCookie(const SimRequest& r) {
    for (const QString& pair : r.headers.value("cookie").split(';')) {
        const QString item = pair.trimmed();
        // The prefix with its equals sign is 7 characters long, and the rest of the item is the
        // value.
        if (item.startsWith("P00001=")) return QUrl::fromPercentEncoding(item.mid(7).toUtf8());
    }
    return {};
}

// Gives the clip addresses of an episode together with its advertisements and, for a viewer
// without the right to it, the preview limit. As in videoInfo(), both ids must belong to the same
// episode.
SimReply ServiceSimulator::Private::playAddress(const QString& tvId, const QString& vid, const SimRequest& r) const {
    QJsonObject album;
    const QJsonObject e = Catalogue::episode(catalogue, tvId, &album);
    if (e.isEmpty() || e.value("vid").toString() != vid) {
        return SimReply::scriptAssigned("ipadUrl", QJsonObject{{"code", "A00001"}});
    }
    static const int kWidths[] = {160, 320, 640};
    QJsonArray streams;
    const QJsonObject clips = e.value("clips").toObject();
    // Widths and definitions are paired by index, so the two tables must keep the same order. The
    // heights follow as 16:9: 160 gives 90, 320 gives 180 and 640 gives 360.
    for (int i = 0; i < 3; ++i) {
        const int bs = Catalogue::kBitStreams[i];
        streams.append(QJsonObject{{"bid", bs},
                                   {"url", clips.value(QString::number(bs))},
                                   {"width", kWidths[i]},
                                   {"height", kWidths[i] * 9 / 16}});
    }
    QJsonObject data{
        {"tvId", e.value("tvId")}, {"vid", e.value("vid")}, {"url", e.value("clip")}, {"streams", streams}};
    const QJsonObject preroll = SimAds::prerollFor(album, baseUrl());
    // "preroll" is absent when the album has none, while "pause_ad" is always there.
    if (!preroll.isEmpty()) data.insert("preroll", preroll);
    data.insert("pause_ad", SimAds::pauseAdsFor(album, baseUrl()));
    // A paid episode plays in full to a member or its buyer, to anyone else its free preview.
    const auto* account = dynamic_cast<const SimAccountModule*>(moduleNamed("account"));
    // Without an account module nobody counts as a member or buyer, so each paid episode gets the
    // preview limit. The viewer is known by the service cookie and the "uuid" parameter.
    if (e.value("isPurchase").toBool() &&
        !(account && account->mayWatchInFull(serviceCookie(r), r.params.value("uuid"), tvId))) {
        data.insert("try_and_see", QJsonObject{{"end", Catalogue::kPreviewMs}, {"tip_type", "1"}});
    }
    return SimReply::scriptAssigned("ipadUrl", QJsonObject{{"code", "A00000"}, {"data", data}});
}

SimReply ServiceSimulator::Private::clip(const QString& name) const {
    // The pattern admits plain file names only, so nothing outside the folder is served.
    QFile f(QDir(clipsDir).filePath(name));
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) {
        return SimReply::text(kNotFoundPage, 404);
    }
    const QByteArray bytes = f.readAll();
    // Made as a slice although it is the whole file: this sets `owner`, so handle() streams the
    // bytes, can serve ranges and can honour a cut.
    SimReply r = SimReply::slice(bytes, 0, bytes.size(), name.endsWith(".mp4") ? "video/mp4" : "application/octet-stream");
    r.headers.insert("Accept-Ranges", "bytes");
    return r;
}

// Any name that fits the pattern gets a picture, so the catalogue's image addresses need no files.
// The lock is not held while drawing; two first requests for one name may both draw it, and the
// second stores the same picture again.
SimReply ServiceSimulator::Private::image(const QString& name) {
    {
        std::lock_guard lock(mutex);
        auto it = images.constFind(name);
        if (it != images.constEnd()) return SimReply::text(*it, 200, name.endsWith(".png") ? "image/png" : "image/jpeg");
    }
    // A small gradient whose hue follows the name, so pictures of different videos differ.
    const uint hue = qHash(name) % 360;
    QImage img(160, 90, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // The sum of x and y reaches 248, so the brightness runs from 120 to 219 and stays
            // within the range of 0 to 255.
            img.setPixel(x, y, QColor::fromHsv(int(hue), 160, 120 + (x + y) * 100 / 250).rgb());
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool png = name.endsWith(".png");
    if (!img.save(&buffer, png ? "PNG" : "JPEG", 85)) {
        // Without the JPEG plug-in, a PNG still decodes whatever the name says.
        bytes.clear();
        // The failed attempt may have moved the position, so the PNG must be told to begin at the
        // first byte again.
        buffer.seek(0);
        img.save(&buffer, "PNG");
    }
    {
        std::lock_guard lock(mutex);
        images.insert(name, bytes);
    }
    return SimReply::text(bytes, 200, bytes.startsWith("\x89PNG") ? "image/png" : "image/jpeg");
}

// The port is still 0 here, so this catalogue is a first one; start() builds it again for the real
// address.
ServiceSimulator::ServiceSimulator(const QString& clipsDir) : d(std::make_unique<Private>()) {
    d->clipsDir = clipsDir.isEmpty() ? defaultClipsDir() : clipsDir;
    d->catalogue = Catalogue::build(d->baseUrl());
}

ServiceSimulator::~ServiceSimulator() { stop(); }

// Port 0 takes any free port. When the simulator already runs, nothing is restarted: the result is
// true only if the caller asked for 0 or for the port in use.
bool ServiceSimulator::start(int port) {
    if (d->server) return port == 0 || port == d->port;
    auto server = std::make_unique<httplib::Server>();
    // One request per connection: a kept-alive idle connection would hold up stop()
    // for the whole keep-alive time-out.
    server->set_keep_alive_max_count(1);
    server->set_keep_alive_timeout(1);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    const std::string any = ".*";
    server->Get(any, handler);
    server->Post(any, handler);
    server->Put(any, handler);
    server->Patch(any, handler);
    server->Delete(any, handler);
    server->Options(any, handler);

    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
        if (bound <= 0) return false;
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        return false;
    }
    d->port = bound;
    // The server threads read the catalogue without a lock, so it must be replaced here, before
    // the thread starts.
    d->catalogue = Catalogue::build(d->baseUrl());
    {
        std::lock_guard lock(d->stopMutex);
        // Left true by an earlier stop(); without this, delayed replies would go out at once after
        // a restart.
        d->stopping = false;
    }
    d->server = std::move(server);
    d->listenEnded = false;
    // The thread holds a plain pointer to the server, so the server may be destroyed only after
    // the thread is joined, as below and in stop().
    d->thread = std::thread([this, s = d->server.get()] {
        s->listen_after_bind();
        d->listenEnded = true;
    });
    // httplib's stop() does nothing until the serving loop runs, so a quick
    // start-stop would leave the thread serving for ever: however long a
    // loaded machine takes to run the thread, start() waits for that loop.
    while (!d->server->is_running() && !d->listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (d->listenEnded) {
        d->thread.join();
        d->server.reset();
        return false;
    }
    return true;
}

// Does nothing when not started, so the destructor may call it after a test already has. The port
// number and the records stay readable afterwards.
void ServiceSimulator::stop() {
    if (!d->server) return;
    {
        // Set under the lock so that a reply just about to wait can't miss the wake-up. This comes
        // before the join, which would otherwise last as long as the longest delay.
        std::lock_guard lock(d->stopMutex);
        d->stopping = true;
    }
    d->stopCv.notify_all();
    d->server->stop();
    if (d->thread.joinable()) d->thread.join();
    d->server.reset();
}

bool ServiceSimulator::isRunning() const { return d->server && d->server->is_running(); }

int ServiceSimulator::port() const { return d->port; }

QString ServiceSimulator::baseUrl() const { return d->baseUrl(); }

// Returns a copy, which a test can walk through while further requests come in.
std::vector<SimRequest> ServiceSimulator::requests() const {
    std::lock_guard lock(d->mutex);
    return d->requests;
}

std::vector<SimRequest> ServiceSimulator::requestsTo(const QString& pathPrefix) const {
    std::lock_guard lock(d->mutex);
    std::vector<SimRequest> out;
    for (const SimRequest& r : d->requests) {
        if (r.path.startsWith(pathPrefix)) out.push_back(r);
    }
    return out;
}

std::vector<SimExchange> ServiceSimulator::exchanges() const {
    std::lock_guard lock(d->mutex);
    return d->exchanges;
}

// A request still waiting out its delay adds its exchange after this call, so let slow replies
// finish before clearing.
void ServiceSimulator::clearRequests() {
    std::lock_guard lock(d->mutex);
    d->requests.clear();
    d->exchanges.clear();
}

void ServiceSimulator::setReply(const QString& method, const QString& path, const SimReply& reply) {
    setHandler(method, path, [reply](const SimRequest&) { return reply; });
}

// Setting the same method and path again replaces the handler, so the newest reply counts. The
// method is compared without regard to case, the path exactly.
void ServiceSimulator::setHandler(const QString& method, const QString& path, Handler handler) {
    std::lock_guard lock(d->mutex);
    for (Private::Route& route : d->routes) {
        if (route.method.compare(method, Qt::CaseInsensitive) == 0 && route.path == path) {
            route.handler = std::move(handler);
            return;
        }
    }
    d->routes.push_back({method, path, std::move(handler)});
}

// Requests go to the modules and the built-in replies again; the recorded requests stay.
void ServiceSimulator::clearReplies() {
    std::lock_guard lock(d->mutex);
    d->routes.clear();
}

// The hosts file of the build with each host pointed at this simulator, or at the address
// `elsewhere` gives for its key. Keys that the file does not have are ignored. Call it after
// start(), as the addresses contain the port; an empty result means the file could not be read or
// parsed.
QByteArray ServiceSimulator::hostsFileJson(const QMap<QString, QString>& elsewhere) const {
    QFile f(QStringLiteral(MC_RESOURCES_BUILD_DIR "/hosts.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject()) return {};
    QJsonObject root = doc.object();
    QJsonObject hosts = root.value("hosts").toObject();
    // The game site is a site of its own, here under "/game".
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        const QString here = it.key() == QLatin1String("game") ? baseUrl() + QStringLiteral("/game") : baseUrl();
        it.value() = elsewhere.value(it.key(), here);
    }
    root.insert("hosts", hosts);
    // The client encrypts passwords with the simulator's own key.
    if (auto* account = dynamic_cast<SimAccountModule*>(module("account"))) {
        root.insert("accountPublicKey", account->publicKeyPem());
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ServiceSimulator::writeHostsFile(const QString& path, const QMap<QString, QString>& elsewhere) const {
    const QByteArray json = hostsFileJson(elsewhere);
    // Stops before the folder or the file is touched, so a failure leaves an existing hosts file
    // as it was.
    if (json.isEmpty()) return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // QSaveFile replaces the target only on commit(), so a reader finds the old file or the
    // complete new one.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(json);
    return f.commit();
}

bool ServiceSimulator::writePlayerConfigureFile(const QString& path) const {
    QFile shipped(QStringLiteral(MC_RESOURCES_BUILD_DIR "/global_player_configure.json"));
    if (!shipped.open(QIODevice::ReadOnly)) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(shipped.readAll());
    if (!doc.isObject()) return false;
    QJsonObject root = doc.object();
    QJsonObject pictures = root.value("loading_image").toObject();
    // A picture with the key "x" gets the address "/img/loading-x.png" on this simulator, which
    // image() draws on request. The other settings are kept as shipped.
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        it.value() = baseUrl() + "/img/loading-" + it.key() + ".png";
    }
    root.insert("loading_image", pictures);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return f.commit();
}

// A reference to the live object, whose content start() replaces, so read it after starting.
const QJsonObject& ServiceSimulator::catalogue() const { return d->catalogue; }

QString ServiceSimulator::clipsDir() const { return d->clipsDir; }

QString ServiceSimulator::defaultClipsDir() { return QStringLiteral(MC_CLIPS_DIR); }

// The simulator keeps ownership, so the pointer must not be deleted or used after the simulator is
// gone. An unknown name gives null.
SimModule* ServiceSimulator::module(const QString& name) const { return d->moduleNamed(name); }
