#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

class LaunchRequest;

// Requests from outside the program: addresses of its own URL scheme
// ("ravlo://com.ravlo.morvane/" then key=value pairs separated by ";",
// "launchtype" 1 plays, 2 downloads) and local files opened from the system.
// Made by the application delegate before launch completes; requests that
// come earlier wait and are delivered once launch has finished. Every
// refused request says why in the log, once. Main thread.
class OpenRequestHandler : public QObject {
    Q_OBJECT
public:
    static const QString kSchemePrefix;
    // Logged outside values are cut to this many characters.
    static constexpr int kLoggedValueLength = 200;
    // Requests of one launch named in the log one by one; the rest are counted.
    static constexpr int kLoggedRequests = 20;

    // Hands a play dictionary to the player controller.
    using PlayTarget = std::function<void(const QVariantMap& dictionary)>;
    using LocalFileTarget = std::function<void(const QString& path, const QString& type)>;
    // The download engine's entry (window for alerts and source 1 are its
    // business); unset: the download manager is not available.
    using DownloadTarget = std::function<void(const QVariantMap& dictionary)>;
    // Shows the main window again when it is miniaturised.
    using MainWindowRestorer = std::function<void()>;
    // Ends a running modal window so that an opened file can play.
    using ModalDismisser = std::function<void()>;

    explicit OpenRequestHandler(QObject* parent = nullptr);
    ~OpenRequestHandler() override;

    // Start-up has passed the point where local files may play: what waits
    // is delivered from the event loop, at once (the wait timer's next tick
    // is not awaited).
    void launchFinished();
    bool isLaunched() const { return m_launched; }

    // -- scheme addresses ---------------------------------------------------
    void handleURLEvent(const QString& address);
    // A launch's request, given at launch or handed over by a later launch:
    // addresses go to handleURLEvent, files to openFile, others are refused.
    void handleRequest(const LaunchRequest& request);

    // `value` cut for the log, with its length when it was cut.
    static QString forLog(const QString& value);

    // The pairs after the prefix; nothing for a foreign address. A value is
    // everything after the first "=" of its piece, so values may contain "=".
    static std::optional<QVariantMap> parseSchemeAddress(const QString& address);
    static QVariantMap pairsToDictionary(const QString& text, const QString& separator);
    // "albumid", "tvid" and "vid" are all present.
    static bool basicParameterCheck(const QVariantMap& dictionary);
    // Every value that the player or the services read has its expected
    // shape (ids digits, a plain file name ...); the name of the first bad
    // key otherwise.
    static std::optional<QString> invalidValueKey(const QVariantMap& dictionary);

    void playingWithDic(const QVariantMap& dictionary);
    // Replays a waiting download request 1 s later (also on activation).
    void onDownloadActionFromEvent();
    void downloadWithDic(const QVariantMap& dictionary);
    bool hasDownloadTask() const { return m_hasDownloadTask; }
    QVariantMap downloadInfo() const { return m_downloadInfo; }

    // -- local files -----------------------------------------------------------
    // A file opened from the system: after launch it plays at the next turn
    // of the event loop (a modal window up is closed first), before it as
    // soon as launch finishes or at a tick of the wait timer. Answers true.
    bool openFile(const QString& path);
    void startTimer();
    void stopTimer();
    void openLocalFile();
    QString localFileName() const { return m_localFileName; }
    bool isWaitingForLaunch() const { return m_timer != nullptr; }

    // -- wiring and tests ------------------------------------------------------
    void setPlayTarget(PlayTarget target) { m_playTarget = std::move(target); }
    void setLocalFileTarget(LocalFileTarget target) { m_localFileTarget = std::move(target); }
    void setDownloadTarget(DownloadTarget target) { m_downloadTarget = std::move(target); }
    void setMainWindowRestorer(MainWindowRestorer restorer) { m_mainWindowRestorer = std::move(restorer); }
    // Unset: the active modal window is closed.
    void setModalDismisser(ModalDismisser dismisser) { m_modalDismisser = std::move(dismisser); }
    // The wait timer's interval (1 s) and the download replay delay (1 s).
    void setWaitInterval(int ms) { m_waitIntervalMs = ms; }
    void setDownloadDelay(int ms) { m_downloadDelayMs = ms; }

private:
    void deliverPlay(const QVariantMap& dictionary);
    void playWhenNoModalRuns(const QString& path);
    void deliverLocalFile(const QString& path);
    void deliverWaiting();

    bool m_launched = false;
    QList<QVariantMap> m_waitingPlays;
    PlayTarget m_playTarget;
    LocalFileTarget m_localFileTarget;
    DownloadTarget m_downloadTarget;
    MainWindowRestorer m_mainWindowRestorer;
    ModalDismisser m_modalDismisser;

    bool m_hasDownloadTask = false;
    QVariantMap m_downloadInfo;
    QString m_localFileName;
    QPointer<QTimer> m_timer;
    int m_waitIntervalMs = 1000;
    int m_downloadDelayMs = 1000;
};
