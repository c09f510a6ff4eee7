#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class JSHandler;
class QWebEngineView;

// What a page of the service's own sites sees as "JSHandler" in the purchase
// view: only the purchase flow's calls, forwarded only while the view shows
// the configured scheme and host of the account, main or membership site.
class ServicePageChannelObject : public QObject {
    Q_OBJECT
public:
    explicit ServicePageChannelObject(QWebEngineView* view, JSHandler* handler = nullptr);

    Q_INVOKABLE void handleJavaScriptAvaliable();
    Q_INVOKABLE void vodSuccess();
    Q_INVOKABLE void closePermissionView();
    Q_INVOKABLE void continuePlayWithoutVIP();
    Q_INVOKABLE void closeBuyVipView();
    Q_INVOKABLE void closeConcurrenceView();
    // The result page's close button in the purchase window.
    Q_INVOKABLE void closeBuyVIPWindow();

    // Whether `url` is on one of those sites (scheme, host and port).
    static bool isServicePage(const QUrl& url);

private:
    bool pageIsTrusted(const char* scriptName) const;
    QPointer<QWebEngineView> m_view;
    JSHandler* m_handler;
};

// The purchase view's bridge: the full one on the bundled page, the smaller
// one on the service's pages, none elsewhere.
void installPurchaseBridge(QWebEngineView* view);
