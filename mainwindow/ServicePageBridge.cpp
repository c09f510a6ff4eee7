/*
 * Stands between web pages and JSHandler: a call from a page is first checked against the address
 * the view shows, then forwarded or dropped with a warning. installPurchaseBridge() attaches the
 * channel object once per page object, and isServicePage() serves both as the channel's address
 * test and as the check inside the calls.
 */
#include "mainwindow/ServicePageBridge.h"

#include "foundation/ServiceConfig.h"
#include "mainwindow/BridgedWebPage.h"
#include "mainwindow/JSHandler.h"
#include "mainwindow/MainWindowLog.h"
#include "player/PaidGate.h"

#include <QWebEngineView>

// The view owns this object. The handler is a plain pointer and has to outlive it; null selects
// the shared one.
ServicePageChannelObject::ServicePageChannelObject(QWebEngineView* view, JSHandler* handler)
    : QObject(view), m_view(view), m_handler(handler ? handler : &JSHandler::sharedJSHandler()) {}

bool ServicePageChannelObject::isServicePage(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    // Leaves scheme, host and port. The comparison below is for whole equality, so a longer host
    // name that merely begins like a configured one does not match.
    const QString origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                        QUrl::RemoveUserInfo)
                               .toString(QUrl::StripTrailingSlash);
    // The pages are reached at the addresses the purchase flow builds.
    for (const char* key : {"account", "www", "vip"}) {
        const QString site = PaidGate::secureHost(ServiceConfig::instance().host(QString::fromLatin1(key)));
        if (!site.isEmpty() && QUrl(site) .adjusted(QUrl::RemovePath).toString(QUrl::StripTrailingSlash) == origin) {
            return true;
        }
    }
    return false;
}

bool ServicePageChannelObject::pageIsTrusted(const char* scriptName) const {
    // The address is read at the time of the call, because the view may have moved on since the
    // channel was attached.
    if (m_view && isServicePage(m_view->url())) return true;
    qCWarning(lcMainWindow) << "service page call" << scriptName << "refused from"
                            << (m_view ? m_view->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) : QString());
    return false;
}

// Returns from the enclosing method, so it fits void methods only. __func__ expands there and puts
// that method's name in the warning.
#define MC_SERVICE_PAGE_OR_RETURN() \
    if (!pageIsTrusted(__func__)) return

void ServicePageChannelObject::handleJavaScriptAvaliable() {
    MC_SERVICE_PAGE_OR_RETURN();
    m_handler->setWebView(m_view);
    m_handler->handleJavaScriptAvaliable(m_view);
}
void ServicePageChannelObject::vodSuccess() { MC_SERVICE_PAGE_OR_RETURN(); m_handler->vodSuccess(); }
void ServicePageChannelObject::closePermissionView() { MC_SERVICE_PAGE_OR_RETURN(); m_handler->closePermissionView(); }
void ServicePageChannelObject::continuePlayWithoutVIP() {
    MC_SERVICE_PAGE_OR_RETURN();
    m_handler->continuePlayWithoutVIP();
}
void ServicePageChannelObject::closeBuyVipView() { MC_SERVICE_PAGE_OR_RETURN(); m_handler->closeBuyVipView(); }
void ServicePageChannelObject::closeConcurrenceView() { MC_SERVICE_PAGE_OR_RETURN(); m_handler->closeConcurrenceView(); }
void ServicePageChannelObject::closeBuyVIPWindow() { MC_SERVICE_PAGE_OR_RETURN(); m_handler->closeBuyVIPWindow(); }

void installPurchaseBridge(QWebEngineView* view) {
    if (!view) return;
    BridgedWebPage* page = BridgedWebPage::install(view);
    // Keeps a repeated call from creating a second channel object for the same page.
    if (!page->hasServiceChannel()) {
        page->setServiceChannel(new ServicePageChannelObject(view), &ServicePageChannelObject::isServicePage);
    }
}
