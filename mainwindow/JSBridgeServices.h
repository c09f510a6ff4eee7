#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// What the script bridge reaches on the native side. app/ registers the
// implementations; a group not registered yet makes its script names answer
// that the function is unavailable (logged), never crash.

// Playback, play records, usage statistics, alerts and links.
class JSBridgeServices {
public:
    virtual ~JSBridgeServices() = default;
    virtual void playMovieByDic(const QVariantMap& dictionary) = 0;
    // The player window's information on the current video, as text.
    virtual std::optional<QString> currentPlayVideoInfo() = 0;
    // The play records for the pages (signed-in flag, long videos not only);
    // may block on the disk: called on a worker thread.
    virtual std::optional<QString> playRecordsForPages() = 0;
    virtual void deletePlayRecord(const QString& albumId, const QString& tvId) = 0;
    virtual void sendPerformanceStatistics(const QString& text) = 0;
    // The usage logger's common parameter set plus "se", as query text.
    virtual QString pingbackQuery() = 0;
    virtual void showAlert(const QString& message, const QString& informative) = 0;
    // True when the address was taken (shown in the in-app or system browser).
    virtual bool openUrl(const QUrl& url) = 0;
};

// The account's operations of the main window (sign-in issue).
class JSAccountActions {
public:
    virtual ~JSAccountActions() = default;
    virtual void showLoginWindowFrom(const QString& source) = 0;
    virtual void logout() = 0;
    // Refreshes the signed-in user from the service.
    virtual void fetchInfoByAuthcookie() = 0;
    // The membership purchase window's controller has loaded its window.
    virtual bool isBuyVipWindowLoaded() = 0;
    // The membership purchase window goes on to the service's order page.
    virtual void openVipOrderPage() = 0;
};

// The download request routing (download issue). Main thread; album queries
// the routing needs run on workers.
class JSDownloadRouting {
public:
    virtual ~JSDownloadRouting() = default;
    virtual void downloadFromDictionary(const QVariantMap& request, int downloadSource) = 0;
    virtual void onSearchDownload(const QString& json) = 0;
    virtual void onPlayListSelection(const QString& json) = 0;
};
