#include "mainwindow/BridgedWebPage.h"

#include "mainwindow/JSBridgeInstaller.h"
#include "mainwindow/JSHandler.h"
#include "mainwindow/MainWindowLog.h"

#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Opened for a new-window request: hands the first address to the opener's
// link handler and goes.
class NewWindowCatcher : public QWebEnginePage {
public:
    explicit NewWindowCatcher(BridgedWebPage* opener) : QWebEnginePage(opener), m_opener(opener) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!m_done) {
            m_done = true;
            if (m_opener) m_opener->routeLink(url);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<BridgedWebPage> m_opener;
    bool m_done = false;
};

}  // namespace

BridgedWebPage::BridgedWebPage(QWebEngineView* view, JSHandler* handler, QObject* parent)
    : QWebEnginePage(parent ? parent : view) {
    m_channel = new QWebChannel(this);
    m_channel->registerObject("JSHandler", new JSHandlerChannelObject(view, handler));
    scripts().insert(webChannelScript());
    // The local page draws the service's catalogue.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) { followUrl(url); });
}

BridgedWebPage* BridgedWebPage::install(QWebEngineView* view, JSHandler* handler) {
    // A view asked again (before each page it shows) keeps its page.
    if (auto* current = qobject_cast<BridgedWebPage*>(view->page())) return current;
    auto* page = new BridgedWebPage(view, handler);
    view->setPage(page);
    return page;
}

bool BridgedWebPage::hasBridge() const { return webChannel() != nullptr; }

void BridgedWebPage::followUrl(const QUrl& url) {
    const bool local = JSHandler::isLocalPage(url);
    if (local != hasBridge()) setWebChannel(local ? m_channel : nullptr);
}

bool BridgedWebPage::routeLink(const QUrl& url) {
    if (m_linkHandler && m_linkHandler(url)) return true;
    qCWarning(lcMainWindow) << "link refused:" << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return false;
}

bool BridgedWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Sub-frames are kept out by the bundled page's Content-Security-Policy
    // (default-src 'self'); the web engine gives them no channel transport either.
    if (!isMainFrame) return true;
    const bool local = JSHandler::isLocalPage(url);
    const bool fromPage = type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted;
    if (fromPage && !local) {
        routeLink(url);
        return false;
    }
    // Decided before the new document exists, so it never sees a bridge it should not.
    followUrl(url);
    return true;
}

QWebEnginePage* BridgedWebPage::createWindow(WebWindowType) { return new NewWindowCatcher(this); }
