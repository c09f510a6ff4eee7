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

bool BridgedWebPage::hasBridge() const {
    return webChannel() && (webChannel() == m_channel || webChannel() == m_serviceChannel);
}

void BridgedWebPage::setServiceChannel(QObject* object, std::function<bool(const QUrl&)> isServicePage) {
    if (!m_serviceChannel) {
        m_serviceChannel = new QWebChannel(this);
        // The transport stays while pages come and go: a channel put on a page
        // that had none reaches only documents of a later render frame.
        m_noObjects = new QWebChannel(this);
    }
    m_serviceChannel->registerObject("JSHandler", object);
    m_isServicePage = std::move(isServicePage);
    followUrl(url());
}

QWebChannel* BridgedWebPage::channelFor(const QUrl& url) const {
    if (JSHandler::isLocalPage(url)) return m_channel;
    if (m_serviceChannel && m_isServicePage && m_isServicePage(url)) return m_serviceChannel;
    return m_noObjects;
}

void BridgedWebPage::followUrl(const QUrl& url) {
    QWebChannel* wanted = channelFor(url);
    if (webChannel() != wanted) setWebChannel(wanted);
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
    QWebChannel* channel = channelFor(url);
    const bool bridged = channel && channel != m_noObjects;
    const bool fromPage = type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted;
    if (fromPage && !bridged) {
        routeLink(url);
        return false;
    }
    // Decided before the new document exists, so it never sees a bridge it should not.
    followUrl(url);
    return true;
}

QWebEnginePage* BridgedWebPage::createWindow(WebWindowType) { return new NewWindowCatcher(this); }
