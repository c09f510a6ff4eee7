#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class ModalWindow;
#include <QWebEngineView>

// The membership purchase window: a modal window with a web view showing
// the bundled page in its purchase mode, or, for a member whose membership
// is blocked, the service's page for unblocking it. The bridge is put only on
// the bundled page; the window has its own close button and says so when a
// page does not load, so it can always be closed. "CLOSE_BUY_VIP_WINDOW"
// (posted by the bridge for the page) closes it too.
class BuyVIPWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 460;

    explicit BuyVIPWindowController(QObject* parent = nullptr);
    ~BuyVIPWindowController() override;

    // Puts the script bridge on the window's web view (app/ hands in the
    // one that attaches it only while the bundled page shows).
    void setBridgeInstaller(std::function<void(QWebEngineView*)> installer) { m_installBridge = std::move(installer); }
    // The bundled page "client.html"; by default the resources' one.
    void setClientPagePath(const QString& path) { m_clientPage = path; }
    void setRandomSource(std::function<qint32()> random) { m_random = std::move(random); }

    // The purchase page with that pop-up type and source, shown modally;
    // returns the window's end code once it has closed.
    qint64 showBuyVIPWebView(const QString& popType, int source);
    // The unblocking page of the album, shown modally.
    qint64 showAccountURL(const QString& albumId);
    // A request for the purchase window ("SHOW_BUY_VIP_WINODW" with "albumId"):
    // a member whose membership is not active gets the unblocking page,
    // everyone else the purchase page ("vip", 5).
    qint64 showBuyVIPWindow(const QVariantMap& userInfo);
    // Observes "SHOW_BUY_VIP_WINODW"; each request runs once no modal run is
    // in progress, never inside the poster's call.
    void observeRequests();
    // The bundled page's way on: the service's membership order page for the
    // current user (as the membership entry opens it), in the window on show;
    // false when the window is not on show.
    bool showOrderPage();
    // Ends the modal run with -1000 and closes the window.
    void closeBuyVIPWindow();

    // The window exists (it is made at the first showing).
    bool isWindowLoaded() const { return m_window != nullptr; }
    ModalWindow* window() const;
    QWebEngineView* webView() const { return m_view; }
    QLabel* loadFailureTip() const { return m_failure; }
    QUrl pageUrl() const { return m_pageUrl; }

    // The bundled page with "pageType=macCheck&nooverflow=true&albumId=0"
    // and the pop-up type and source, every value percent-encoded.
    static QUrl purchasePageUrl(const QString& clientPagePath, const QString& popType, int source);
    // The relogin page leading to the main site's unblocking page.
    static QUrl unblockingPageUrl(const QString& accountHost, const QString& mainHost, const QString& authCookie,
                                  const QString& albumId, qint32 random);

Q_SIGNALS:
    // The page on show finished loading (`ok` false: it failed).
    void pageLoaded(bool ok);

private:
    void ensureWindow();
    qint64 showPage(const QUrl& url);
    void onLoadFinished(bool ok);

    std::unique_ptr<ModalWindow> m_window;
    QPointer<QWebEngineView> m_view;
    QPointer<QLabel> m_failure;
    std::function<void(QWebEngineView*)> m_installBridge;
    std::function<qint32()> m_random;
    QString m_clientPage;
    QUrl m_pageUrl;
    bool m_observing = false;
};
