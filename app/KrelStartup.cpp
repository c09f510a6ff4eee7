/*
 * Starts and stops the player engine and its P2P cache. The three initializeKrel overloads feed
 * one another: the first supplies the shared cloud configuration, the second gathers folders,
 * device identifier and the P2P decision into an Inputs, and the third makes the engine calls.
 * Options travel to the engine as string-keyed maps built by moduleSettings and p2pSettings. The
 * video-information host is settled first, then the module starts, then the P2P cache if it is
 * enabled.
 */
#include "app/KrelStartup.h"

#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "foundation/CloudConfigureManager.h"
#include "foundation/KWIdentifier.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/ServiceConfig.h"
#include "foundation/Utils.h"

namespace {

const QString kPlatform = QStringLiteral("P_PC_Mac");
// Fits a qint32, whose largest value is 2147483647; twice this size would overflow it.
constexpr qint32 kMaxCacheFileSize = 1073741824;  // 2^30 bytes

}  // namespace

QVariantMap KrelStartup::moduleSettings(const QString& documentPath, const QString& downloadPath) {
    return QVariantMap{
        {QStringLiteral("platform"), kPlatform},
        {QStringLiteral("log_path_file"), documentPath},
        {QStringLiteral("ad_cache_path"), downloadPath},
        {QStringLiteral("config_path"), downloadPath},
        {QStringLiteral("print_in_console"), QVariant::fromValue<qint32>(1)},
    };
}

QVariantMap KrelStartup::p2pSettings(const QString& downloadPath, quint64 maxCacheSize, const QString& deviceId) {
    // The two limits differ in type: the per-file one is stored as qint32, the total as quint64,
    // so a total above 4 GiB keeps its full value.
    return QVariantMap{
        {QStringLiteral("local_cache_path"), downloadPath},
        {QStringLiteral("max_cache_file_size"), QVariant::fromValue<qint32>(kMaxCacheFileSize)},
        {QStringLiteral("max_cache_size"), QVariant::fromValue<quint64>(maxCacheSize)},
        {QStringLiteral("p2p_kernel_path"), downloadPath},
        {QStringLiteral("platform"), kPlatform},
        {QStringLiteral("type"), QVariant::fromValue<qint32>(0)},
        {QStringLiteral("uuid"), deviceId},
    };
}

bool KrelStartup::initializeKrel() { return initializeKrel(CloudConfigureManager::instance()); }

bool KrelStartup::initializeKrel(const CloudConfigureManager& cloud, const FreeSpaceReader& freeSpace) {
    Inputs inputs;
    inputs.documentPath = Utils::ZvdDocumentPath();
    inputs.downloadPath = Utils::downloadFilePath();
    inputs.deviceId = deviceId.isEmpty() ? KWIdentifier().uniqueGlobalDeviceIdentifier() : deviceId;
    // Read once: a later refresh of the configuration does not start or stop the cache.
    inputs.p2pEnabled = cloud.isVeldEnabled(KWIdentifier().kwChannelId());
    return initializeKrel(inputs, freeSpace);
}

bool KrelStartup::initializeKrel(const Inputs& inputs, const FreeSpaceReader& freeSpace) {
    // The engine resolves online movies at the video-information host; tell it
    // where that is unless someone already did.
    if (KrelPlayer::videoInfoHost().isEmpty()) {
        const QString host = ServiceConfig::instance().host(QStringLiteral("videoInfo"));
        // An empty host is not passed on, so the engine's own setting stays untouched.
        if (!host.isEmpty()) KrelPlayer::setVideoInfoHost(host);
    }

    KrelPlayer::IntializeRavloPlayerModule(moduleSettings(inputs.documentPath, inputs.downloadPath));
    // The module is already initialised here, so false says only that the P2P cache was left out,
    // not that the start-up failed.
    if (!inputs.p2pEnabled) {
        qCInfo(lcApp) << "player engine module started without the P2P cache";
        return false;
    }
    // An empty std::function tests false, so a caller that passes no reader gets
    // Utils::maxCacheSize.
    const FreeSpaceReader reader = freeSpace ? freeSpace : FreeSpaceReader(&Utils::maxCacheSize);
    // An unreadable folder counts as 0 bytes; the P2P cache is still started, with a
    // max_cache_size of 0.
    const quint64 free = reader(inputs.downloadPath).value_or(0);
    KrelPlayer::initialP2P(p2pSettings(inputs.downloadPath, free, inputs.deviceId));
    qCInfo(lcApp) << "player engine module started with the P2P cache";
    return true;
}

void KrelStartup::loadEngineLibrary() { KrelPlayer::preloadMpv(); }

void KrelStartup::uninitializeKrel() {
    KrelPlayer::UninitializeRavloPlayerModule();
    KrelPlayer::uninitialP2P();
}
