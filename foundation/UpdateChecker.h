#pragma once

#include "foundation/AlertHook.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

struct HttpResponse;

// The once-per-run update check: fetches the update information of the
// resource service, decides between a forced and an optional update, shows
// the matching alert and repeats it (hourly when forced, daily when optional)
// for as long as the program runs. Lives on the main thread.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int kForcedReminderSeconds = 3600;
    static constexpr int kOptionalReminderSeconds = 86400;
    static constexpr const char* kResourceId = "204341912";
    static constexpr const char* kDebugResourceId = "204446012";

    enum class Decision { None, Forced, Optional };

    // Shows the alert modally and answers 1001 (left button), 1000 (right
    // button) or -1000 (the title bar's close button); the custom alert
    // (showCustomAlert) unless replaced.
    using Presenter = std::function<int(const AlertRequest&)>;
    // Starts the repeating reminder; `tick` runs on the main thread each time.
    using ReminderScheduler = std::function<void(int intervalSeconds, std::function<void()> tick)>;

    // What the alerts need of a window that may float above the others (the
    // player's or the in-app browser's). An empty member reads as "no".
    struct FloatingWindow {
        std::function<bool()> isLoaded;
        std::function<bool()> isFullScreen;
        std::function<bool()> isAtStatusWindowLevel;
        // Puts the window at the normal level and tells its controller
        // setIsTop(true), so "modalWindowClosed" raises it again.
        std::function<void()> lowerForAlert;
    };

    explicit UpdateChecker(QObject* parent = nullptr);
    ~UpdateChecker() override;

    // Sends the request (main thread); the reply is handled on the main thread.
    void checkUpdate();
    QUrl updateInfoUrl() const;

    // Decides on `mac_update_info` and starts the alert and its reminder.
    Decision processUpdateInfo();
    // The full-screen test, then the alert queued to the main thread.
    void showForceUpdateAlert();
    void showUpdateAlert();
    void showForceUpdateAlertOnMainThread();
    void showUpdateAlertOnMainThread();
    void ensureUpdatePopFront();
    void resumeWindowStatusAfterUpdate();

    QVariantMap mac_update_info() const { return m_macUpdateInfo; }
    void setMac_update_info(const QVariantMap& info) { m_macUpdateInfo = info; }
    // The running reminder; null before one started or with a replaced scheduler.
    QTimer* updateRemiderTimer() const { return m_updateRemiderTimer; }

    // Hooks; the composition root sets the two windows once they exist.
    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }
    void setPlayerWindow(FloatingWindow window) { m_playerWindow = std::move(window); }
    void setBrowserWindow(FloatingWindow window) { m_browserWindow = std::move(window); }
    // Tests replace the browser opening, the termination and the reminder timer.
    void setAddressOpener(std::function<void(const QString&)> opener) { m_opener = std::move(opener); }
    void setTerminator(std::function<void()> terminator) { m_terminator = std::move(terminator); }
    void setReminderScheduler(ReminderScheduler scheduler) { m_scheduler = std::move(scheduler); }
    // Empty texts read the bundle's version and channel.
    void setClientIdentity(const QString& version, const QString& channelId);

private:
    void handleReply(const HttpResponse& response);
    void startReminder(int intervalSeconds, void (UpdateChecker::*alert)());
    bool isAnyWindowFullScreen() const;
    void runAlert(bool forced);
    void openAddress(const QString& address);
    QString clientVersion() const;
    QString clientChannelId() const;

    QVariantMap m_macUpdateInfo;
    QPointer<QTimer> m_updateRemiderTimer;
    Presenter m_presenter;
    FloatingWindow m_playerWindow;
    FloatingWindow m_browserWindow;
    std::function<void(const QString&)> m_opener;
    std::function<void()> m_terminator;
    ReminderScheduler m_scheduler;
    QString m_version;
    QString m_channelId;
    bool m_alertShowing = false;
};
