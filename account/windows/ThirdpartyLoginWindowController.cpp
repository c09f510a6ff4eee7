/*
 * Loads a sign-in page in a web view inside a modal window and checks the address each time a load
 * finishes. On the callback page it reads the body text asynchronously, parses it as JSON and
 * turns a successful reply into a "LOGINSUCCESS" notification. Both the load handler and
 * readCallback() test the address with isCallbackPage(), as the view can navigate between the two.
 * showThirdpartyLoginWindow() blocks throughout, until the window is closed.
 */
#include "account/windows/ThirdpartyLoginWindowController.h"

#include "account/windows/AccountWindowsLog.h"
#include "foundation/ReloginAddress.h"
#include "platform/NotificationCenter.h"
#include "ui/ModalWindow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

constexpr int kTitleBarHeight = 36;

}  // namespace

ThirdpartyLoginWindowController::ThirdpartyLoginWindowController(QString accountHost, QObject* parent)
    : QObject(parent), m_accountHost(std::move(accountHost)) {}

ThirdpartyLoginWindowController::~ThirdpartyLoginWindowController() = default;

ModalWindow* ThirdpartyLoginWindowController::window() const { return m_window.get(); }

bool ThirdpartyLoginWindowController::isServicePage(const QUrl& url) const {
    const QUrl service(ReloginAddress::secureHost(m_accountHost));
    if (!service.isValid() || service.host().isEmpty()) return false;
    const int defaultPort = service.scheme() == QLatin1String("https") ? 443 : 80;
    return url.scheme() == service.scheme() && url.host().compare(service.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == service.port(defaultPort) && url.userInfo().isEmpty();
}

bool ThirdpartyLoginWindowController::isCallbackPage(const QUrl& url) const {
    return isServicePage(url) && url.path() == kCallbackPath;
}

// Fields missing from the reply are left out of the map instead of being inserted empty, so
// receivers must test for "uid", "nickname", "authcookie" and "usertype". Only "isAutoLogin" is
// present in every result.
std::optional<QVariantMap> ThirdpartyLoginWindowController::signInResult(const QJsonObject& reply,
                                                                        const QUrl& callback) {
    if (reply.value(QLatin1String("code")).toString() != QLatin1String("A00000")) return std::nullopt;
    const QJsonObject data = reply.value(QLatin1String("data")).toObject();
    const QJsonObject userinfo = data.value(QLatin1String("userinfo")).toObject();
    QVariantMap result;
    const QJsonValue uid = userinfo.value(QLatin1String("uid"));
    if (!uid.isUndefined()) result.insert(QStringLiteral("uid"), uid.toVariant());
    const QJsonValue nickname = userinfo.value(QLatin1String("nickname"));
    if (nickname.isString()) {
        // The nickname arrives percent-encoded: "a%20b" becomes "a b".
        result.insert(QStringLiteral("nickname"), QUrl::fromPercentEncoding(nickname.toString().toUtf8()));
    }
    const QJsonValue cookie = data.value(QLatin1String("cookie_qencry")).toObject().value(QLatin1String("value"));
    if (cookie.isString()) result.insert(QStringLiteral("authcookie"), cookie.toString());
    result.insert(QStringLiteral("isAutoLogin"), true);
    const QUrlQuery query(callback);
    if (query.hasQueryItem(QStringLiteral("from"))) {
        QString from = query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded);
        // A callback with "from=29" is reported as usertype "7"; any other value passes through
        // unchanged.
        if (from == QLatin1String("29")) from = QStringLiteral("7");
        result.insert(QStringLiteral("usertype"), from);
    }
    return result;
}

// The title bar's 36 is added to the height, so a requested 600 x 400 page gets a window of 600 x
// 436 and keeps its full size. loadFinished is connected before load() so that the first page is
// not missed.
qint64 ThirdpartyLoginWindowController::showThirdpartyLoginWindow(const QUrl& url, const QSize& size) {
    m_url = url;
    m_window = std::make_unique<ModalWindow>(QRect(0, 0, size.width(), size.height() + kTitleBarHeight));
    m_window->setTitle(QStringLiteral("第三方帐号登录"), 2);
    QWidget* content = m_window->contentView();
    m_view = new QWebEngineView(content);
    m_view->setGeometry(0, kTitleBarHeight, size.width(), size.height());
    connect(m_view, &QWebEngineView::loadFinished, this, &ThirdpartyLoginWindowController::webViewDidFinishLoad);
    if (QWidget* bar = m_window->titleBar()) bar->raise();
    m_view->load(url);
    return m_window->showWindow();
}

void ThirdpartyLoginWindowController::close() {
    if (m_window) m_window->closeWindow(ModalWindow::kStopResponse);
}

// The load's success flag is ignored; only the address decides. Pages on the way to the callback
// are just announced through pageChecked.
void ThirdpartyLoginWindowController::webViewDidFinishLoad(bool) {
    if (!m_view) return;
    const QUrl url = m_view->url();
    if (!isCallbackPage(url)) {
        if (isServicePage(url) && url.path().contains(QLatin1String("error.php"))) {
            // The service's own error page ends the attempt.
            close();
        }
        Q_EMIT pageChecked(url);
        return;
    }
    // The script's answer comes later, when this object may be gone, hence the QPointer.
    QPointer<ThirdpartyLoginWindowController> self(this);
    m_view->page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                  [self, url](const QVariant& body) {
                                      if (self) self->readCallback(url, body.toString());
                                  });
}

// Text that is not a JSON object parses to an empty one, so it has no code and is only logged.
// "A00000" and "P00307" close the window; after any other code it stays open and the user can go
// on.
void ThirdpartyLoginWindowController::readCallback(const QUrl& url, const QString& body) {
    // The view may have moved on while the text was read.
    if (!m_view || m_view->url() != url || !isCallbackPage(url)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    const QJsonObject reply = doc.object();
    const QString code = reply.value(QLatin1String("code")).toString();
    if (const auto result = signInResult(reply, url)) {
        // The window is told to close before the observers hear of the sign-in.
        close();
        NotificationCenter::defaultCenter().post(QStringLiteral("LOGINSUCCESS"), nullptr, *result);
    } else if (code == QLatin1String("P00307")) {
        close();
    } else {
        qCInfo(lcAccountWindows) << "other-service callback without a sign-in";
    }
    Q_EMIT pageChecked(url);
}
