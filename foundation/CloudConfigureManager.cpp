/*
 * Serves the player's configuration from an immutable snapshot held by shared pointer: readers
 * take it through current() and then work without a lock, while publish() swaps in a whole new
 * one. The constructor fills it from the data copy or the bundle. getUpdateInfoFromNet() runs
 * updateFromNet() in the background, which downloads, compares versions, publishes and then writes
 * the file with a backup beside it. The lookup methods give empty or false results when no
 * document is loaded.
 */
#include "foundation/CloudConfigureManager.h"

#include "foundation/AppLog.h"
#include "platform/Bundle.h"
#include "platform/DamagedFile.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "foundation/KWIdentifier.h"
#include "foundation/ServiceConfig.h"
#include "foundation/Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

namespace {

struct ReadResult {
    std::optional<QVariantMap> document;
    QString error;
};

ReadResult readDocument(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString()};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) return {std::nullopt, error.errorString()};
    if (!doc.isObject()) return {std::nullopt, QStringLiteral("top-level value is not an object")};
    return {doc.object().toVariantMap(), QString()};
}

std::optional<QByteArray> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

QString channelOrProgram(const QString& channelId) {
    return channelId.isEmpty() ? KWIdentifier().kwChannelId() : channelId;
}

}  // namespace

CloudConfigureManager& CloudConfigureManager::instance() {
    // Function-local statics are initialised once, under the compiler's lock.
    static CloudConfigureManager* manager =
        new CloudConfigureManager(Utils::ZvdDocumentPath() + QLatin1String(kFileName));
    return *manager;
}

// m_path stays the target of later writes even if initWithJson() is then called with another path.
CloudConfigureManager::CloudConfigureManager(const QString& path) : m_path(path) {
    m_writer = [](const QString& file, const QByteArray& data, QString* error) {
        return Utils::writeFileAtomically(file, data, error);
    };
    initWithJson(path);
}

// The queued job holds a bare this, so the members must outlive it; direct updateFromNet() calls
// are not counted in m_pending and are not waited for.
CloudConfigureManager::~CloudConfigureManager() {
    std::unique_lock<std::mutex> lock(m_pendingMutex);
    m_pendingDone.wait(lock, [this] { return m_pending == 0; });
}

void CloudConfigureManager::initWithJson(const QString& path) {
    ReadResult data = readDocument(path);
    if (data.document) {
        publish(std::make_shared<const QVariantMap>(*data.document));
        return;
    }
    qCWarning(lcApp).noquote() << QStringLiteral("player configure JSONObjectWithData error: %1").arg(data.error);
    // Kept for whoever wants to see what it held; a newer document takes the
    // name when one arrives.
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well; a
    // file that is simply absent has nothing to move.
    if (info.exists() || info.isSymLink()) DamagedFile::moveAside(path, data.error);
    const ReadResult shipped = readDocument(Bundle::main().pathForResource(QLatin1String(kFileName)));
    publish(shipped.document ? std::make_shared<const QVariantMap>(*shipped.document) : nullptr);
}

// The returned pointer keeps its document alive after the lock is gone, even if publish() replaces
// it meanwhile.
std::shared_ptr<const QVariantMap> CloudConfigureManager::current() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_document;
}

void CloudConfigureManager::publish(std::shared_ptr<const QVariantMap> document) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_document = std::move(document);
}

std::optional<QVariantMap> CloudConfigureManager::configurationInfo() const {
    const auto document = current();
    if (!document) return std::nullopt;
    return *document;
}

void CloudConfigureManager::setFileWriter(FileWriter writer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writer = writer ? std::move(writer) : [](const QString& file, const QByteArray& data, QString* error) {
        return Utils::writeFileAtomically(file, data, error);
    };
}

QString CloudConfigureManager::remoteAddress() {
    return ServiceConfig::instance().host(QStringLiteral("static")) + QLatin1String(kRemotePath);
}

std::optional<QByteArray> CloudConfigureManager::downloadFromNet(const QString& address) {
    const HttpResponse response = HttpClient::shared().sendSync(HttpRequest::configurationGet(QUrl(address)));
    if (response.transferFailed()) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("DownloadFromNet %1 Httperror:%2%3").arg(address, response.errorString).arg(response.errorCode);
        return std::nullopt;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("getUpdateInfoFromNet HttpResponseCode:%1").arg(response.status);
    if (response.status != 200) return std::nullopt;
    return response.body;
}

void CloudConfigureManager::getUpdateInfoFromNet() {
    {
        // Counted before the job is queued; counted inside it, the destructor could see zero and
        // return while the job still waits to run.
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        ++m_pending;
    }
    dispatchGlobal([this] {
        updateFromNet();
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        --m_pending;
        // Notified with the lock held, so the destructor cannot wake, finish and destroy the
        // condition variable during this call.
        m_pendingDone.notify_all();
    });
}

bool CloudConfigureManager::updateFromNet() {
    // Held through download, comparison and writing, so two refreshes cannot compare against the
    // same old version or disturb each other's backup file.
    std::lock_guard<std::mutex> refreshLock(m_refreshMutex);
    const std::optional<QByteArray> body = downloadFromNet(remoteAddress());
    if (!body) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(*body);
    // A body that is not JSON parses to a null document and is turned away here too.
    if (!doc.isObject()) return false;
    const QVariantMap fetched = doc.object().toVariantMap();

    const auto existing = current();
    const QVariant newVersion = fetched.value(QStringLiteral("version"));
    const QVariant oldVersion = existing ? existing->value(QStringLiteral("version")) : QVariant();
    // Both versions must be strings; with no document loaded there is no old version, so nothing
    // is taken.
    if (newVersion.typeId() != QMetaType::QString || oldVersion.typeId() != QMetaType::QString) return false;
    // Component by component: "1.0.10" is above "1.0.9", and "2.0" above "1.0.3".
    if (Utils::compareVersion(oldVersion.toString(), newVersion.toString()) >= 0) return false;

    // Readers get the new document before it is on disk. If the write fails, this run keeps it and
    // the result is still true, but the next start reads the older file and can fetch the update
    // again.
    publish(std::make_shared<const QVariantMap>(fetched));

    FileWriter writer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied so that the disk write runs without m_mutex and readers are not held up by it.
        writer = m_writer;
    }
    // The backup is a copy, not a move, so the data copy is never missing
    // while the new one is written.
    const QString backup = backupPath();
    // QFile::copy() refuses to overwrite, so a leftover backup has to go first.
    QFile::remove(backup);
    const bool backedUp = QFileInfo::exists(m_path) && QFile::copy(m_path, backup);
    QString error;
    if (writer(m_path, *body, &error)) {
        if (backedUp) QFile::remove(backup);
        return true;
    }
    qCWarning(lcApp).noquote() << QStringLiteral("player configure write error: %1").arg(error);
    if (backedUp) {
        // Whatever a failed write left behind, the previous file comes back.
        if (fileBytes(m_path) != fileBytes(backup)) {
            // QFile::rename() does not replace an existing file either, hence the removal before
            // it.
            QFile::remove(m_path);
            QFile::rename(backup, m_path);
        }
        QFile::remove(backup);
    }
    return true;
}

std::optional<QVariantMap> CloudConfigureManager::hardSoftDecodeForChannel(const QString& channelId) const {
    const auto document = current();
    if (!document) return std::nullopt;
    const QString wanted = channelOrProgram(channelId);
    for (const QVariant& entry : document->value(QStringLiteral("hard_soft_decode")).toList()) {
        const QVariantMap map = entry.toMap();
        const QVariant id = map.value(QStringLiteral("channel_id"));
        // A channel_id stored as a number does not match, even with the same digits.
        if (id.typeId() == QMetaType::QString && id.toString() == wanted) return map;
    }
    return std::nullopt;
}

bool CloudConfigureManager::isVeldEnabled(const QString& channelId) const {
    const auto entry = hardSoftDecodeForChannel(channelId);
    return entry && entry->value(QStringLiteral("veld")).toBool();
}

bool CloudConfigureManager::isHardDecodeEnabled(const QString& channelId) const {
    const auto entry = hardSoftDecodeForChannel(channelId);
    return entry && entry->value(QStringLiteral("hard_decode")).toBool();
}

QVariantList CloudConfigureManager::bitstreams() const {
    const auto document = current();
    return document ? document->value(QStringLiteral("bitstreams")).toList() : QVariantList();
}

// List order decides: if an entry for code 7 with no server code precedes one for 7 and "42", the
// first is returned for "42" as well.
QVariantMap CloudConfigureManager::playerErrorFor(qint64 krelErrorCode, const QString& serverErrorCode) const {
    const auto document = current();
    if (!document) return {};
    const QVariantMap playerError = document->value(QStringLiteral("player_error")).toMap();
    for (const QVariant& entry : playerError.value(QStringLiteral("error_list")).toList()) {
        const QVariantMap map = entry.toMap();
        bool isNumber = false;
        // toLongLong() also accepts a numeric string, so "7" matches 7; a missing or non-numeric
        // code is skipped.
        const qint64 code = map.value(QStringLiteral("krel_errorcode")).toLongLong(&isNumber);
        if (!isNumber || code != krelErrorCode) continue;
        const QString server = map.value(QStringLiteral("server_errorcode")).toString();
        if (server.isEmpty() || server == serverErrorCode) return map;
    }
    return playerError.value(QStringLiteral("default")).toMap();
}

QVariantMap CloudConfigureManager::playerTip(const QString& name) const {
    const auto document = current();
    return document ? document->value(QStringLiteral("player_tips")).toMap().value(name).toMap() : QVariantMap();
}

QString CloudConfigureManager::loadingImage(const QString& kind) const {
    const auto document = current();
    return document ? document->value(QStringLiteral("loading_image")).toMap().value(kind).toString() : QString();
}
