#pragma once

#include "mainwindow/JSDataStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QWebEngineView>

#include <functional>
#include <mutex>
#include <optional>

class JSAccountActions;
class JSBridgeServices;
class JSDownloadRouting;


// The script bridge shared by every local page ("JSHandler"). Each web view
// talks to it through its own JSHandlerChannelObject, which knows its view and
// forwards only while the view shows the bundled local page. Main thread.
//
// Script names beyond those of the paid gates, the account, the records and
// the downloads: "playMovie" (a play dictionary), "showAlert" (message and
// informative text), "openUrl" (http or https only), "getPingbackParams"
// (the usage logger's common set plus "se" as query text), "setStoreValue"
// and "storeValue" (the pages' values kept in "JSPlist.bin").
class JSHandler : public QObject {
    Q_OBJECT
public:
    using TimerStarter = std::function<void(int ms, std::function<void()> fire)>;
    static constexpr int kStoreWriteIntervalMs = 180 * 1000;
    static constexpr int kMaxPerformanceTextLength = 2048;

    static JSHandler& sharedJSHandler();

    // The program uses the shared one; tests make their own.
    explicit JSHandler(QObject* parent = nullptr);

    void setServices(JSBridgeServices* services) { m_services = services; }
    void setAccountActions(JSAccountActions* account) { m_account = account; }
    void setDownloadRouting(JSDownloadRouting* routing) { m_downloads = routing; }
    // Runs the delayed steps (the sign-in window 0.1 s after the purchase
    // window closes, the periodic store write); tests fire them by hand.
    void setTimerStarter(TimerStarter starter) { m_timerStarter = std::move(starter); }

    // The web view whose page last received the bridge.
    void setWebView(QWebEngineView* view);
    QWebEngineView* webView() const { return m_webView; }

    // ---- Page-side operations (the proxy checks the page first) -------------
    // Posts "JS_LOAD_COMPLETE" with the page's view.
    void handleJavaScriptAvaliable(QWebEngineView* view);
    void vodSuccess();
    void closePermissionView();
    void continuePlayWithoutVIP();
    void closeBuyVipView();
    void closeConcurrenceView();
    void closeBuyVIPWindow();
    void openVipOrderPage();
    void showLoginWindowFrom(const QString& source);
    void logout();
    std::optional<QString> currentPlayVideoInfo();
    // Reads on a worker and hands the text (or nothing) to `done` on the main thread.
    void getPlayRecordsByLoginStatus(std::function<void(std::optional<QString>)> done);
    void deletePlayRecordByAlbumIdAndTvId(const QString& albumId, const QString& tvId);
    // False when the text is too long to be a page's report.
    bool performanceStatistics(const QString& text);
    // Download entries: false when offline download is unavailable.
    bool downloadFromDictionary(const QVariantMap& request, int downloadSource, const char* scriptName);
    bool searchDownload(const QString& json);
    bool playListSelection(const QString& json);
    // False when the dictionary names no album.
    bool playMovie(const QVariantMap& dictionary);
    void showAlert(const QString& message, const QString& informative);
    bool openUrl(const QString& address);
    QString getPingbackParams();

    // ---- The pages' store ("JSPlist.bin") -------------------------------------
    JSDataStore::Refusal setStoreValue(const QString& key, const QVariant& value);
    std::optional<QVariant> storeValue(const QString& key) const { return m_store.value(key); }
    QVariantMap store() const { return m_store.values(); }
    // Reads the application-support folder's file again (held to the store's limits).
    void loadStore();
    // Writes the given dictionary, or the bridge's store when none is given, as
    // a property list to "JSPlist.bin" in the application-support folder.
    void writeJSData2File(const std::optional<QVariantMap>& data = std::nullopt);
    // Writes the store every 180 s on a worker thread, from now on.
    void startPeriodicStoreWrite();

    // The bundled local page ("web/client.html" of the program's resources),
    // whatever its query; only it gets the bridge.
    static bool isLocalPage(const QUrl& url);
    static QString localPagePath();

    // A play dictionary from a page: the known keys only, as text; none
    // without an album id.
    static std::optional<QVariantMap> playDictionaryFromPage(const QVariantMap& page);

private:
    void startTimer(int ms, std::function<void()> fire);
    void scheduleStoreWrite();
    bool downloadsAvailable(const char* scriptName, bool needsSupport);
    static QString storePath();

    JSBridgeServices* m_services = nullptr;
    JSAccountActions* m_account = nullptr;
    JSDownloadRouting* m_downloads = nullptr;
    TimerStarter m_timerStarter;
    QPointer<QWebEngineView> m_webView;
    JSDataStore m_store;
    std::mutex m_writeMutex;
    bool m_periodicWrite = false;
};

// The object a page sees as "JSHandler": every script name, forwarded to the
// bridge only while its view shows the bundled local page.
class JSHandlerChannelObject : public QObject {
    Q_OBJECT
public:
    explicit JSHandlerChannelObject(QWebEngineView* view, JSHandler* handler = nullptr);
    QWebEngineView* view() const { return m_view; }

    Q_INVOKABLE void handleJavaScriptAvaliable();
    Q_INVOKABLE void vodSuccess();
    Q_INVOKABLE void closePermissionView();
    Q_INVOKABLE void continuePlayWithoutVIP();
    Q_INVOKABLE void closeBuyVipView();
    Q_INVOKABLE void closeConcurrenceView();
    Q_INVOKABLE void closeBuyVIPWindow();
    Q_INVOKABLE void openVipOrderPage();
    Q_INVOKABLE void showLoginWindowFrom(const QString& source);
    Q_INVOKABLE void logout();
    Q_INVOKABLE QString currentPlayVideoInfo();
    // The answer arrives as playRecordsReady.
    Q_INVOKABLE void getPlayRecordsByLoginStatus();
    Q_INVOKABLE void deletePlayRecordByAlbumIdAndTvId(const QString& albumId, const QString& tvId);
    Q_INVOKABLE bool performanceStatistics(const QString& text);
    Q_INVOKABLE bool downloadFromWebview(const QVariantMap& request);
    Q_INVOKABLE bool downloadListSelection(const QVariantMap& request);
    Q_INVOKABLE bool downloadFromHomepage(const QVariantMap& request);
    Q_INVOKABLE bool searchDownload(const QString& json);
    Q_INVOKABLE bool playListSelection(const QString& json);
    Q_INVOKABLE bool playMovie(const QVariantMap& dictionary);
    Q_INVOKABLE void showAlert(const QString& message, const QString& informative);
    Q_INVOKABLE bool openUrl(const QString& address);
    Q_INVOKABLE QString getPingbackParams();
    Q_INVOKABLE bool setStoreValue(const QString& key, const QVariant& value);
    Q_INVOKABLE QVariant storeValue(const QString& key);

Q_SIGNALS:
    // The play records for the pages (empty when there are none).
    void playRecordsReady(const QString& records);

private:
    bool pageIsTrusted(const char* scriptName) const;
    QPointer<QWebEngineView> m_view;
    JSHandler* m_handler;
};
