/*
 * Keeps two cloud side files up to date and answers white-list and page-conversion questions from
 * the web-play configuration held in memory. A refresh runs under a lock for its kind: it fetches
 * the reply on the calling thread, then hands the body to that kind's apply step, which compares
 * it with the form in memory and writes the copy on disk. The white-list checks and the page
 * conversion read that configuration afresh on each call, so a newer policy counts from the next
 * call on. Conversion blocks its thread as well, and tests both the page it sends and the address
 * it gets back against the list.
 */
#include "foundation/Utils.h"

#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "platform/HttpClient.h"
#include "foundation/KWIdentifier.h"
#include "foundation/ServiceConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QUrl>

#include <limits>
#include <mutex>

namespace {

constexpr int kConversionTimeoutMs = 1000;

// A number or a numeric text as an integer; anything else (absent included) is 0.
qint64 integerValue(const QVariant& value) {
    // A JSON number may arrive here as a double or as a 64-bit integer, and the service may also
    // write it as text, so "3", 3 and 3.0 all read as 3.
    switch (value.typeId()) {
    case QMetaType::QString:
        return Utils::integerReading(value.toString());
    case QMetaType::Double:
    case QMetaType::Float: {
        // Truncated toward zero, as the service's integer reading of a number.
        const double number = value.toDouble();
        // NaN is the one value that differs from itself. Converting it, or a double beyond the
        // 64-bit range, to an integer is undefined in C++, so these three lines must come before
        // the cast.
        if (!(number == number)) return 0;
        if (number >= 9.2e18) return std::numeric_limits<qint64>::max();
        if (number <= -9.2e18) return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(number);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return value.toLongLong();
    default:
        return 0;
    }
}

// The dotted version of a policy; one that is not a text counts as "0".
QString versionText(const QVariant& value) {
    // "0" compares as 0.0.0, so a reply whose version is missing or is a JSON number cannot
    // replace a policy of version "1.0".
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("0");
}

// A rule's version bound: a text, or a number written as one.
QString boundText(const QJsonValue& value) {
    // An absent bound gives the empty text, which compareVersion reads as 0.0.0: as a start it
    // lets version 2.1 in, as an end it shuts 2.1 out. A bound sent as the number 3.5 becomes
    // "3.5".
    if (value.isString()) return value.toString();
    if (value.isDouble()) return value.toVariant().toString();
    return QString();
}

// Each type other than the web-play policy gets the download address, so the caller must have
// checked the type before.
HttpRequest cloudConfigRequest(int type) {
    QUrl url;
    if (type == Utils::kCloudConfigWebPlayPolicy) {
        url = ServiceConfig::instance().url(QStringLiteral("static"), QStringLiteral("/ext/common/mac/url2swf.json"));
    } else {
        // The recommendation list's host serves this resource too.
        url = ServiceConfig::instance().url(
            QStringLiteral("recommend"),
            QStringLiteral("/mixin/resources/205249812?src=%1")
                .arg(ServiceConfig::percentEncoded(ServiceConfig::instance().clientSourceKey())));
    }
    return HttpRequest::configurationGet(url, {{"Content-Type", HttpRequest::kServiceFormContentType}});
}

// One refresh of each kind at a time: each reads the current form, compares and replaces it.
std::mutex& refreshMutex(int type) {
    // The two kinds have separate locks, so a slow download-setting request does not hold up a
    // policy refresh.
    static std::mutex mutexes[2];
    return mutexes[type == Utils::kCloudConfigDownloadSetting ? 1 : 0];
}

void applyWebPlayPolicy(const QByteArray& body) {
    // A body that does not parse, or is not an object, gets version "0" and so goes through the
    // same comparison as a real reply.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QVariantMap reply = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
    const QString newVersion = doc.isObject() ? versionText(reply.value(QStringLiteral("version"))) : QStringLiteral("0");
    const QString currentVersion = versionText(url2swfConfig().value(QStringLiteral("version")));
    // Only a strictly newer policy goes on. "1.10" replaces "1.9" because components compare as
    // numbers, while "1.2.0" against "1.2" is equal and leaves both memory and disk as they were.
    if (Utils::compareVersion(newVersion, currentVersion) <= 0) return;

    // Memory changes before the disk: if the write fails, the new policy still holds for this run
    // and the old file stays. The file gets the body's own bytes, not a rewritten form.
    setUrl2swfConfig(reply);
    QString error;
    if (Utils::writeFileAtomically(Utils::ZvdDocumentPath() + QStringLiteral("url2swf.json"), body, &error)) {
        qCInfo(lcApp).noquote() << QStringLiteral("updateSafariPlayPolicy writeSucceed");
    } else {
        qCWarning(lcApp).noquote() << QStringLiteral("updateSafariPlayPolicy error: %1").arg(error);
    }
}

// Takes at most one value, "switch", from the reply and edits it into a copy of the current
// setting. The copy is written to disk at the end even when no rule matched or the reply had no
// "items" list; only the two early returns skip the write.
void applyDownloadCloudSetting(const QByteArray& body) {
    QVariantMap setting = downloadCloudSetting();
    // Nothing was read at start-up: there is no dictionary to edit or write back.
    if (setting.isEmpty()) return;

    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue items = doc.isObject() ? doc.object().value(QLatin1String("items")) : QJsonValue();
    if (items.isArray()) {
        KWIdentifier identity;
        const QString channelId = identity.kwChannelId();
        const QString appVersion = identity.kwVersion();
        for (const QJsonValue& item : items.toArray()) {
            const QJsonObject kvs = item.toObject().value(QLatin1String("kvs")).toObject();
            // One channel per rule, the text as it stands: a number or a list is no match.
            const QJsonValue ruleChannel = kvs.value(QLatin1String("channelid"));
            if (!ruleChannel.isString() || ruleChannel.toString() != channelId) continue;
            // The first rule of our channel decides; outside its versions nothing changes.
            if (Utils::compareVersion(appVersion, boundText(kvs.value(QLatin1String("appverstart")))) < 0 ||
                Utils::compareVersion(appVersion, boundText(kvs.value(QLatin1String("appverend")))) > 0) {
                // Leaves the whole function, not just the loop, so the file is not rewritten
                // either.
                return;
            }
            if (kvs.contains(QLatin1String("switch"))) {
                const QVariant newSwitch = kvs.value(QLatin1String("switch")).toVariant();
                // Compared as integers, so a change from 1 to "1" is none, and a missing current
                // switch counts as 0. The new value is stored in the type the service sent.
                if (integerValue(newSwitch) != integerValue(setting.value(QStringLiteral("switch")))) {
                    setting.insert(QStringLiteral("switch"), newSwitch);
                    setDownloadCloudSetting(setting);
                }
            }
            // Later rules for the same channel are not looked at, even when this one has no
            // "switch".
            break;
        }
    }

    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(setting)).toJson(QJsonDocument::Indented);
    QString error;
    if (Utils::writeFileAtomically(Utils::ZvdDocumentPath() + QStringLiteral("downloadCloudSetting.json"), text, &error)) {
        qCInfo(lcApp).noquote() << QStringLiteral("downloadCloudConfigForType write Succeed");
    } else {
        qCWarning(lcApp).noquote() << QStringLiteral("downloadCloudConfigForType write  error: %1").arg(error);
    }
}

}  // namespace

void Utils::updateCloudConfigForType(int type) {
    if (type != kCloudConfigWebPlayPolicy && type != kCloudConfigDownloadSetting) {
        qCWarning(lcApp) << "updateCloudConfigForType: unknown type" << type;
        return;
    }
    // Held across the request and a possible retry: a second caller of the same type waits, then
    // makes its own request.
    std::lock_guard<std::mutex> lock(refreshMutex(type));
    for (;;) {
        const HttpResponse response = HttpClient::shared().sendSync(cloudConfigRequest(type));
        bool received = false;
        if (response.transferFailed()) {
            qCWarning(lcApp).noquote()
                << QStringLiteral("updateCloudConfigForType Httperror:%1%2").arg(response.errorString).arg(response.errorCode);
        } else {
            qCInfo(lcApp).noquote() << QStringLiteral("updateCloudConfigForType HttpResponseCode:%1").arg(response.status);
            if (response.status != 200 || response.body.isEmpty()) {
                qCWarning(lcApp).noquote()
                    << QStringLiteral("updateCloudConfigForType HttpResponseCode error :%1").arg(response.status);
            } else {
                // Received means status 200 with a body. Whether the body parses is left to the
                // apply step, so an unreadable one does not use up the retry.
                received = true;
            }
        }
        if (received) {
            if (type == kCloudConfigWebPlayPolicy) applyWebPlayPolicy(response.body);
            else applyDownloadCloudSetting(response.body);
            return;
        }
        // Only the download setting is retried, and only once per run.
        if (type == kCloudConfigDownloadSetting && downloadCloudRetry.exchange(false)) {
            qCInfo(lcApp).noquote() << QStringLiteral("retry to get download cloud configure");
            continue;
        }
        return;
    }
}

bool Utils::isChannelInList(const QVariant& list, const QString& channelId) {
    const QString wanted = channelId.trimmed();
    // An empty list text splits into one empty entry, and "1,,2" holds one too; without this test
    // an empty id would match them.
    if (wanted.isEmpty()) return false;
    QStringList entries;
    if (list.typeId() == QMetaType::QString) {
        entries = list.toString().split(QLatin1Char(','));
    } else if (list.typeId() == QMetaType::QVariantList) {
        for (const QVariant& entry : list.toList()) {
            if (entry.typeId() == QMetaType::QString) entries << entry.toString();
        }
    }
    // Whole entries are compared after trimming: "10" is found in "1, 10", but "1" is not found in
    // "10,21".
    for (const QString& entry : entries) {
        if (entry.trimmed() == wanted) return true;
    }
    return false;
}

bool Utils::isWebAddress(const QString& address) {
    // Strict mode rejects malformed text instead of repairing it. A relative path can be a valid
    // URL, hence the separate test for a host.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool Utils::isWhiteListedWebAddress(const QString& address) {
    // Both tests are needed: isWriteListWebsite looks at the host alone, so an ftp address on a
    // listed site would pass it.
    return isWebAddress(address) && isWriteListWebsite(address);
}

bool Utils::isWriteListWebsite(const QString& address) {
    const QVariant list = url2swfConfig().value(QStringLiteral("website_white_list"));
    if (list.typeId() != QMetaType::QString) return false;
    QString host = QUrl(address).host().toLower();
    while (host.endsWith(QLatin1Char('.'))) host.chop(1);
    if (host.isEmpty()) return false;
    // Entries are normalized like the host, and leading dots go too, so ".site.example" and
    // "site.example" mean the same and both cover "video.site.example".
    for (const QString& piece : list.toString().split(QLatin1Char(','))) {
        QString site = piece.trimmed().toLower();
        while (site.startsWith(QLatin1Char('.'))) site.remove(0, 1);
        if (site.isEmpty()) continue;
        // The site itself or a sub-domain of it; "notsite.example" is another site.
        if (host == site || host.endsWith(QLatin1Char('.') + site)) return true;
    }
    return false;
}

std::optional<QString> Utils::converURL2SWF(const QString& requestAddress) {
    // Everything from the first "?" on is dropped, so the page's own parameters are neither
    // checked nor sent to the service.
    const qsizetype query = requestAddress.indexOf(QLatin1Char('?'));
    const QString page = query < 0 ? requestAddress : requestAddress.left(query);
    if (!isWhiteListedWebAddress(page)) return std::nullopt;
    // The flag reads the other way round from its name: a non-zero "url2swf" turns conversion off,
    // while 0 or an absent value leaves it on.
    if (integerValue(url2swfConfig().value(QStringLiteral("url2swf"))) != 0) return std::nullopt;

    const QUrl conversion = ServiceConfig::instance().url(
        QStringLiteral("convert"),
        QStringLiteral("/PortOpen.php?act=GetSwfByUrl&url=%1").arg(ServiceConfig::percentEncoded(page)));
    const HttpResponse response =
        HttpClient::shared().sendSync(HttpRequest::serviceFormGet(conversion, kConversionTimeoutMs));
    if (response.transferFailed()) {
        qCWarning(lcApp).noquote() << QStringLiteral("converURL2SWF request error: %1").arg(response.errorString);
        return std::nullopt;
    }
    if (response.body.isEmpty()) {
        qCWarning(lcApp).noquote() << QStringLiteral("converURL2SWF responseData is nil.");
        return std::nullopt;
    }
    // A body that is not a JSON object yields an empty object. Its absent code reads as 0 and
    // passes the next test, and the empty url then ends the call.
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    const QJsonObject reply = doc.object();
    const qint64 code = integerValue(reply.value(QLatin1String("code")).toVariant());
    if (code != 0) {
        qCWarning(lcApp).noquote() << QStringLiteral("converURL2SWF CODE ERROR %1").arg(code);
        return std::nullopt;
    }
    const QString url = reply.value(QLatin1String("url")).toString();
    if (url.isEmpty()) {
        qCWarning(lcApp).noquote() << QStringLiteral("converURL2SWF URL IS EMPTY!");
        return std::nullopt;
    }
    // The player opens what comes back: nothing but a web address on a listed site is taken.
    if (!isWhiteListedWebAddress(url)) {
        qCWarning(lcApp).noquote() << QStringLiteral("converURL2SWF URL refused: not an http or https address on a listed site");
        return std::nullopt;
    }
    return url;
}

bool Utils::writeFileAtomically(const QString& path, const QByteArray& data, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error) *error = file.errorString();
        // Drops the temporary file; the file at the path stays as it was, since only commit
        // replaces it.
        file.cancelWriting();
        return false;
    }
    // Writes are buffered, so a full disk may show only here. Success must not be reported before
    // commit returns true.
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}
