/*
 * Works out where the application keeps its data on disk and how much room a volume has left. The
 * locations hang below one folder named after the bundle identifier, except the offline archive,
 * which sits in the bundle's resources. Getters for working folders create them on the way out,
 * parent first; the others build text and leave the disk alone. The free-space query stands apart
 * and answers nullopt, after a log line, when it cannot tell.
 */
#include "foundation/Utils.h"

#include "foundation/AppLog.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <filesystem>
#include <system_error>

namespace {

// Anything already at the path (even a plain file) is accepted. Concurrent
// first calls are fine: create_directories reports no error for a folder
// another thread has just made.
QString ensureFolder(const QString& path) {
    if (QFileInfo::exists(path)) return path;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    // An error is worth a line only if the path is still absent. The path goes back to the caller
    // either way, so getting one is no proof that the folder exists.
    if (error && !QFileInfo::exists(path)) {
        qCWarning(lcApp).noquote() << QStringLiteral("file err:%1").arg(QString::fromStdString(error.message()));
    }
    return path;
}

QString documentPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
           Bundle::main().bundleIdentifier() + QLatin1Char('/');
}

}  // namespace

QString Utils::ZvdDocumentPath() { return ensureFolder(documentPath()); }

// ZvdDocumentPath() runs first and makes the parent. The trailing slash is part of the result, so
// a file name can be appended directly.
QString Utils::downloadFilePath() { return ensureFolder(ZvdDocumentPath() + QStringLiteral("download/")); }
QString Utils::playRecordDBFilePath() { return ensureFolder(ZvdDocumentPath() + QStringLiteral("PlayRecord/")); }
QString Utils::previewImagesFilePath() { return ensureFolder(ZvdDocumentPath() + QStringLiteral("previewImages/")); }
QString Utils::p2pKernelPath() { return ensureFolder(ZvdDocumentPath() + QStringLiteral("p2p/")); }

// These hand out the path only, so they must not create the parent either.
QString Utils::imageCacheFilePath() { return documentPath() + QStringLiteral("ImageCache/"); }
QString Utils::kwLogFilePath() { return documentPath() + QStringLiteral("kw_log.log"); }
QString Utils::playRecordFilePath() { return documentPath() + QStringLiteral("playRecord.dat"); }
QString Utils::toUpdateSetFilePath() { return documentPath() + QStringLiteral("toupdate.dat"); }
// No trailing slash here, unlike the folders above; offlineHtmlFilePath() supplies its own.
QString Utils::offlineSandboxDocPath() { return documentPath() + QStringLiteral("offline"); }
QString Utils::offlineHtmlFilePath() { return offlineSandboxDocPath() + QStringLiteral("/offline.html"); }

// With short version "1.2" the result ends in "/offline_1.2.zip".
QString Utils::offlineBundleFilePath() {
    return Bundle::main().resourcePath() + QStringLiteral("/%1.zip").arg(QStringLiteral("offline_") + Bundle::main().shortVersion());
}

std::optional<quint64> Utils::maxCacheSize(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        qCWarning(lcApp).noquote() << QStringLiteral("ERROR: %1").arg(QStringLiteral("no such file or folder: %1").arg(path));
        return std::nullopt;
    }
    QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady()) {
        qCWarning(lcApp).noquote() << QStringLiteral("ERROR: %1").arg(QStringLiteral("file system attributes unavailable for %1").arg(path));
        return std::nullopt;
    }
    const qint64 available = storage.bytesAvailable();
    // Checked while still signed: -1 cast to quint64 would read as 18446744073709551615 free
    // bytes. Zero passes and means a full volume, which is not the same as nullopt.
    if (available < 0) {
        qCWarning(lcApp).noquote() << QStringLiteral("ERROR: %1").arg(QStringLiteral("free space unavailable for %1").arg(path));
        return std::nullopt;
    }
    return static_cast<quint64>(available);
}
