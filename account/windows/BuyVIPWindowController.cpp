#include "account/windows/BuyVIPWindowController.h"

#include "account/windows/AccountWindowsLog.h"
#include "account/windows/VipEntry.h"
#include "foundation/AppGlobals.h"
#include "foundation/ReloginAddress.h"
#include "foundation/ServiceConfig.h"
#include "foundation/UserInfo.h"
#include "mainwindow/JSHandler.h"
#include "platform/NotificationCenter.h"
#include "ui/ModalRun.h"
#include "ui/ModalWindow.h"

#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

constexpr int kTitleBarHeight = 36;

}  // namespace

BuyVIPWindowController::BuyVIPWindowController(QObject* parent) : QObject(parent) {
    m_random = [] { return qint32(QRandomGenerator::global()->generate()); };
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("CLOSE_BUY_VIP_WINDOW"), this,
                                                    [this](const Notification&) { closeBuyVIPWindow(); });
}

BuyVIPWindowController::~BuyVIPWindowController() { NotificationCenter::defaultCenter().removeObserver(this); }

ModalWindow* BuyVIPWindowController::window() const { return m_window.get(); }

QUrl BuyVIPWindowController::purchasePageUrl(const QString& clientPagePath, const QString& popType, int source) {
    if (clientPagePath.isEmpty()) return {};
    QUrl url = QUrl::fromLocalFile(clientPagePath);
    url.setQuery(QStringLiteral("pageType=macCheck&nooverflow=true&albumId=0&popType=%1&source=%2")
                     .arg(ServiceConfig::percentEncoded(popType), QString::number(source)),
                 QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QUrl BuyVIPWindowController::unblockingPageUrl(const QString& accountHost, const QString& mainHost,
                                               const QString& authCookie, const QString& albumId, qint32 random) {
    return ReloginAddress::rolesTip(accountHost, mainHost, authCookie, QStringLiteral("A10002"), albumId, random);
}

void BuyVIPWindowController::ensureWindow() {
    if (m_window) return;
    m_window = std::make_unique<ModalWindow>(QRect(0, 0, kWidth, kHeight));
    m_window->setTitle(QStringLiteral("开通会员"), 2);
    QWidget* content = m_window->contentView();
    m_view = new QWebEngineView(content);
    m_view->setGeometry(0, kTitleBarHeight, kWidth, kHeight - kTitleBarHeight);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    if (m_installBridge) m_installBridge(m_view);
    connect(m_view, &QWebEngineView::loadFinished, this, &BuyVIPWindowController::onLoadFinished);
    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        if (m_failure) m_failure->hide();
    });
    m_failure = new QLabel(QStringLiteral("页面加载失败，请检查网络后重试"), content);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setGeometry(m_view->geometry());
    m_failure->setAutoFillBackground(true);
    m_failure->hide();
    // The close button stays above the page whatever it shows.
    if (QWidget* bar = m_window->titleBar()) bar->raise();
}

void BuyVIPWindowController::onLoadFinished(bool ok) {
    if (!m_failure) return;
    if (ok) {
        m_failure->hide();
    } else {
        qCWarning(lcAccountWindows).noquote() << "purchase window page failed:" << ReloginAddress::forLog(m_pageUrl);
        m_failure->show();
        m_failure->raise();
    }
    Q_EMIT pageLoaded(ok);
}

qint64 BuyVIPWindowController::showPage(const QUrl& url) {
    ensureWindow();
    m_pageUrl = url;
    m_failure->hide();
    if (url.isValid()) {
        m_view->load(url);
    } else {
        m_view->setHtml(QString());
        m_failure->show();
        m_failure->raise();
    }
    return m_window->showWindow();
}

qint64 BuyVIPWindowController::showBuyVIPWebView(const QString& popType, int source) {
    const QString page = m_clientPage.isEmpty() ? JSHandler::localPagePath() : m_clientPage;
    return showPage(purchasePageUrl(page, popType, source));
}

qint64 BuyVIPWindowController::showAccountURL(const QString& albumId) {
    QString cookie;
    if (const auto user = currentUser()) cookie = user->authcookie().value_or(QString());
    const QUrl url = unblockingPageUrl(ServiceConfig::instance().host(QStringLiteral("account")),
                                       ServiceConfig::instance().host(QStringLiteral("www")), cookie, albumId,
                                       m_random ? m_random() : 0);
    // The address carries the cookie: only its page goes to the log.
    qCInfo(lcAccountWindows).noquote() << "Unban VIP account URL:" << ReloginAddress::forLog(url) << "album"
                                       << albumId;
    return showPage(url);
}

qint64 BuyVIPWindowController::showBuyVIPWindow(const QVariantMap& userInfo) {
    const auto user = currentUser();
    if (user && user->isMember() && user->vipStatus() != QLatin1String("1")) {
        return showAccountURL(userInfo.value(QStringLiteral("albumId")).toString());
    }
    return showBuyVIPWebView(QStringLiteral("vip"), 5);
}

bool BuyVIPWindowController::showOrderPage() {
    if (!m_window || !m_view || !m_window->isVisible()) return false;
    const auto user = currentUser();
    const bool signedIn = isSignedIn.load() && user;
    const QString title = VipEntry::titleFor(signedIn, signedIn ? user->vipType() : std::nullopt, VipEntry::kOpen);
    const auto page = VipEntry::pageFor(title, signedIn, signedIn ? user->authcookie().value_or(QString()) : QString());
    if (!page || !page->url.isValid()) return true;
    m_pageUrl = page->url;
    m_view->load(page->url);
    return true;
}

void BuyVIPWindowController::observeRequests() {
    if (m_observing) return;
    m_observing = true;
    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("SHOW_BUY_VIP_WINODW"), this, [this](const Notification& n) {
            const QVariantMap info = n.userInfo;
            ModalRun::afterRuns(this, [this, info] { showBuyVIPWindow(info); });
        });
}

void BuyVIPWindowController::closeBuyVIPWindow() {
    if (!m_window) return;
    m_window->closeWindow(ModalWindow::kStopResponse);
}
