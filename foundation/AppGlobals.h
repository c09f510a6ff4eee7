#pragma once

// The app-wide references and process-wide flags. The references are created
// once by the application delegate, in the order below, and kept until the
// program ends; only `currentUser` is replaced (sign-in and sign-out).
// Classes of later subsystems are only declared here: this library never
// includes their headers.

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class KWIdentifier;
class VideosAlbumEngine;
class PlayRecordEngine;
class LocalVideoAccessor;
class FavouriteEngine;
class MainWindowController;
class PlayerController;
class KWLog;
class CurrentUserInfo;
class DownloadPopupWindowController;
class DownloadManager;
class PreviewImageManager;
class SafariPlugInWindowController;

extern KWIdentifier* appIdentity;
extern QString deviceId;
extern VideosAlbumEngine* albumEngine;
extern PlayRecordEngine* playRecordEngine;
extern LocalVideoAccessor* localVideoAccessor;
extern FavouriteEngine* favouriteEngine;
extern MainWindowController* mainWindowController;
extern PlayerController* playerController;
extern KWLog* usageLogger;
extern DownloadPopupWindowController* downloadPopupWindowController;
extern QPointer<SafariPlugInWindowController> sharedSafariPlugIn;

// Set from a background queue by the download start-up block and the preview
// purge; published with release/acquire so readers see finished objects.
extern std::atomic<DownloadManager*> downloadManager;
extern std::atomic<PreviewImageManager*> previewImageManager;

// The signed-in user; empty reads as signed out. Readers on other threads take
// a copy of the shared pointer and keep the record alive for their call.
std::shared_ptr<CurrentUserInfo> currentUser();
void setCurrentUser(std::shared_ptr<CurrentUserInfo> user);

// Dictionaries shared between start-up and the download and configuration
// code; take the lock to read or write them from a background queue.
QVariantMap downloadSettings();
void setDownloadSettings(const QVariantMap& settings);
QVariantMap url2swfConfig();
void setUrl2swfConfig(const QVariantMap& config);
QVariantMap downloadCloudSetting();
void setDownloadCloudSetting(const QVariantMap& setting);

extern std::atomic<bool> isNetworkReachable;
// True while a user is signed in; set by the account code before it merges
// the play records, cleared at sign-out.
extern std::atomic<bool> isSignedIn;
extern std::atomic<bool> isMainPageLoaded;
extern std::atomic<bool> isOpenedWithFile;
extern std::atomic<bool> isDownloadSupported;
extern std::atomic<bool> downloadCloudRetry;
extern std::atomic<bool> autoLoginEnabled;
extern std::atomic<bool> isAlwaysOnTop;
extern std::atomic<bool> isPlayerWindowActive;
extern std::atomic<bool> isBrowserWindowActive;
extern std::atomic<bool> isNewVersionRun;
extern std::atomic<bool> isUpgradedFromPre420;
extern std::atomic<bool> historyLongVideoFilter;
extern std::atomic<bool> isCellHoverEnabled;
