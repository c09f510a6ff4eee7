/*
 * Answers paid content by pausing playback and bringing up a web page in the player window, or an
 * order page in the browser when the window is too small for the purchase page. showWebView()
 * picks the address, starts loading into a lazily built hidden container, pauses and places it;
 * the container appears only once pageLoaded() or onLoadFinished() accepts the page.
 * closeWebView() hides it and resumes. The kind of the last request steers which later events
 * count. The address builders are static and take all their input as arguments, and those that
 * return a QUrl answer an empty one when a needed part is missing.
 */
#include "player/PaidGate.h"

#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/AppGlobals.h"
#include "foundation/ReloginAddress.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UserInfo.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "player/KrelGLView.h"
#include "player/PlayLoadingView.h"
#include "player/PlayerEngine.h"
#include "player/PlayerLog.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/OverlayFrame.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The page's own size inside the player window.
constexpr QSize kPageSize(500, 360);

// The codes that identify this client to the order service.
const char* const kOrderFc = "8b7e4a61c2f90d35";
const char* const kOrderPlatform = "b6c13e2a9f04d871";
const char* const kOrderPid = "a0226bd958843452";
const char* const kOrderCid = "afbe8fd3d73448c9";

QString host(const char* key) { return ServiceConfig::instance().host(QString::fromLatin1(key)); }

}  // namespace

PaidGate::PaidGate(PlayerWindowController& controller) : QObject(&controller), m_controller(controller) {}

// Until place() puts it in the window the container has no parent and nothing else would delete
// it. If the window has already deleted it, the QPointer is null and this does nothing. The web
// view goes with it as its child.
PaidGate::~PaidGate() {
    delete m_container.data();
}

// --- addresses ----------------------------------------------------------------------------

QString PaidGate::secureHost(const QString& hostUrl) { return ReloginAddress::secureHost(hostUrl); }

// The checks run from the most to the least specific case. Without minutes the account does not
// matter; with minutes, a signed-out user gets "test_see_begin" whatever the type. A signed-in
// user with any type other than "1" or "2", including an empty one, ends at the last key.
QString PaidGate::tipKey(bool hasMinutes, bool signedIn, const QString& tipType) {
    if (!hasMinutes) return QStringLiteral("test_see_one_episode");
    if (!signedIn || tipType == QLatin1String("1")) return QStringLiteral("test_see_begin");
    if (tipType == QLatin1String("2")) return QStringLiteral("test_see_need_vodticket");
    return QStringLiteral("test_see_have_vodticket");
}

// Both sides must exceed the minimum: 501x389 is InVideo, 500x389 is not. An invalid size, as used
// when there is no window, is -1x-1 and so counts as too small. Only a purchase goes to the
// browser then.
PaidGate::Placement PaidGate::placementFor(int kind, QSize windowSize) {
    if (windowSize.height() > kMinHeight && windowSize.width() > kMinWidth) return Placement::InVideo;
    return kind == Purchase ? Placement::Browser : Placement::UnderTitleBar;
}

// The purchase value carries a second query parameter behind it: reason "1" gives
// "macCheck&source=1". The reason is encoded here because localPageUrl() inserts the whole text as
// it stands.
QString PaidGate::pageTypeFor(int kind, const QString& reason) {
    if (kind == Purchase) return QStringLiteral("macCheck&source=") + ServiceConfig::percentEncoded(reason);
    return QStringLiteral("macPop");
}

QUrl PaidGate::localPageUrl(const QString& clientPagePath, const QString& pageType, const QString& albumId) {
    if (clientPagePath.isEmpty()) return {};
    QUrl url = QUrl::fromLocalFile(clientPagePath);
    // Both values go into one arg() call because they may contain percent escapes. With chained
    // calls an escape such as "%2F" in the first value would be taken for the place marker %2.
    url.setQuery(QStringLiteral("pageType=%1&nooverflow=true&albumId=%2")
                     .arg(pageType, ServiceConfig::percentEncoded(albumId)),
                 QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

// Ends right after the "=" of the first parameter, so a startsWith() test accepts any value behind
// it but no other path or host.
QString PaidGate::rolesTipPrefix(const QString& mainHost) {
    return secureHost(mainHost) + QStringLiteral("/common/pstyleRolesTip.html?P00001=");
}

QUrl PaidGate::reloginUrl(const QString& accountHost, const QString& mainHost, const QString& authcookie,
                          const QString& code, const QString& albumId, qint32 random) {
    return ReloginAddress::rolesTip(accountHost, mainHost, authcookie, code, albumId, random);
}

// Signed out, the order address is opened directly and the account host is not needed. Signed in,
// the order address becomes the openurl parameter of the relogin page, so an empty account host
// gives no address.
QUrl PaidGate::browserFallbackUrl(const QString& accountHost, const QString& vipHost, bool signedIn,
                                  const QString& authcookie) {
    const QString vip = secureHost(vipHost);
    if (vip.isEmpty()) return {};
    const QString order = vip + QStringLiteral("/order/preview.action");
    if (!signedIn) return QUrl::fromEncoded(order.toUtf8(), QUrl::StrictMode);
    const QString account = secureHost(accountHost);
    if (account.isEmpty()) return {};
    QString encodedOrder = order;
    encodedOrder.replace(QLatin1Char(':'), QStringLiteral("%3A"))
        .replace(QLatin1Char('/'), QStringLiteral("%2F"))
        .replace(QLatin1Char('.'), QStringLiteral("%2E"));
    const QString text = account + QStringLiteral("/user/relogin.php?&openurl=") + encodedOrder +
                         QStringLiteral("?fc=%1&platform=%2&pid=%3&cid=%4")
                             .arg(QLatin1String(kOrderFc), QLatin1String(kOrderPlatform), QLatin1String(kOrderPid),
                                  QLatin1String(kOrderCid)) +
                         QStringLiteral("&authcookie=") + ServiceConfig::percentEncoded(authcookie);
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QUrl PaidGate::videoOrderUrl(const QString& accountHost, const QString& vipHost, bool signedIn,
                             const QString& authcookie, const QString& albumId, const QString& tvId,
                             const QString& deviceId) {
    const QString vip = secureHost(vipHost);
    // The episode id is required, while an empty album id is let through as an empty parameter.
    if (vip.isEmpty() || tvId.isEmpty()) return {};
    const QString order = vip + QStringLiteral("/order/vod.action?albumid=") + ServiceConfig::percentEncoded(albumId) +
                          QStringLiteral("&tvid=") + ServiceConfig::percentEncoded(tvId) + QStringLiteral("&uuid=") +
                          ServiceConfig::percentEncoded(deviceId);
    if (signedIn) return ReloginAddress::make(accountHost, order, authcookie);
    const QUrl url = QUrl::fromEncoded(order.toUtf8(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

// --- the page -----------------------------------------------------------------------------

QWebEngineView* PaidGate::webView() const {
    return m_view;
}

// isHidden() tells only whether the container itself was hidden, so the page still counts as shown
// while the window around it is not visible.
bool PaidGate::isShown() const {
    return m_container && !m_container->isHidden();
}

void PaidGate::hide() {
    if (m_container) m_container->hide();
}

// Builds the container and view once; later requests reuse them. The connection and the observer
// are therefore made only once per view, and a page load does not trigger its handler twice.
void PaidGate::ensureView() {
    if (m_view) return;
    m_container = new QWidget();
    m_container->setObjectName(QStringLiteral("buyVipView"));
    m_container->resize(kPageSize);
    m_container->hide();
    m_view = new QWebEngineView(m_container);
    m_view->setGeometry(QRect(QPoint(0, 0), kPageSize));
    // No menu on the page, and it does not scroll.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    connect(m_view.data(), &QWebEngineView::loadFinished, this, &PaidGate::onLoadFinished);
    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("JS_LOAD_COMPLETE"), this, [this](const Notification&) { pageLoaded(); }, m_view.data());
}

void PaidGate::showBuyVipView(const QString& reason) {
    showWebView({int(Purchase), reason});
}

// Signed in means both the flag and a user record are present, so a missing record is treated as
// signed out. Absent minutes select the one-episode tip, whereas an empty string still counts as
// minutes.
QString PaidGate::showTryAndSeeView(const std::optional<QString>& minutes) {
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    const QString key = tipKey(minutes.has_value(), isSignedIn.load() && user,
                               user ? user->tipType().value_or(QString()) : QString());
    Q_EMIT m_controller.playerTipRequested(key, minutes.value_or(QString()));
    return key;
}

void PaidGate::showWebView(const QVariantList& request) {
    // A request that arrives while a page is on show is dropped, so it neither replaces that page
    // nor pauses playback again.
    if (isShown() || request.isEmpty()) return;
    if (PlayLoadingView* loading = m_controller.loadingView(); loading && loading->isVisible()) loading->hide();
    ensureView();
    const int kind = request.value(0).toInt();
    const PlayInfoPtr info = m_controller.playinfo();
    const QString albumId = info ? info->albumId() : QString();
    // Set before loading starts, because onLoadFinished() and showOrderPage() judge by it.
    m_kind = kind;
    if (kind == Purchase || kind == ConcurrentPopup) {
        const QString page = m_clientPage.isEmpty() ? Bundle::main().pathForResource(QStringLiteral("web/client.html"))
                                                    : m_clientPage;
        const QUrl url = localPageUrl(page, pageTypeFor(kind, request.value(1).toString()), albumId);
        if (url.isValid()) {
            if (m_installBridge) m_installBridge(m_view);
            m_pageUrl = url;
            m_view->load(url);
        }
    } else if (kind == Relogin) {
        const std::shared_ptr<CurrentUserInfo> user = currentUser();
        // generate() gives an unsigned number, so the cast can make the random value negative.
        const QUrl url = reloginUrl(host("account"), host("www"), user ? user->authcookie().value_or(QString()) : QString(),
                                    request.value(1).toString(), albumId,
                                    m_random ? m_random() : qint32(QRandomGenerator::global()->generate()));
        if (url.isValid()) {
            if (m_installServicePageBridge) m_installServicePageBridge(m_view);
            m_pageUrl = url;
            m_view->load(url);
        }
    }
    m_controller.togglePause();
    if (OverlayFrame* overlays = m_controller.overlays()) {
        overlays->controlBar()->hideSeriesButton(true);
        overlays->controlBar()->setNextSerieButtonState(false);
    }
    m_controller.setIsKrelWaiting(false);

    const PlayerWindow* window = m_controller.playerWindow();
    const Placement placement = placementFor(kind, window ? window->size() : QSize());
    // The bundled page has been loaded here too, but its container is not placed, and pageLoaded()
    // leaves it hidden at this window size unless the stored arguments force it.
    if (placement == Placement::Browser) {
        const std::shared_ptr<CurrentUserInfo> user = currentUser();
        const QUrl fallback = browserFallbackUrl(host("account"), host("vip"), isSignedIn.load() && user,
                                                 user ? user->authcookie().value_or(QString()) : QString());
        if (fallback.isValid()) {
            if (m_openUrl) {
                m_openUrl(fallback);
            } else {
                QDesktopServices::openUrl(fallback);
            }
        }
        m_controller.setIsIngroePause(true);
        return;
    }
    place(placement);
}

// Only positions the container and leaves it hidden; showing is left to the load handlers, so an
// unfinished page is not seen.
void PaidGate::place(Placement placement) {
    PlayerWindow* window = m_controller.playerWindow();
    if (!window || !m_container) return;
    QWidget* video = m_controller.movieView();
    const bool inVideo = placement == Placement::InVideo;
    // A sibling above the video view rather than a child of its GL surface;
    // the video views sit outside the window when there is no display.
    if (m_container->parentWidget() != window) m_container->setParent(window);
    m_container->hide();
    const QSize page = m_container->size();
    if (inVideo) {
        // Centres on the picture if that lies in this window, else on the whole window. In an
        // 800x600 frame at the origin the 500x360 page lands at x = 150, y = 120.
        const QRect frame = video && video->window() == window ? video->geometry() : window->rect();
        m_container->move(frame.x() + (frame.width() - page.width()) / 2, frame.y() + (frame.height() - page.height()) / 2);
    } else {
        const int titleHeight = window->titleBar() ? window->titleBar()->height() : 0;
        m_container->move(0, titleHeight);
    }
    // Needed because the video view is a sibling and could otherwise cover the page.
    m_container->raise();
}

void PaidGate::pageLoaded() {
    if (!m_container) return;
    // The first stored argument, when not zero, shows the page whatever the window size. The
    // arguments are cleared below, so they count for one page only.
    const bool forced = !m_later.isEmpty() && m_later.value(0).toInt() != 0;
    const PlayerWindow* window = m_controller.playerWindow();
    // Purchase can stand for any kind here, since the InVideo answer depends on the size alone.
    if (forced || (window && placementFor(Purchase, window->size()) == Placement::InVideo)) m_container->show();
    m_later.clear();
}

// Handles the relogin request only; the bundled pages report through pageLoaded(). A load can also
// finish on a page before the roles tip, and the address test leaves the container hidden for it.
void PaidGate::onLoadFinished(bool ok) {
    if (!ok || !m_view || m_kind != Relogin) return;
    // Only the service's own roles-tip page lifts the block.
    if (m_view->url().toString(QUrl::FullyEncoded).startsWith(rolesTipPrefix(host("www")))) {
        if (m_container) m_container->show();
        m_later.clear();
    }
}

// The counterpart of showWebView(): resumes what that paused and enables the next-episode button
// it disabled.
void PaidGate::closeWebView() {
    hide();
    m_controller.toggleResume();
    if (OverlayFrame* overlays = m_controller.overlays()) overlays->controlBar()->setNextSerieButtonState(true);
}

void PaidGate::continuePlayWithoutVIP() {
    // The engine is logged out before playback resumes, so the movie does not go on under the
    // account.
    if (PlayerEngine* engine = m_controller.krelplayer()) engine->Logout();
    closeWebView();
}

bool PaidGate::showOrderPage() {
    const PlayInfoPtr info = m_controller.playinfo();
    if (!isShown() || m_kind != Purchase || !m_view || !info) return false;
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    // Takes the device id from the same dictionary that describes the movie.
    const QString device = PlayerWindowController::movieDictionary(*info, -1).value(QStringLiteral("uuid")).toString();
    const QUrl url = videoOrderUrl(host("account"), host("vip"), isSignedIn.load() && user,
                                   user ? user->authcookie().value_or(QString()) : QString(), info->albumId(),
                                   info->tvId(), device);
    if (!url.isValid()) {
        qCWarning(lcPlayer) << "no order page for the episode";
        // True although nothing was loaded: the result says that a purchase page was on show, not
        // that the order page opened.
        return true;
    }
    // Logged through forLog() because a signed-in user's address carries the account cookie.
    qCInfo(lcPlayer).noquote() << "order page:" << ReloginAddress::forLog(url);
    if (m_installServicePageBridge) m_installServicePageBridge(m_view);
    m_pageUrl = url;
    m_view->load(url);
    return true;
}

// The position is taken first, while the movie is still loaded, and stored in whole seconds:
// 125400 becomes "125". Logging out and in again gives the engine the account's current login data
// before the movie is stopped and prepared anew.
void PaidGate::vodVipVideoSuccess() {
    hide();
    PlayerEngine* engine = m_controller.krelplayer();
    const PlayInfoPtr info = m_controller.playinfo();
    if (!engine || !info) return;
    info->setPlayTime(QString::number(engine->GetCurrentPlayerTime() / 1000));
    engine->Logout();
    engine->Login(m_controller.krelLoginUserInfo());
    m_controller.stopKrelPlayer();
    m_controller.prepareMovie();
}
