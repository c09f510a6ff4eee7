/*
 * Keeps play records and favourites per user and answers the requests that read and change them.
 * The path, or for a single favourite removal a parameter, tells whether the user is signed in;
 * that picks the identity parameter, and the identity is turned into the key of the user's list.
 * Requests are checked for form, identity and agent type before the lock is taken and a list is
 * touched. Both maps share one mutex. Tests can fill and read the lists directly, using the same
 * user keys.
 */
#include "tests/support/SimPlayRecordModule.h"

#include "tests/support/Catalogue.h"

#include <QCryptographicHash>
#include <QSet>


namespace {

const QSet<qint64>& longCategories() {
    static const QSet<qint64> ids{1, 2, 3, 4, 6, 11};
    return ids;
}

SimReply codeReply(const QString& code, const QString& message) {
    return SimReply::json(QJsonObject{{"code", code}, {"msg", message}});
}

QString md5Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// One record per album source, else per album.
QString recordKey(const QJsonObject& record) {
    // The prefix keeps the two kinds of id apart: source 205 gives "s205" and album 205 gives
    // "a205", so they never replace each other.
    const qint64 source = record.value("sourceId").toInteger();
    return source > 0 ? "s" + QString::number(source) : "a" + Catalogue::idText(record.value("albumId"));
}

bool isForm(const SimRequest& request) {
    return request.method == QLatin1String("POST") &&
           request.headers.value("content-type").startsWith("application/x-www-form-urlencoded");
}

}  // namespace

// Joins an episode with its album into one stored record. An unknown tvId gives an empty object,
// which setrc takes as its sign to refuse.
QJsonObject SimPlayRecordModule::recordFor(const QJsonObject& catalogue, const QString& tvId, qint64 playTime,
                                           qint64 addtime, qint64 terminalId) {
    QJsonObject album;
    const QJsonObject episode = Catalogue::episode(catalogue, tvId, &album);
    if (episode.isEmpty()) return {};
    const QString source = album.value("sourceId").toString();
    return QJsonObject{
        {"sourceId", source.isEmpty() ? 0 : source.toLongLong()},
        {"albumId", album.value("albumId")},
        {"albumName", album.value("albumName")},
        {"videoImageUrl", episode.value("pic")},
        {"albumImageUrl", album.value("pic")},
        {"tvId", episode.value("tvId")},
        {"videoName", episode.value("name")},
        {"videoId", episode.value("vid")},
        {"terminalId", terminalId},
        {"channelId", album.value("categoryId")},
        {"videoDuration", episode.value("plen")},
        {"videoPlayTime", playTime},
        {"bossStatus", episode.value("isPurchase").toBool() ? 1 : 0},
        {"is3D", 0},
        {"is1080P", 0},
        {"exclusive", album.value("exclusive").toBool() ? 1 : 0},
        {"addtime", addtime},
    };
}

// Builds an entry in the form that the favourites reply returns. The subkey and subType given here
// are the pair a single removal must name to find the entry again; an unknown tvId gives an empty
// object.
QJsonObject SimPlayRecordModule::favouriteFor(const QJsonObject& catalogue, const QString& tvId, qint64 subKey,
                                              qint32 subType) {
    QJsonObject album;
    const QJsonObject episode = Catalogue::episode(catalogue, tvId, &album);
    if (episode.isEmpty()) return {};
    return QJsonObject{
        {"channelId", album.value("categoryId")},
        {"terminalId", 12},
        {"videoName", episode.value("name")},
        {"albumName", album.value("albumName")},
        {"albumId", album.value("albumId")},
        {"tvId", episode.value("tvId")},
        {"videoId", episode.value("vid")},
        {"subType", subType},
        {"subkey", subKey},
        {"purchaseType", episode.value("isPurchase").toBool() ? 1 : 0},
    };
}

std::optional<SimReply> SimPlayRecordModule::handle(const SimRequest& request, const SimContext& context) {
    // An empty result means that the path is not a play record one; any refusal is already a reply
    // and stops here.
    if (auto reply = playRecord(request, context)) return reply;
    return favourite(request);
}

std::optional<SimReply> SimPlayRecordModule::playRecord(const SimRequest& request, const SimContext& context) {
    static const QStringList kOperations{"setrc", "getrc", "delrc", "delall"};
    QString operation;
    bool signedIn = false;
    for (const QString& op : kOperations) {
        // The same four operations exist under two prefixes: velmrc for a signed-in user,
        // identified by "auth", and urc for a device, identified by "ckuid".
        if (request.path == "/apis/velmrc/" + op) signedIn = true;
        else if (request.path != "/apis/urc/" + op) continue;
        operation = op;
        break;
    }
    if (operation.isEmpty()) return std::nullopt;
    if (!isForm(request)) return SimReply::text("form POST expected", 405);

    const QString identity = request.params.value(signedIn ? "auth" : "ckuid");
    if (identity.isEmpty()) return codeReply("E00001", "no identity");
    if (request.params.value("agent_type") != QLatin1String("81")) return codeReply("E00002", "bad agent_type");
    const QString user = signedIn ? signedInUser(identity) : device(identity);

    std::lock_guard lock(m_mutex);
    // A user's first valid request creates an empty list. The reference is used only while the
    // lock is held.
    QJsonArray& list = m_records[user];
    if (operation == QLatin1String("setrc")) {
        const QJsonObject record =
            recordFor(context.catalogue, request.params.value("tvId"), request.params.value("videoPlayTime").toLongLong(),
                      request.params.value("ad").toLongLong(), request.params.value("terminalId").toLongLong());
        // Refused before anything is removed, so a bad tvId leaves the list as it was.
        if (record.isEmpty()) return codeReply("E00004", "unknown tvId");
        // Walks backwards so that a removal doesn't shift entries still to be visited. Matching is
        // by recordKey and not by tvId: a new episode replaces the record of the show's previous
        // one.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (recordKey(list.at(i).toObject()) == recordKey(record)) list.removeAt(i);
        }
        // Newest first; a later write of the same second goes in front.
        qsizetype at = 0;
        while (at < list.size() && list.at(at).toObject().value("addtime").toInteger() > record.value("addtime").toInteger()) ++at;
        list.insert(at, record);
        return SimReply::envelope(QJsonValue());
    }
    if (operation == QLatin1String("getrc")) {
        const bool onlyLong = request.params.value("only_long") == QLatin1String("1");
        // Without a limit 20 records are returned; a limit that isn't a number reads as 0 and
        // gives an empty list.
        const qsizetype limit = request.params.value("limit", "20").toLongLong();
        QJsonArray data;
        for (const QJsonValue& v : list) {
            // Counts only records already taken, so those skipped by only_long don't use up the
            // limit.
            if (data.size() >= limit) break;
            if (onlyLong && !longCategories().contains(v.toObject().value("channelId").toInteger())) continue;
            data.append(v);
        }
        return SimReply::envelope(data);
    }
    if (operation == QLatin1String("delrc")) {
        const QString tvId = request.params.value("tvId");
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            // Compares the episode itself, unlike setrc, so naming another episode of the same
            // show removes nothing. The reply is a success either way.
            if (Catalogue::idText(list.at(i).toObject().value("tvId")) == tvId) list.removeAt(i);
        }
        return SimReply::envelope(QJsonValue());
    }
    // Only delall is left at this point, since the other operations have returned.
    list = QJsonArray();
    return SimReply::envelope(QJsonValue());
}

// Sorts the path into an action first, then runs the same checks for all of them, and takes the
// lock only once the request is accepted.
std::optional<SimReply> SimPlayRecordModule::favourite(const SimRequest& request) {
    enum Kind { Read, RemoveOne, RemoveAll } kind;
    bool signedIn = false;
    if (request.path == QLatin1String("/apis/velmrc/getqd")) kind = Read, signedIn = true;
    else if (request.path == QLatin1String("/apis/urc/getqd")) kind = Read;
    else if (request.path == QLatin1String("/apis/watchlater/deleteAllSubscriptions.action")) kind = RemoveAll, signedIn = true;
    else if (request.path == QLatin1String("/apis/uwl/deleteAllSubscriptions.action")) kind = RemoveAll;
    else if (request.path == QLatin1String("/dingyue/api/unsubscribe.action")) kind = RemoveOne;
    else return std::nullopt;
    if (!isForm(request)) return SimReply::text("form POST expected", 405);

    // One address serves both kinds of user for a single removal.
    if (kind == RemoveOne) signedIn = request.params.contains("authcookie");
    const QString identity = request.params.value(signedIn ? "authcookie" : "ckuid");
    if (identity.isEmpty()) return codeReply("E00001", "no identity");
    if (request.params.value("agent_type") != QLatin1String("81")) return codeReply("E00002", "bad agent_type");
    // Both removals must carry the MD5 of the identity they were sent with; reading needs no such
    // proof.
    if (kind != Read && request.params.value("antiCsrf") != md5Hex(identity)) return codeReply("E00003", "bad antiCsrf");
    const QString user = signedIn ? signedInUser(identity) : device(identity);

    std::lock_guard lock(m_mutex);
    QJsonArray& list = m_favourites[user];
    switch (kind) {
    case Read:
        return SimReply::envelope(QJsonObject{{"total", list.size()}, {"data", list}});
    case RemoveOne: {
        const qint64 subKey = request.params.value("subKey").toLongLong();
        const qint64 subType = request.params.value("subType").toLongLong();
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            const QJsonObject entry = list.at(i).toObject();
            // Both values must match, so an entry with the same subkey under another subType
            // stays. A parameter left out reads as 0.
            if (entry.value("subkey").toInteger() == subKey && entry.value("subType").toInteger() == subType) {
                list.removeAt(i);
            }
        }
        return SimReply::envelope(QJsonValue());
    }
    case RemoveAll:
        list = QJsonArray();
        return SimReply::envelope(QJsonValue());
    }
    return std::nullopt;
}

// Reads with value(), so asking for an unknown user gives an empty array and creates no list.
QJsonArray SimPlayRecordModule::records(const QString& user) const {
    std::lock_guard lock(m_mutex);
    return m_records.value(user);
}

// Stored as given, without sorting or merging. Pass the records newest first: setrc finds its
// place by that order, and getrc returns the stored order.
void SimPlayRecordModule::setRecords(const QString& user, const QJsonArray& records) {
    std::lock_guard lock(m_mutex);
    m_records[user] = records;
}

QJsonArray SimPlayRecordModule::favourites(const QString& user) const {
    std::lock_guard lock(m_mutex);
    return m_favourites.value(user);
}

// Replaces the user's whole list. Entries need numeric subkey and subType for a single removal to
// find them.
void SimPlayRecordModule::setFavourites(const QString& user, const QJsonArray& entries) {
    std::lock_guard lock(m_mutex);
    m_favourites[user] = entries;
}

std::unique_ptr<SimModule> makeSimPlayRecordModule() { return std::make_unique<SimPlayRecordModule>(); }
