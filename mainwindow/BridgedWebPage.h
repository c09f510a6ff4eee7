#pragma once

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class JSHandler;
class QWebChannel;
class QWebEngineView;

// A web page that gets the bridge "JSHandler" only while its main frame shows
// the bundled local page, decided before each navigation commits. Link clicks,
// form posts and new-window requests that do not lead to a bridged page go to
// the link handler and never navigate this page; without a handler they are
// refused (logged). Loads the program asks for itself pass.
class BridgedWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using LinkHandler = std::function<bool(const QUrl&)>;

    BridgedWebPage(QWebEngineView* view, JSHandler* handler, QObject* parent = nullptr);

    // Puts a bridged page into `view` (its previous page goes); a view that
    // has one keeps it.
    static BridgedWebPage* install(QWebEngineView* view, JSHandler* handler = nullptr);

    void setLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }
    // A second, smaller "JSHandler" for the pages `isServicePage` accepts; those
    // pages may also lead to each other.
    void setServiceChannel(QObject* object, std::function<bool(const QUrl&)> isServicePage);
    bool hasServiceChannel() const { return m_serviceChannel != nullptr; }
    bool hasBridge() const;

    // Hands `url` to the link handler; false when none took it.
    bool routeLink(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void followUrl(const QUrl& url);

    QWebChannel* channelFor(const QUrl& url) const;

    QWebChannel* m_channel = nullptr;
    QWebChannel* m_serviceChannel = nullptr;
    QWebChannel* m_noObjects = nullptr;  // with a service channel: what other pages get
    std::function<bool(const QUrl&)> m_isServicePage;
    LinkHandler m_linkHandler;
};
