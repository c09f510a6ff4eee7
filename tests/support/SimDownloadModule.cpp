/*
 * Simulates a segmented download from clip files on disk. A client asks for the segment list, gets
 * a key for the video, then fetches each segment with that key; a membership token is optional on
 * the key request but must be a known one if sent. Clip bytes and their digests are cached on
 * first use, and the list and the segments are cut from the same bytes with the same segment size.
 * Settings, caches, issued keys and the fetch log share one mutex, which is not recursive, so
 * helpers called under it must not lock again.
 */
#include "tests/support/SimDownloadModule.h"

#include "tests/support/Catalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

SimReply refused(const char* code) { return SimReply::json(QJsonObject{{"code", QString::fromLatin1(code)}}); }

QString cookieValue(const SimRequest& r, const QString& name) {
    for (const QString& part : r.headers.value("cookie").split(';')) {
        const QString p = part.trimmed();
        // The "=" keeps a longer cookie name with the same start from matching: "P000012=x;
        // P00001=y" gives y.
        if (p.startsWith(name + "=")) return p.mid(name.size() + 1);
    }
    return {};
}

}  // namespace

std::optional<SimReply> SimDownloadModule::handle(const SimRequest& r, const SimContext& context) {
    static const QRegularExpression kSegment("^/vexo/seg/([0-9a-f]{32})/([0-9]+)$");
    // Past this check the module answers everything itself: an unknown path under the prefix ends
    // in its own 404 and is not offered to later modules.
    if (!r.path.startsWith("/vexo/")) return std::nullopt;
    if (r.method != "GET" && r.method != "HEAD") return SimReply::text("Method Not Allowed", 405, "text/plain");
    if (r.path == "/vexo/play") return play(r, context);
    if (r.path == "/vexo/key") return key(r, context);
    if (r.path == "/vexo/token") return token(r);
    if (r.path == "/vexo/policy") {
        std::lock_guard lock(m_mutex);
        // Any level other than "1" is answered with 0.
        return SimReply::envelope(QJsonObject{{"limit", r.params.value("level") == "1" ? m_levelOneLimit : 0}});
    }
    if (r.path == "/vexo/stats") return SimReply::text(QByteArray(), 200, "text/plain");
    const QRegularExpressionMatch m = kSegment.match(r.path);
    if (m.hasMatch()) return segment(r, context, m.captured(1), m.captured(2).toInt());
    return SimReply::text("Not Found", 404, "text/plain");
}

// Takes no lock, because play, segment and episodeBytes call it with m_mutex held. The catalogue
// is checked first, so a file set with setEpisodeFile counts only for an episode the catalogue
// knows.
QString SimDownloadModule::episodeFile(const SimContext& context, const QString& tvId) const {
    const QJsonObject e = Catalogue::episode(context.catalogue, tvId);
    if (e.isEmpty()) return {};
    auto it = m_episodeFiles.constFind(tvId);
    if (it != m_episodeFiles.constEnd()) return *it;
    // The best of the episode's qualities is the one downloaded.
    const QString clip = QUrl(e.value("clips").toObject().value("4").toString()).fileName();
    return QDir(context.clipsDir).filePath(clip);
}

// The caller must hold m_mutex. Bytes are cached by path, so a file changed on disk after its
// first read keeps its old content here; a failed open is not cached and is tried again next time.
QByteArray SimDownloadModule::bytesLocked(const QString& file) {
    auto it = m_bytes.constFind(file);
    if (it != m_bytes.constEnd()) return *it;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return m_bytes[file] = f.readAll();
}

QByteArray SimDownloadModule::episodeBytes(const SimContext& context, const QString& tvId) {
    std::lock_guard lock(m_mutex);
    const QString file = episodeFile(context, tvId);
    return file.isEmpty() ? QByteArray() : bytesLocked(file);
}

QString SimDownloadModule::tvIdForVid(const SimContext& context, const QString& vid) const {
    for (const QJsonValue& a : context.catalogue.value("albums").toArray()) {
        for (const QJsonValue& e : a.toObject().value("episodes").toArray()) {
            if (e.toObject().value("vid").toString() == vid) return Catalogue::idText(e.toObject().value("tvId"));
        }
    }
    return {};
}

SimReply SimDownloadModule::play(const SimRequest& r, const SimContext& context) {
    const QString tvId = r.params.value("tvid");
    QJsonObject album;
    const QJsonObject e = Catalogue::episode(context.catalogue, tvId, &album);
    // A dated show's records carry its source code in place of the album id.
    const QString albumId = r.params.value("albumid");
    // Either id is accepted for an album that has a sourceId; one without it matches by albumId
    // alone.
    const bool albumMatches = Catalogue::idText(album.value("albumId")) == albumId ||
                              (album.contains("sourceId") && album.value("sourceId").toString() == albumId);
    if (e.isEmpty() || e.value("vid").toString() != r.params.value("vid") || !albumMatches) {
        return refused("A00001");
    }
    std::lock_guard lock(m_mutex);
    const QByteArray bytes = bytesLocked(episodeFile(context, tvId));
    if (bytes.isEmpty()) return refused("A00002");
    // Digests are kept per file and segment size: a large clip is hashed once.
    const QString digestKey = episodeFile(context, tvId) + "|" + QString::number(m_segmentSize);
    // The segment size is part of the key, so a change through setSegmentSize gets a fresh list
    // and does not reuse digests of differently cut segments.
    QStringList& digests = m_digests[digestKey];
    if (digests.isEmpty()) {
        // With 70000 bytes and the default size of 32768 the offsets are 0, 32768 and 65536, and
        // the last segment has 4464 bytes. fromRawData hashes in place without copying, which
        // holds because bytes outlives the call.
        for (qint64 offset = 0; offset < bytes.size(); offset += m_segmentSize) {
            digests.append(md5Hex(QByteArray::fromRawData(bytes.constData() + offset,
                                                          std::min(m_segmentSize, bytes.size() - offset))));
        }
    }
    QJsonArray segments;
    int index = 0;
    for (qint64 offset = 0; offset < bytes.size(); offset += m_segmentSize, ++index) {
        segments.append(QJsonObject{
            {"url", context.baseUrl + "/vexo/seg/" + e.value("vid").toString() + "/" + QString::number(index)},
            {"size", std::min(m_segmentSize, bytes.size() - offset)},
            {"md5", m_wrongMd5.contains(index) ? md5Hex("not " + digests[index].toLatin1()) : digests[index]},
        });
    }
    return SimReply::envelope(QJsonObject{{"total", bytes.size()}, {"segments", segments}});
}

SimReply SimDownloadModule::key(const SimRequest& r, const SimContext& context) {
    const QJsonObject e = Catalogue::episode(context.catalogue, r.params.value("tvid"));
    if (e.isEmpty() || e.value("vid").toString() != r.params.value("vid")) return refused("A00001");
    std::lock_guard lock(m_mutex);
    const QString token = r.headers.value("x-vexo-token");
    // A request without a token passes as a non-member's; only a token that was sent has to be
    // known.
    if (m_refuseKey || (!token.isEmpty() && !m_tokens.contains(token))) return refused("Q00403");
    const QString key =
        md5Hex("key:" + r.params.value("vid").toUtf8() + ":" + QByteArray::number(qsizetype(m_keys.size())));
    m_keys.append(key);
    m_keyVideos.insert(key, r.params.value("vid"));
    return SimReply::envelope(QJsonObject{{"key", key}});
}

SimReply SimDownloadModule::token(const SimRequest& r) {
    const QString cookie = cookieValue(r, "P00001");
    std::lock_guard lock(m_mutex);
    // The empty check comes first so that a request without the cookie is refused even when the
    // member cookie is set to an empty string.
    if (cookie.isEmpty() || cookie != m_memberCookie) return refused("Q00401");
    // The token depends on the cookie alone, so repeated requests by one member get the same
    // token.
    const QString token = md5Hex("token:" + cookie.toUtf8());
    m_tokens.insert(token);
    return SimReply::envelope(QJsonObject{{"token", token}});
}

SimReply SimDownloadModule::segment(const SimRequest& r, const SimContext& context, const QString& vid, int index) {
    const QString tvId = tvIdForVid(context, vid);
    std::lock_guard lock(m_mutex);
    const QString key = r.headers.value("x-vexo-key");
    // Logged before any check, so fetches() also shows requests that are then refused, failed or
    // out of range.
    m_fetches.push_back({vid, index, key, r.headers.value("range")});
    // An unknown key looks up as an empty string, which can't equal the 32-digit vid from the
    // path.
    if (key.isEmpty() || m_keyVideos.value(key) != vid) return SimReply::text("Forbidden", 403, "text/plain");
    auto failure = m_failures.find(index);
    // Reached only with a valid key, so a refused request doesn't use up a failure. After
    // failSegment(2, 2) the first two keyed requests for segment 2 get 503 and the third goes on.
    if (failure != m_failures.end() && failure->first > 0) {
        --failure->first;
        return SimReply::text("Unavailable", failure->second, "text/plain");
    }
    const QByteArray bytes = tvId.isEmpty() ? QByteArray() : bytesLocked(episodeFile(context, tvId));
    const qint64 offset = qint64(index) * m_segmentSize;
    // Also catches an unknown vid or an unreadable clip: the bytes are empty then, and even offset
    // 0 is past the end.
    if (offset >= bytes.size()) return SimReply::text("Not Found", 404, "text/plain");
    // Ranges within the segment are answered by the server (206).
    SimReply reply = SimReply::slice(bytes, offset, m_segmentSize, "application/octet-stream");
    reply.headers.insert("Accept-Ranges", "bytes");
    auto cut = m_cuts.find(index);
    if (cut != m_cuts.end() && cut->first > 0) {
        --cut->first;
        reply.cutAfter = cut->second;
    }
    return reply;
}

// The size must be above zero, since play steps through the clip by it. Set it before the list is
// requested: segment computes offsets with the current value, so an older list would no longer
// fit.
void SimDownloadModule::setSegmentSize(qint64 bytes) {
    std::lock_guard lock(m_mutex);
    m_segmentSize = bytes;
}

void SimDownloadModule::setEpisodeFile(const QString& tvId, const QString& path) {
    std::lock_guard lock(m_mutex);
    m_episodeFiles.insert(tvId, path);
}

// A second call for the same index replaces the count and status left from the first.
void SimDownloadModule::failSegment(int index, int times, int status) {
    std::lock_guard lock(m_mutex);
    m_failures.insert(index, {times, status});
}

void SimDownloadModule::cutSegment(int index, int times, qint64 bytes) {
    std::lock_guard lock(m_mutex);
    m_cuts.insert(index, {times, bytes});
}

void SimDownloadModule::setWrongMd5(int index) {
    std::lock_guard lock(m_mutex);
    m_wrongMd5.insert(index);
}

// Affects new key requests only; segments are still served for keys issued earlier.
void SimDownloadModule::setRefuseKey(bool refuse) {
    std::lock_guard lock(m_mutex);
    m_refuseKey = refuse;
}

// Tokens handed out for the previous cookie remain accepted by key.
void SimDownloadModule::setMemberCookie(const QString& cookie) {
    std::lock_guard lock(m_mutex);
    m_memberCookie = cookie;
}

void SimDownloadModule::setLevelOneLimit(int kbPerSecond) {
    std::lock_guard lock(m_mutex);
    m_levelOneLimit = kbPerSecond;
}

std::vector<SimDownloadModule::Fetch> SimDownloadModule::fetches() const {
    std::lock_guard lock(m_mutex);
    return m_fetches;
}

QStringList SimDownloadModule::issuedKeys() const {
    std::lock_guard lock(m_mutex);
    return m_keys;
}

std::unique_ptr<SimModule> makeSimDownloadModule() { return std::make_unique<SimDownloadModule>(); }
