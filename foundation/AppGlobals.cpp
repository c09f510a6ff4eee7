/*
 * Defines the process-wide objects, flags and shared dictionaries. Plain pointers and flags start
 * out null or false and are filled in by other code, so early readers have to expect those values.
 * Single flags are atomic, while the current user and the three dictionaries share one mutex and
 * are reached only through get and set functions that copy or move whole values.
 */
#include "foundation/AppGlobals.h"

#include "foundation/UsageLogEvents.h"
#include "foundation/UserInfo.h"

KWIdentifier* appIdentity = nullptr;
QString deviceId;
// These plain pointers carry no synchronisation, so they have to be set before other threads read
// them.
VideosAlbumEngine* albumEngine = nullptr;
PlayRecordEngine* playRecordEngine = nullptr;
LocalVideoAccessor* localVideoAccessor = nullptr;
FavouriteEngine* favouriteEngine = nullptr;
MainWindowController* mainWindowController = nullptr;
PlayerController* playerController = nullptr;
KWLog* usageLogger = nullptr;
std::atomic<UsageLogEvents*> usageLogEvents{nullptr};
DownloadPopupWindowController* downloadPopupWindowController = nullptr;
// A QPointer turns null by itself when its object is destroyed, so test it before each use.
QPointer<SafariPlugInWindowController> sharedSafariPlugIn;

// Null until the object has been published, so load once into a local, test that, and use it.
std::atomic<DownloadManager*> downloadManager{nullptr};
std::atomic<PreviewImageManager*> previewImageManager{nullptr};

std::atomic<bool> isNetworkReachable{false};
std::atomic<bool> isSignedIn{false};
std::atomic<bool> isMainPageLoaded{false};
std::atomic<bool> isOpenedWithFile{false};
std::atomic<bool> isDownloadSupported{false};
std::atomic<bool> downloadCloudRetry{false};
std::atomic<bool> autoLoginEnabled{false};
std::atomic<bool> isAlwaysOnTop{false};
std::atomic<bool> isPlayerWindowActive{false};
std::atomic<bool> isBrowserWindowActive{false};
std::atomic<bool> isNewVersionRun{false};
std::atomic<bool> isUpgradedFromPre420{false};
std::atomic<bool> historyLongVideoFilter{false};
std::atomic<bool> isCellHoverEnabled{false};

namespace {
// Held just for a copy or an assignment; it is not recursive, so code holding it must not call the
// accessors below.
std::mutex g_mutex;
std::shared_ptr<CurrentUserInfo> g_currentUser;
QVariantMap g_downloadSettings;
QVariantMap g_url2swfConfig;
QVariantMap g_downloadCloudSetting;
}  // namespace

// The returned pointer keeps its record alive even when another thread replaces the user; call
// once and reuse the result to stay with one user.
std::shared_ptr<CurrentUserInfo> currentUser() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_currentUser;
}

void setCurrentUser(std::shared_ptr<CurrentUserInfo> user) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_currentUser = std::move(user);
}

// Changes to the returned map stay in the caller's copy until setDownloadSettings stores them,
// replacing the whole map.
QVariantMap downloadSettings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_downloadSettings;
}

void setDownloadSettings(const QVariantMap& settings) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_downloadSettings = settings;
}

QVariantMap url2swfConfig() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_url2swfConfig;
}

void setUrl2swfConfig(const QVariantMap& config) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_url2swfConfig = config;
}

QVariantMap downloadCloudSetting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_downloadCloudSetting;
}

void setDownloadCloudSetting(const QVariantMap& setting) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_downloadCloudSetting = setting;
}
