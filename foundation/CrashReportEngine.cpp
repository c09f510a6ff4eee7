/*
 * Uploads crash reports left by earlier runs and turns on recording for the current one.
 * dealWithCrash() drops old reports, announces new ones and, after a delay, hands
 * collectAndUploadPendingReport() to a background thread. That gathers the report and a log tail
 * in a folder, zips it and passes the archive to startCrashReport(); the outcome decides whether
 * the reports are purged or counted as failed. The counts live in a JSON file in the reporter's
 * folder, so that folder must be set before they are read. m_mutex guards the clock and the
 * finished handler.
 */
#include "foundation/CrashReportEngine.h"

#include "foundation/AppLog.h"
#include "platform/CrashReporter.h"
#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "foundation/KWIdentifier.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UsageLogEvents.h"
#include "platform/UserDefaults.h"
#include "foundation/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

const QByteArray CrashReportEngine::kBoundary = QByteArrayLiteral("---------------------------7b4a6d158c9");
const QString CrashReportEngine::kSaltDefaultsKey = QStringLiteral("CrashReportSalt");

namespace {

// The service's salt unless the user defaults name another.
const char kDefaultSalt[] = "r7Vq2mXk9";

// The last kBaseLogTailBytes of the base log, or all of a shorter one; no file
// when there is no base log.
void copyBaseLogTail(const QString& source, const QString& target) {
    const QFileInfo info(source);
    if (!info.isFile()) return;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp) << "crash collection: base log unreadable" << file.errorString();
        return;
    }
    const qint64 size = file.size();
    // Shorter logs are read from the start. With a limit of 100 bytes, a log of 250 would be read
    // from byte 150 to its end.
    if (size >= CrashReportEngine::kBaseLogTailBytes) file.seek(size - CrashReportEngine::kBaseLogTailBytes);
    if (!Utils::writeFileAtomically(target, file.readAll())) qCWarning(lcApp) << "crash collection: cannot copy the base log";
}

QByteArray boundaryFor(const QByteArray& archive) {
    // The archive's bytes must not hold a delimiter line.
    QByteArray boundary = CrashReportEngine::kBoundary;
    // Each round lengthens the boundary with random hex digits and searches again, so the loop
    // ends only with one whose delimiter the archive does not contain.
    while (archive.contains("--" + boundary))
        boundary += QByteArray::number(QRandomGenerator::global()->generate(), 16);
    return boundary;
}

}  // namespace

CrashReportEngine& CrashReportEngine::sharedBugReportEngine() {
    static CrashReportEngine engine;  // thread-safe first use
    return engine;
}

void CrashReportEngine::setClock(std::function<QDateTime()> clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

void CrashReportEngine::setCollectionFinishedHandler(std::function<void(bool)> handler) {
    std::lock_guard lock(m_mutex);
    m_finished = std::move(handler);
}

QDateTime CrashReportEngine::now() const {
    std::lock_guard lock(m_mutex);
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// Names are appended to ZvdDocumentPath() with no slash in between, here and in the collection
// step, so that path must end in one.
QString CrashReportEngine::reportsFolder() { return Utils::ZvdDocumentPath() + QStringLiteral("crash"); }

// Read anew on each call, so a changed default applies from the next upload; an empty value counts
// as unset.
QString CrashReportEngine::crashReportSalt() {
    const QString configured = UserDefaults::standard().stringForKey(kSaltDefaultsKey);
    return configured.isEmpty() ? QString::fromLatin1(kDefaultSalt) : configured;
}

QString CrashReportEngine::crashReportKey(const QString& archiveFileName) {
    return Crypto::md5Hex(archiveFileName + crashReportSalt());
}

// All four texts go in with one arg() call, so a percent sign in one of them is not taken for a
// placeholder. A channel "beta 1/x" ends up as "beta_1_x".
QString CrashReportEngine::collectionFolderName(const QString& systemVersion, const QString& version,
                                                const QString& channelId, const QDateTime& when) {
    QString name = QStringLiteral("Mac_%1_%2_%3_%4")
                       .arg(systemVersion, version, channelId, Utils::formatDateFormString(QVariant(when)));
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    // One folder beside the others, whatever the texts hold.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name;
}

QByteArray CrashReportEngine::makePreFileData(const QString& archivePath, const QByteArray& boundary) {
    // The path is a quoted header value: a quote or line break in it is encoded as forms do.
    QByteArray path = archivePath.toUtf8();
    path.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"velm_f\"; filename=\"" + path +
           "\"\r\n" + "Content-Type: application/octet-stream\r\n\r\n";
}

QByteArray CrashReportEngine::makePostFileData(const QString& key, const QByteArray& boundary) {
    // The leading line break belongs to the delimiter and not to the archive; the two dashes after
    // the last boundary close the form.
    return "\r\n--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"mkey\"\r\n\r\n" + key.toUtf8() +
           "\r\n\r\n" + "--" + boundary + "--\r\n";
}

QString CrashReportEngine::failedUploadsFilePath() {
    return CrashReporter::shared().folder() + QStringLiteral("/failed-uploads.json");
}

// A missing, unreadable or malformed file gives an empty map, so counting simply starts again; a
// value that is no number reads as 0.
QMap<QString, int> CrashReportEngine::failedUploads() {
    QFile file(failedUploadsFilePath());
    QMap<QString, int> counts;
    if (!file.open(QIODevice::ReadOnly)) return counts;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) counts.insert(it.key(), it.value().toInt());
    return counts;
}

void CrashReportEngine::setFailedUploads(const QMap<QString, int>& counts) {
    if (counts.isEmpty()) {
        QFile::remove(failedUploadsFilePath());
        return;
    }
    QJsonObject object;
    for (auto it = counts.begin(); it != counts.end(); ++it) object.insert(it.key(), it.value());
    if (!Utils::writeFileAtomically(failedUploadsFilePath(), QJsonDocument(object).toJson(QJsonDocument::Compact)))
        qCWarning(lcApp) << "crash reports: cannot keep the count of failed uploads";
}

void CrashReportEngine::dropExpiredReports() {
    const QDateTime limit = now().addDays(-kMaxReportAgeDays);
    for (const QString& path : CrashReporter::shared().pendingReportPaths()) {
        // Age comes from the file's modification time; a report exactly at the limit is kept.
        if (QFileInfo(path).lastModified() >= limit) continue;
        if (QFile::remove(path)) {
            qCWarning(lcApp).noquote() << QStringLiteral("crash report %1 dropped: older than %2 days")
                                              .arg(QFileInfo(path).fileName())
                                              .arg(kMaxReportAgeDays);
        }
    }
}

// The map is built afresh from the given reports, so names of reports that are gone drop out of
// the file. If kMaxFailedUploads were 3, the first two failures would be stored as 1 and 2 and the
// third would remove the report.
void CrashReportEngine::noteFailedUpload(const QStringList& reports) {
    const QMap<QString, int> before = failedUploads();
    QMap<QString, int> counts;
    for (const QString& path : reports) {
        const QString name = QFileInfo(path).fileName();
        const int failures = before.value(name) + 1;
        if (failures < kMaxFailedUploads) {
            counts.insert(name, failures);
        } else if (QFile::remove(path)) {
            qCWarning(lcApp).noquote()
                << QStringLiteral("crash report %1 dropped after %2 failed uploads").arg(name).arg(failures);
        }
    }
    setFailedUploads(counts);
}

void CrashReportEngine::dealWithCrash() {
    CrashReporter& reporter = CrashReporter::shared();
    const QString folder = reportsFolder();
    reporter.setFolder(folder);
    // Runs before the list is taken, so a report removed here causes neither a ping nor an upload.
    dropExpiredReports();
    const QStringList pending = reporter.pendingReportPaths();
    if (!pending.isEmpty()) {
        // A report whose upload failed before was counted at that start.
        const QMap<QString, int> failures = failedUploads();
        // One name without a stored count is enough, and a single ping covers them all: with a
        // counted and b not, b triggers it.
        const bool newCrash = std::any_of(pending.begin(), pending.end(), [&failures](const QString& path) {
            return !failures.contains(QFileInfo(path).fileName());
        });
        UsageLogEvents* events = usageLogEvents.load();
        if (events && newCrash) events->sendCrashPingback();
        // The delay ends on the main thread, then the work moves off it because the upload blocks
        // its thread. Both lambdas hold a bare this, so the engine must still exist by then.
        dispatchMainAfter(m_delayMs.load(), [this] {
            dispatchGlobal([this] {
                // A second call during a collection returns here without calling the finished
                // handler.
                if (m_collecting.exchange(true)) return;  // one collection at a time
                const bool uploaded = collectAndUploadPendingReport();
                m_collecting.store(false);
                std::function<void(bool)> finished;
                {
                    std::lock_guard lock(m_mutex);
                    // Copied out so the handler runs without the lock and may set a new handler
                    // itself.
                    finished = m_finished;
                }
                if (finished) finished(uploaded);
            });
        });
    }
    QString error;
    if (!reporter.enable(folder, &error)) qCWarning(lcApp).noquote() << "crash recording not enabled:" << error;
}

bool CrashReportEngine::collectAndUploadPendingReport() {
    CrashReporter& reporter = CrashReporter::shared();
    // Needed when this is called without dealWithCrash(), since both the report list and the
    // failure counts depend on the folder.
    if (reporter.folder().isEmpty()) reporter.setFolder(reportsFolder());
    QString error;
    const QStringList reports = reporter.pendingReportPaths();
    const std::optional<QByteArray> data = reporter.pendingReport(&error);
    if (!data || data->isEmpty()) {
        if (!data) qCWarning(lcApp).noquote() << "crash report not loaded:" << error;
        // Nothing that could ever be sent.
        reporter.purgePendingReport();
        setFailedUploads({});
        return false;
    }

    const KWIdentifier identity;
    // Built once, because the time is part of it: the folder, the report file and the archive
    // share this name.
    const QString name = collectionFolderName(identity.getSystemVersion(), identity.kwVersion(),
                                              identity.kwChannelId(), now());
    const QString documents = Utils::ZvdDocumentPath();
    const QString folderPath = documents + name;
    const QString archivePath = folderPath + QStringLiteral(".zip");
    if (!QDir().mkpath(folderPath)) qCWarning(lcApp) << "crash collection: cannot create" << folderPath;

    copyBaseLogTail(documents + QStringLiteral("baselib.old.log"), folderPath + QStringLiteral("/baselib.old.log"));
    if (!Utils::writeFileAtomically(folderPath + QLatin1Char('/') + name + QStringLiteral(".crash"), *data))
        qCWarning(lcApp) << "crash collection: cannot write the report file";
    // A failed zip leaves no archive, and the upload below then does nothing.
    Utils::zipFile(folderPath, archivePath);
    const bool uploaded = startCrashReport(archivePath);

    // The working copies go in either case; a retry builds them again from the pending report.
    QDir(folderPath).removeRecursively();
    QFile::remove(archivePath);
    // Kept for the next start unless the service has it.
    if (uploaded) {
        reporter.purgePendingReport();
        setFailedUploads({});
    } else {
        noteFailedUpload(reports);
    }
    return uploaded;
}

bool CrashReportEngine::startCrashReport(const QString& archivePath) {
    QFile file(archivePath);
    // No archive means false before any request is made, and the caller counts that as a failed
    // upload.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return false;
    const QByteArray archive = file.readAll();
    file.close();

    // Chosen from the archive first, then the same value goes into both form parts and the
    // request.
    const QByteArray boundary = boundaryFor(archive);
    const QByteArray pre = makePreFileData(archivePath, boundary);
    const QByteArray post = makePostFileData(crashReportKey(QFileInfo(archivePath).fileName()), boundary);
    qCDebug(lcApp).noquote() << "filePreDataStr =" << QString::fromUtf8(pre);
    qCDebug(lcApp).noquote() << "filePostDataStr =" << QString::fromUtf8(post);
    const QByteArray body = pre + archive + post;

    HttpRequest request = HttpRequest::multipartPost(
        ServiceConfig::instance().url(QStringLiteral("crash"), QStringLiteral("/upload")), boundary, body,
        kUploadTimeoutMs);
    request.ignoreCache = true;
    const HttpResponse response = HttpClient::shared().sendSync(request);
    if (response.transferFailed()) {
        qCWarning(lcApp).noquote() << QStringLiteral("startCrashReport Httperror:%1%2")
                                          .arg(response.errorString)
                                          .arg(response.errorCode);
        return false;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("startCrashReport HttpResponseCode:%1").arg(response.status);
    // An answer with a non-success status gives false as well, so it counts as a failed upload
    // like a broken transfer.
    return response.isHttpSuccess();
}
