#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <mutex>
#include <optional>

class QWebEngineView;

// The script bridge shared by every local page. Each page talks to it through
// its own JSHandlerChannelObject, which knows the page's web view.
class JSHandler : public QObject {
    Q_OBJECT
public:
    static JSHandler& sharedJSHandler();

    // The page's scripts are ready: posts "JS_LOAD_COMPLETE" with the view.
    void handleJavaScriptAvaliable(QWebEngineView* view);

    // Writes the given dictionary, or the bridge's store when none is given, as
    // a property list to "JSPlist.bin" in the application-support folder.
    void writeJSData2File(const std::optional<QVariantMap>& data = std::nullopt);

    QVariantMap store() const;
    void setStoreValue(const QString& key, const QVariant& value);

    // Pages served from the program's own resources; only they get the bridge.
    static bool isLocalPage(const QUrl& url);

private:
    JSHandler();
    void loadStore();

    mutable std::mutex m_mutex;
    QVariantMap m_store;
};

// The object a page sees as "JSHandler". It forwards to the shared bridge only
// while its view shows one of the program's own pages.
class JSHandlerChannelObject : public QObject {
    Q_OBJECT
public:
    explicit JSHandlerChannelObject(QWebEngineView* view);

    Q_INVOKABLE void handleJavaScriptAvaliable();

private:
    bool pageIsTrusted() const;
    QPointer<QWebEngineView> m_view;
};
