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

    // One-shot jobs after the window first shows: the recent play records and
    // the record upload, the download cloud setting after 120 s, the
    // other-sites play policy after 300 s. Tests shorten the last two.
    void setStartupJobDelays(int downloadSettingMs, int playPolicyMs);
    void scheduleStartupJobs();

private:
    void updateChannelForUrl();

    std::unique_ptr<QWidget> m_window;
    QWebEngineView* m_webView = nullptr;
    QWebChannel* m_channel = nullptr;
    bool m_hidden = true;
    bool m_loaded = false;
    bool m_jobsScheduled = false;
    int m_downloadSettingDelayMs = 120 * 1000;
    int m_playPolicyDelayMs = 300 * 1000;
};
