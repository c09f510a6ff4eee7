#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QJsonObject>
#include <QVariantMap>

#include <optional>

#include <memory>

class ModalWindow;
#include <QWebEngineView>

// The other-service sign-in window: a modal window with one web view on the
// account service's sign-in page for that service. The pages do the whole
// sign-in; the window only watches where the view arrives. Its result is
// taken only from the account service's own callback page, over https (a
// service on this machine keeps its scheme) at the exact callback path; any
// other page is left alone, whatever it says.
class ThirdpartyLoginWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString kCallbackPath = QStringLiteral("/apis/thirdparty/callback.action");

    // `accountHost`: the account service's configured host.
    ThirdpartyLoginWindowController(QString accountHost, QObject* parent = nullptr);
    ~ThirdpartyLoginWindowController() override;

    // Opens the page in a window of that size, centred, and runs it
    // modally; returns when it has closed.
    qint64 showThirdpartyLoginWindow(const QUrl& url, const QSize& size);
    void close();

    // The address is a page of the account service, or its callback page.
    bool isServicePage(const QUrl& url) const;
    bool isCallbackPage(const QUrl& url) const;
    // The "LOGINSUCCESS" user information of a callback reply, none unless
    // its code is "A00000".
    static std::optional<QVariantMap> signInResult(const QJsonObject& reply, const QUrl& callback);

    ModalWindow* window() const;
    QWebEngineView* webView() const { return m_view; }
    QString urlString() const { return m_url.toString(); }

Q_SIGNALS:
    // A page finished loading and was looked at (tests wait for it).
    void pageChecked(const QUrl& url);

private:
    void webViewDidFinishLoad(bool ok);
    void readCallback(const QUrl& url, const QString& body);

    QString m_accountHost;
    std::unique_ptr<ModalWindow> m_window;
    QPointer<QWebEngineView> m_view;
    QUrl m_url;
};
