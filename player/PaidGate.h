#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

class PlayerWindowController;
class QWebEngineView;
class QWidget;

// The answers to paid content in the player window: the free-preview tips,
// the purchase page over the video (the bundled local page), the pages for
// an account used on too many devices, and restarting after a purchase.
// Owned by the player window controller; main thread.
class PaidGate : public QObject {
    Q_OBJECT
public:
    enum Kind { Purchase = 0, ConcurrentPopup = 1, Relogin = 2 };
    enum class Placement { InVideo, UnderTitleBar, Browser };
    static constexpr int kMinWidth = 500;   // the page fits inside the window only above these
    static constexpr int kMinHeight = 388;

    explicit PaidGate(PlayerWindowController& controller);
    ~PaidGate() override;

    // Puts the script bridge on a web view showing the bundled page (app/
    // hands it in; the bridge lives above the player).
    void setBridgeInstaller(std::function<void(QWebEngineView*)> installer) { m_installBridge = std::move(installer); }
    // The bridge for the service's own pages (the relogin and roles-tip
    // pages): the purchase flow's calls only, and only from the service's hosts.
    // Whichever installer runs decides, before each navigation, which page
    // gets which bridge; without one no page has any.
    void setServicePageBridgeInstaller(std::function<void(QWebEngineView*)> installer) {
        m_installServicePageBridge = std::move(installer);
    }
    // Opens addresses in the web browser; by default the desktop's.
    void setUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }
    // The bundled page "client.html"; by default from the resources.
    void setClientPagePath(const QString& path) { m_clientPage = path; }
    // The random number of the relogin address (tests fix it).
    void setRandomSource(std::function<qint32()> random) { m_random = std::move(random); }

    // A notification (reason "1") or a reason code.
    void showBuyVipView(const QString& reason);
    // The free-preview tip: the preview's minutes (" %ld "), or none when
    // only one episode may be previewed. Answers the tip key.
    QString showTryAndSeeView(const std::optional<QString>& minutes);
    void showWebView(const QVariantList& request);
    void closeWebView();
    void continuePlayWithoutVIP();
    void vodVipVideoSuccess();
    // The purchase page's way on: the service's order page of the current
    // episode, in the same view. False when no purchase page is on show.
    bool showOrderPage();
    // The bundled page said it has loaded ("JS_LOAD_COMPLETE" from its view).
    void pageLoaded();
    void hide();

    bool isShown() const;
    QWebEngineView* webView() const;
    // The address last given to the web view.
    QUrl pageUrl() const { return m_pageUrl; }
    QWidget* purchaseView() const { return m_container; }
    QVariantList laterShowWebViewArguments() const { return m_later; }
    void setLaterShowWebViewArguments(const QVariantList& arguments) { m_later = arguments; }

    // -- what the pages are -----------------------------------------------
    static QString tipKey(bool hasMinutes, bool signedIn, const QString& tipType);
    static Placement placementFor(int kind, QSize windowSize);
    static QString pageTypeFor(int kind, const QString& reason);
    // The bundled page with its query.
    static QUrl localPageUrl(const QString& clientPagePath, const QString& pageType, const QString& albumId);
    // The account service's relogin page leading to the roles tip of the main
    // site. Addresses that carry the user's cookie are always https and
    // percent-encode it.
    static QUrl reloginUrl(const QString& accountHost, const QString& mainHost, const QString& authcookie,
                           const QString& code, const QString& albumId, qint32 random);
    static QUrl browserFallbackUrl(const QString& accountHost, const QString& vipHost, bool signedIn,
                                   const QString& authcookie);
    // The membership service's order page of one episode, for this device;
    // for a signed-in user through the relogin page with the cookie.
    static QUrl videoOrderUrl(const QString& accountHost, const QString& vipHost, bool signedIn,
                              const QString& authcookie, const QString& albumId, const QString& tvId,
                              const QString& deviceId);
    // The start of the roles-tip address; a page is shown when its address begins so.
    static QString rolesTipPrefix(const QString& mainHost);
    static QString secureHost(const QString& host);

private:
    void ensureView();
    void place(Placement placement);
    void onLoadFinished(bool ok);

    PlayerWindowController& m_controller;
    QPointer<QWidget> m_container;
    QPointer<QWebEngineView> m_view;
    QVariantList m_later;
    int m_kind = -1;
    std::function<void(QWebEngineView*)> m_installBridge;
    std::function<void(QWebEngineView*)> m_installServicePageBridge;
    std::function<void(const QUrl&)> m_openUrl;
    std::function<qint32()> m_random;
    QString m_clientPage;
    QUrl m_pageUrl;
};
