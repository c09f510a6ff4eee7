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
#include <QRandomGenerator>
#include <QUrl>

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
    if (size >= CrashReportEngine::kBaseLogTailBytes) file.seek(size - CrashReportEngine::kBaseLogTailBytes);
    if (!Utils::writeFileAtomically(target, file.readAll())) qCWarning(lcApp) << "crash collection: cannot copy the base log";
}

QByteArray boundaryFor(const QByteArray& archive) {
    // The archive's bytes must not hold a delimiter line.
    QByteArray boundary = CrashReportEngine::kBoundary;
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

QString CrashReportEngine::reportsFolder() { return Utils::ZvdDocumentPath() + QStringLiteral("crash"); }

QString CrashReportEngine::crashReportSalt() {
    const QString configured = UserDefaults::standard().stringForKey(kSaltDefaultsKey);
    return configured.isEmpty() ? QString::fromLatin1(kDefaultSalt) : configured;
}

QString CrashReportEngine::crashReportKey(const QString& archiveFileName) {
    return Crypto::md5Hex(archiveFileName + crashReportSalt());
}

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

QByteArray CrashReportEngine::uploadBody(const QString& archiveFileName, const QByteArray& archive,
                                         const QByteArray& boundary) {
    const QList<MultipartPart> parts = {
        {"velm_f", archiveFileName.toUtf8(), "application/octet-stream", archive},
        {"mkey", {}, {}, crashReportKey(archiveFileName).toUtf8()},
    };
    return HttpClient::multipartBody(parts, boundary);
}

void CrashReportEngine::dealWithCrash() {
    CrashReporter& reporter = CrashReporter::shared();
    const QString folder = reportsFolder();
    reporter.setFolder(folder);
    if (reporter.hasPendingReport()) {
        if (UsageLogEvents* events = usageLogEvents.load()) events->sendCrashPingback();
        dispatchMainAfter(m_delayMs.load(), [this] {
            dispatchGlobal([this] {
                if (m_collecting.exchange(true)) return;  // one collection at a time
                const bool uploaded = collectAndUploadPendingReport();
                m_collecting.store(false);
                std::function<void(bool)> finished;
                {
                    std::lock_guard lock(m_mutex);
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
    if (reporter.folder().isEmpty()) reporter.setFolder(reportsFolder());
    QString error;
    const std::optional<QByteArray> data = reporter.pendingReport(&error);
    if (!data || data->isEmpty()) {
        if (!data) qCWarning(lcApp).noquote() << "crash report not loaded:" << error;
        // Nothing that could ever be sent.
        reporter.purgePendingReport();
        return false;
    }

    const KWIdentifier identity;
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

    QDir(folderPath).removeRecursively();
    QFile::remove(archivePath);
    // Kept for the next start unless the service has it.
    if (uploaded) reporter.purgePendingReport();
    return uploaded;
}

bool CrashReportEngine::startCrashReport(const QString& archivePath) {
    QFile file(archivePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return false;
    const QByteArray archive = file.readAll();
    file.close();

    const QString fileName = QFileInfo(archivePath).fileName();
    const QByteArray boundary = boundaryFor(archive);
    const QByteArray body = uploadBody(fileName, archive, boundary);
    const qsizetype headerEnd = body.indexOf("\r\n\r\n") + 4;
    qCDebug(lcApp).noquote() << "filePreDataStr =" << QString::fromUtf8(body.left(headerEnd));
    qCDebug(lcApp).noquote() << "filePostDataStr =" << QString::fromUtf8(body.mid(headerEnd + archive.size()));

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
    return response.isHttpSuccess();
}
