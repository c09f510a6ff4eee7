#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>

class QWebChannel;
class QWebEngineView;
class QWidget;

// The main window: the service's catalogue as local web pages, reaching the
// native side through the bridge object "JSHandler".
class MainWindowController : public QObject {
    Q_OBJECT
public:
    explicit MainWindowController(QObject* parent = nullptr);
    ~MainWindowController() override;

    // Shows the window; it starts fully transparent until setWindowHide(false).
    void showWindow(QObject* sender = nullptr);
    QWidget* window() const;
    QWebEngineView* webView() const { return m_webView; }

    // Opacity 0 (hide) or 1.
    void setWindowHide(bool hide);
    bool isWindowHidden() const { return m_hidden; }

    // Calls a function of the main page with the arguments, each passed as JSON.
    void performJSMethod(const QString& function, const QVariantList& arguments);

    QString mainPagePath() const;

private:
    void updateChannelForUrl();

    std::unique_ptr<QWidget> m_window;
    QWebEngineView* m_webView = nullptr;
    QWebChannel* m_channel = nullptr;
    bool m_hidden = true;
    bool m_loaded = false;
};
