/*
 * Carries calls from web pages to the native side of the program. A call lands on the view's
 * JSHandlerChannelObject, which checks the page the view shows and passes the call to a JSHandler.
 * The handler then posts a notification, calls one of three registered interfaces, or uses the
 * pages' store. An interface may be unset, and the step that needs it is then skipped or answered
 * with false or nothing. Record access and the periodic file write are sent to worker threads,
 * while results and alerts come back through the main thread.
 */
#include "mainwindow/JSHandler.h"

#include "foundation/AppGlobals.h"
#include "foundation/Utils.h"
#include "mainwindow/JSBridgeServices.h"
#include "mainwindow/MainWindowLog.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWebEngineView>

namespace {
constexpr int kLoginWindowDelayMs = 100;
constexpr char kLocalPage[] = "web/client.html";

void post(const char* name) { NotificationCenter::defaultCenter().post(QString::fromLatin1(name)); }
}  // namespace

JSHandler& JSHandler::sharedJSHandler() {
    // Made on first use under the statics' lock; lives for the whole run.
    static JSHandler* instance = [] {
        auto* handler = new JSHandler();
        // The constructor does not read the file, so a handler made directly starts with an empty
        // store until loadStore is called on it.
        handler->loadStore();
        return handler;
    }();
    return *instance;
}

JSHandler::JSHandler(QObject* parent) : QObject(parent) {}

QString JSHandler::storePath() { return Utils::ZvdDocumentPath() + "JSPlist.bin"; }

// A starter that has been set takes over the step entirely and may fire it after this object is
// gone, which is why the callers capture a QPointer. The Qt timer has this object as its context
// and drops the step when the object is destroyed.
void JSHandler::startTimer(int ms, std::function<void()> fire) {
    if (m_timerStarter) {
        m_timerStarter(ms, std::move(fire));
        return;
    }
    QTimer::singleShot(ms, this, std::move(fire));
}

// The view is held through a QPointer, so webView() turns null by itself when the view is
// destroyed.
void JSHandler::setWebView(QWebEngineView* view) { m_webView = view; }

// ---- Paid gates and account ----------------------------------------------------

void JSHandler::handleJavaScriptAvaliable(QWebEngineView* view) {
    NotificationCenter::defaultCenter().post("JS_LOAD_COMPLETE", view);
}

void JSHandler::vodSuccess() { post("VODVIPVIDEOSUCCESS"); }
void JSHandler::closePermissionView() { post("CLOSEPERMISSIONVIEW"); }
void JSHandler::continuePlayWithoutVIP() { post("CONTINUEPLAYWITHOUTVIP"); }

// The player window's notification goes out first and does not depend on the account; only the
// refresh of the user needs one.
void JSHandler::closeBuyVipView() {
    post("CLOSEPLAYERWINDOW");
    if (m_account) m_account->fetchInfoByAuthcookie();
    else qCWarning(lcMainWindow) << "closeBuyVipView: no account to refresh";
}

void JSHandler::closeConcurrenceView() {
    post("CLOSEPLAYERWINDOW");
    // The second notification is posted only when the purchase window has been loaded, so its
    // observers are not told to close a window that was never made.
    if (m_account && m_account->isBuyVipWindowLoaded()) post("CLOSE_BUY_VIP_WINDOW");
}

void JSHandler::closeBuyVIPWindow() { post("CLOSE_BUY_VIP_WINDOW"); }

void JSHandler::openVipOrderPage() {
    if (m_account) m_account->openVipOrderPage();
}

void JSHandler::showLoginWindowFrom(const QString& source) {
    if (!m_account) {
        qCWarning(lcMainWindow) << "showLoginWindowFrom: sign-in is not available";
        return;
    }
    if (m_account->isBuyVipWindowLoaded()) post("CLOSE_BUY_VIP_WINDOW");
    // The purchase window closes first; the sign-in window is a window too,
    // so it opens on the main thread.
    QPointer<JSHandler> self(this);
    // The account is looked up again when the step fires, since it can be replaced or cleared
    // during the delay. The source text is captured by value because the caller's reference ends
    // with this call.
    startTimer(kLoginWindowDelayMs, [self, source] {
        if (self && self->m_account) self->m_account->showLoginWindowFrom(source);
    });
}

void JSHandler::logout() {
    if (m_account) m_account->logout();
    else qCWarning(lcMainWindow) << "logout: sign-in is not available";
}

// ---- Player, records, statistics ------------------------------------------------

std::optional<QString> JSHandler::currentPlayVideoInfo() {
    return m_services ? m_services->currentPlayVideoInfo() : std::nullopt;
}

void JSHandler::getPlayRecordsByLoginStatus(std::function<void(std::optional<QString>)> done) {
    JSBridgeServices* services = m_services;
    // Without services the callback runs at once, before this method returns; otherwise it runs
    // later. Callers must cope with both orders.
    if (!services) {
        done(std::nullopt);
        return;
    }
    QPointer<JSHandler> self(this);
    // The worker uses only the services pointer, so the services must outlive the queued read. The
    // QPointer is merely passed along there and is tested on the main thread; if the handler has
    // gone by then, the callback is dropped without being called.
    dispatchGlobal([self, services, done = std::move(done)] {
        std::optional<QString> records = services->playRecordsForPages();
        dispatchMain([self, done, records] {
            if (self) done(records);
        });
    });
}

void JSHandler::deletePlayRecordByAlbumIdAndTvId(const QString& albumId, const QString& tvId) {
    if (!m_services) return;
    JSBridgeServices* services = m_services;
    // The ids are copied into the task, and the call returns without waiting for the deletion or
    // reporting its outcome.
    dispatchGlobal([services, albumId, tvId] { services->deletePlayRecord(albumId, tvId); });
}

bool JSHandler::performanceStatistics(const QString& text) {
    // A text of exactly 2048 characters passes and one of 2049 is refused. The result speaks of
    // the length alone: an accepted text returns true even when no services are set to send it.
    if (text.size() > kMaxPerformanceTextLength) {
        qCWarning(lcMainWindow) << "performanceStatistics refused: text of" << text.size() << "characters";
        return false;
    }
    if (m_services) m_services->sendPerformanceStatistics(text);
    return true;
}

QString JSHandler::getPingbackParams() { return m_services ? m_services->pingbackQuery() : QString(); }

// ---- Downloads -----------------------------------------------------------------

bool JSHandler::downloadsAvailable(const char* scriptName, bool needsSupport) {
    // The support flag and the routing are separate conditions. playListSelection passes false
    // here and so needs only the routing, while the other download entries need both. A true
    // result also means m_downloads is set, which the callers rely on when they use it unchecked.
    if (needsSupport && !isDownloadSupported.load()) {
        qCInfo(lcMainWindow) << scriptName << ": offline download is unavailable";
        return false;
    }
    if (!m_downloads) {
        qCInfo(lcMainWindow) << scriptName << ": offline download is not built in";
        return false;
    }
    return true;
}

bool JSHandler::downloadFromDictionary(const QVariantMap& request, int downloadSource, const char* scriptName) {
    if (!downloadsAvailable(scriptName, true)) return false;
    m_downloads->downloadFromDictionary(request, downloadSource);
    return true;
}

bool JSHandler::searchDownload(const QString& json) {
    if (!downloadsAvailable("searchDownload", true)) return false;
    m_downloads->onSearchDownload(json);
    return true;
}

bool JSHandler::playListSelection(const QString& json) {
    if (!downloadsAvailable("playListSelection", false)) return false;
    m_downloads->onPlayListSelection(json);
    return true;
}

// ---- Additions: play, alert, links ---------------------------------------------

std::optional<QVariantMap> JSHandler::playDictionaryFromPage(const QVariantMap& page) {
    static const char* const kKeys[] = {"albumid", "tvid", "vid", "channelid", "playsource", "area",
                                        "name", "purl", "isQueryPlaytime", "ispurchase", "tvIndex"};
    QVariantMap dictionary;
    // An unusable entry is left out rather than failing the whole dictionary: a null, a list or
    // map, an empty text, or one over 1024 characters. Keys outside the table are never looked at,
    // so they cannot reach the player.
    for (const char* key : kKeys) {
        const QVariant v = page.value(QString::fromLatin1(key));
        if (!v.isValid() || v.isNull()) continue;
        const bool plain = v.typeId() == QMetaType::QString || v.typeId() == QMetaType::Double ||
                           v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                           v.typeId() == QMetaType::Bool;
        if (!plain) continue;
        // Script numbers can arrive as doubles. Fixed notation without decimals keeps long ids
        // whole, so 1234567890123.0 becomes "1234567890123" with no exponent; a fraction is
        // rounded, 2.7 giving "3".
        const QString text = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 0) : v.toString();
        if (!text.isEmpty() && text.size() <= 1024) dictionary.insert(QString::fromLatin1(key), text);
    }
    // This also catches an album id that was supplied but dropped by the loop, for instance for
    // its type or length.
    if (dictionary.value("albumid").toString().isEmpty()) return std::nullopt;
    return dictionary;
}

bool JSHandler::playMovie(const QVariantMap& dictionary) {
    const std::optional<QVariantMap> play = playDictionaryFromPage(dictionary);
    if (!play) {
        qCWarning(lcMainWindow) << "playMovie refused: no album id";
        return false;
    }
    if (!m_services) return false;
    // Only the filtered copy is passed on, never the page's own dictionary. True tells the page
    // that the request was handed over, not that playback began.
    m_services->playMovieByDic(*play);
    return true;
}

void JSHandler::showAlert(const QString& message, const QString& informative) {
    if (!m_services) return;
    // The alert's modal loop must not run inside the channel's message delivery.
    JSBridgeServices* services = m_services;
    // The texts are cut and copied into the task, as the caller's references do not last until it
    // runs. Longer input is shortened to 200 and 1000 characters, not refused.
    dispatchMain([services, message = message.left(200), informative = informative.left(1000)] {
        services->showAlert(message, informative);
    });
}

bool JSHandler::openUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A "file" or "mailto" address fails on its scheme, and a web address that names no server
    // fails on the empty host.
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        qCWarning(lcMainWindow) << "openUrl refused:" << address.left(200);
        return false;
    }
    // False can also mean that no services are set or that they did not take the address.
    return m_services && m_services->openUrl(url);
}

// ---- Store ---------------------------------------------------------------------

JSDataStore::Refusal JSHandler::setStoreValue(const QString& key, const QVariant& value) {
    const JSDataStore::Refusal refusal = m_store.setValue(key, value);
    if (refusal != JSDataStore::Refusal::None) {
        // A refused key can be of any length, so only its first 80 characters go to the log.
        qCWarning(lcMainWindow) << "store value refused for" << key.left(80) << ":" << JSDataStore::describe(refusal);
    }
    return refusal;
}

void JSHandler::loadStore() {
    const auto root = PropertyList::readFile(storePath());
    // When the file gives no dictionary at its root, the store is emptied rather than left as it
    // was.
    m_store.replace(root && root->typeId() == QMetaType::QVariantMap ? root->toMap() : QVariantMap());
}

void JSHandler::writeJSData2File(const std::optional<QVariantMap>& data) {
    // The copy is taken before the write lock, so pages setting values wait only for the store's
    // own short lock and not for the disk. m_writeMutex makes writers on different threads take
    // turns on the one file.
    const QVariantMap toWrite = data ? *data : store();
    std::lock_guard<std::mutex> lock(m_writeMutex);
    // The octal mode 0600 means read and write for the owner and nothing for others.
    if (PropertyList::writeFile(storePath(), toWrite, 0600)) {
        qCInfo(lcMainWindow) << "write JSPlist.bin ok";
    } else {
        qCWarning(lcMainWindow) << "write JSPlist.bin failed";
    }
}

void JSHandler::startPeriodicStoreWrite() {
    // The flag is never cleared, so further calls cannot start a second chain of timers beside the
    // first.
    if (m_periodicWrite) return;
    m_periodicWrite = true;
    scheduleStoreWrite();
}

void JSHandler::scheduleStoreWrite() {
    QPointer<JSHandler> self(this);
    // Each shot arms the next, so the first write comes one full interval after the start, and
    // changes made since the last write exist only in memory. The values are copied before the
    // worker starts, so later page writes do not alter what it saves. The next shot is armed
    // whatever becomes of this write, so a failure is followed by another attempt with the then
    // current store.
    startTimer(kStoreWriteIntervalMs, [self] {
        if (!self) return;
        const QVariantMap copy = self->store();
        JSHandler* handler = self;
        dispatchGlobal([handler, copy] { handler->writeJSData2File(copy); });
        self->scheduleStoreWrite();
    });
}

// ---- The local page --------------------------------------------------------------

QString JSHandler::localPagePath() { return Bundle::main().pathForResource(QString::fromLatin1(kLocalPage)); }

bool JSHandler::isLocalPage(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    // Canonical paths resolve links and ".." parts, so different spellings of the same file
    // compare equal. toLocalFile leaves out the query, so "client.html?tab=2" still matches.
    const QString page = QFileInfo(localPagePath()).canonicalFilePath();
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. Without the first test, a missing
    // bundled page would equal any other missing file.
    return !page.isEmpty() && file == page;
}

// ---- The page's object -----------------------------------------------------------

JSHandlerChannelObject::JSHandlerChannelObject(QWebEngineView* view, JSHandler* handler)
    : QObject(view), m_view(view), m_handler(handler ? handler : &JSHandler::sharedJSHandler()) {}

// The view's address is read on each call, because the view can move to another page while this
// object stays attached. A view that is already destroyed is refused without a log line.
bool JSHandlerChannelObject::pageIsTrusted(const char* scriptName) const {
    if (!m_view) return false;
    if (JSHandler::isLocalPage(m_view->url())) return true;
    // The query and user info are left out of the log, since they can carry credentials.
    qCWarning(lcMainWindow) << "bridge call" << scriptName << "refused from"
                            << m_view->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return false;
}

// __func__ expands inside the calling method, so the log shows the script name the page used. It
// must therefore stand directly in that method, not in a lambda or helper. An empty argument makes
// a plain return for void methods.
#define MC_TRUSTED_OR(fallback) \
    if (!pageIsTrusted(__func__)) return fallback

void JSHandlerChannelObject::handleJavaScriptAvaliable() {
    MC_TRUSTED_OR();
    // The view is recorded before the notification is posted, so an observer that asks webView()
    // finds the page that has just reported.
    m_handler->setWebView(m_view);
    m_handler->handleJavaScriptAvaliable(m_view);
}
void JSHandlerChannelObject::vodSuccess() { MC_TRUSTED_OR(); m_handler->vodSuccess(); }
void JSHandlerChannelObject::closePermissionView() { MC_TRUSTED_OR(); m_handler->closePermissionView(); }
void JSHandlerChannelObject::continuePlayWithoutVIP() { MC_TRUSTED_OR(); m_handler->continuePlayWithoutVIP(); }
void JSHandlerChannelObject::closeBuyVipView() { MC_TRUSTED_OR(); m_handler->closeBuyVipView(); }
void JSHandlerChannelObject::closeConcurrenceView() { MC_TRUSTED_OR(); m_handler->closeConcurrenceView(); }
void JSHandlerChannelObject::closeBuyVIPWindow() { MC_TRUSTED_OR(); m_handler->closeBuyVIPWindow(); }
void JSHandlerChannelObject::openVipOrderPage() { MC_TRUSTED_OR(); m_handler->openVipOrderPage(); }
void JSHandlerChannelObject::showLoginWindowFrom(const QString& source) {
    MC_TRUSTED_OR();
    m_handler->showLoginWindowFrom(source);
}
void JSHandlerChannelObject::logout() { MC_TRUSTED_OR(); m_handler->logout(); }
QString JSHandlerChannelObject::currentPlayVideoInfo() {
    MC_TRUSTED_OR(QString());
    // The page gets the same empty text whether there is no current information, no services, or a
    // refusal.
    return m_handler->currentPlayVideoInfo().value_or(QString());
}
void JSHandlerChannelObject::getPlayRecordsByLoginStatus() {
    MC_TRUSTED_OR();
    QPointer<JSHandlerChannelObject> self(this);
    // This object is a child of the view and can vanish during the read, hence the guard. A page
    // that was refused above gets no signal at all, while missing records arrive as an empty text.
    m_handler->getPlayRecordsByLoginStatus([self](std::optional<QString> records) {
        if (self) Q_EMIT self->playRecordsReady(records.value_or(QString()));
    });
}
void JSHandlerChannelObject::deletePlayRecordByAlbumIdAndTvId(const QString& albumId, const QString& tvId) {
    MC_TRUSTED_OR();
    m_handler->deletePlayRecordByAlbumIdAndTvId(albumId, tvId);
}
bool JSHandlerChannelObject::performanceStatistics(const QString& text) {
    MC_TRUSTED_OR(false);
    return m_handler->performanceStatistics(text);
}
bool JSHandlerChannelObject::downloadFromWebview(const QVariantMap& request) {
    MC_TRUSTED_OR(false);
    // The source number, 1 here and for the list selection but 5 for the home page, goes to the
    // routing unchanged; the name serves only the log.
    return m_handler->downloadFromDictionary(request, 1, "downloadFromWebview");
}
bool JSHandlerChannelObject::downloadListSelection(const QVariantMap& request) {
    MC_TRUSTED_OR(false);
    return m_handler->downloadFromDictionary(request, 1, "downloadListSelection");
}
bool JSHandlerChannelObject::downloadFromHomepage(const QVariantMap& request) {
    MC_TRUSTED_OR(false);
    return m_handler->downloadFromDictionary(request, 5, "downloadFromHomepage");
}
bool JSHandlerChannelObject::searchDownload(const QString& json) {
    MC_TRUSTED_OR(false);
    return m_handler->searchDownload(json);
}
bool JSHandlerChannelObject::playListSelection(const QString& json) {
    MC_TRUSTED_OR(false);
    return m_handler->playListSelection(json);
}
bool JSHandlerChannelObject::playMovie(const QVariantMap& dictionary) {
    MC_TRUSTED_OR(false);
    return m_handler->playMovie(dictionary);
}
void JSHandlerChannelObject::showAlert(const QString& message, const QString& informative) {
    MC_TRUSTED_OR();
    m_handler->showAlert(message, informative);
}
bool JSHandlerChannelObject::openUrl(const QString& address) {
    MC_TRUSTED_OR(false);
    return m_handler->openUrl(address);
}
QString JSHandlerChannelObject::getPingbackParams() {
    MC_TRUSTED_OR(QString());
    return m_handler->getPingbackParams();
}
bool JSHandlerChannelObject::setStoreValue(const QString& key, const QVariant& value) {
    MC_TRUSTED_OR(false);
    // The reason for a refusal stays in the log and the page sees just false. Removing a key with
    // a null value counts as success, even when the key was not there.
    return m_handler->setStoreValue(key, value) == JSDataStore::Refusal::None;
}
QVariant JSHandlerChannelObject::storeValue(const QString& key) {
    MC_TRUSTED_OR(QVariant());
    // An absent key gives an invalid value, the same answer as a refused page, so a page cannot
    // tell the two apart.
    return m_handler->storeValue(key).value_or(QVariant());
}

#undef MC_TRUSTED_OR
