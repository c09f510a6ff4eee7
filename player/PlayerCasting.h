#pragma once

#include "player/CastControl.h"
#include "player/CastDeviceList.h"
#include "player/CastStartHold.h"
#include "player/CastStack.h"
#include "player/DLNAScreenView.h"
#include "player/overlays/DelayedRequests.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <deque>

class CastWorker;
class DLNADeviceWindowDelegate;
class PlayerWindowController;

// The player window's casting: the devices the stack reports, the device
// window, the start and end of a cast, the controls while the video plays on
// a television, and what the television reports back. A cast runs exactly
// while the casting screen is shown. Main thread; every call into the stack
// goes to the casting worker, so the window never waits for a television.
class PlayerCasting : public QObject, public CastControl {
    Q_OBJECT
public:
    explicit PlayerCasting(PlayerWindowController& controller, QObject* parent = nullptr);
    ~PlayerCasting() override;

    // The stack (none: nothing is found and nothing cast), or what makes it
    // when the window loads.
    void setStack(std::shared_ptr<CastStack> stack) { m_stack = std::move(stack); }
    using StackFactory = std::function<std::shared_ptr<CastStack>()>;
    void setStackFactory(StackFactory factory) { m_stackFactory = std::move(factory); }
    // Makes a new device window each time one is shown.
    using DeviceWindowFactory = std::function<std::unique_ptr<DLNADeviceWindowDelegate>()>;
    void setDeviceWindowFactory(DeviceWindowFactory factory) { m_windowFactory = std::move(factory); }
    // The signed-in user's cookie, "" when nobody is signed in.
    void setAuthCookieSource(std::function<QString()> source) { m_authCookie = std::move(source); }
    // The clock of the delayed steps (the screen's 0.2 s, the stack's stop,
    // the search's 10 s, the online tip's 5 s); set before the window loads.
    void setClock(DelayedRequests::Clock clock);
    DelayedRequests& requests() { return *m_requests; }

    // -- the player window's hooks ----------------------------------------
    // The window was built: the casting screen goes over the movie.
    void windowDidLoad(QWidget* window);
    DLNAScreenView* screen() const { return m_screen; }
    // A video started: the stack starts once per window opening; an online
    // video reopens its log every time.
    void videoStarted(bool online);
    // The window closes: a running cast ends, the stack stops 0.1 s later.
    void windowClosed();
    // Another video, or the window shown again: the player works locally.
    void hideScreen();
    // The progress timer's tick while casting follows the device.
    void followDevice();
    // The window is quitting with the program: a running cast ends with its
    // go-back queued, not awaited, and the exit waits for no television.
    void applicationWillTerminate();
    static constexpr int kExitWaitMs = 250;

    // -- what the user does -------------------------------------------------
    // The control bar's casting button.
    void expendScreenButtonClicked();
    // The device window (`fromScreen`: the casting screen's "更换设备").
    void loadDLNADeviceWindow(bool fromScreen);
    void searchDLNADevice();
    void searchDLNADeviceEnd();
    // "DLNA_TO_DEVICE": "deviceName", "deviceUDN", "deviceUUID".
    void DLNAToDevice(const QVariantMap& choice);
    // "切换至电脑播放".
    void stopDLNAToMac();
    // Ends a running cast without resuming; nothing when none runs.
    void stopDLNA() { endCast(false); }

    // -- CastControl, for the player's handlers -----------------------------
    bool isCasting() const override;
    void seek(qint64 ms) override;
    void step(bool forward) override;
    void playPause() override { togglePlayback(isOnline()); }
    void setVolume(int volume) override;
    void sendRavloMessage(const QByteArray& json, int shortCode, Reply reply) override;
    void pushPause() override;
    void pushPlay() override;
    void pushGetPosition() override;
    qint64 lastPosition() const override { return m_lastPositionMs; }

    // -- what the stack reports, on the main thread -------------------------
    void televisionAdded(const QString& udn, const QString& friendlyName, int version);
    void televisionRemoved(const QString& udn);
    void messageAnswered(const std::optional<QByteArray>& reply, const QString& stamp);
    void rendererAdded(const QString& uuid, const QString& friendlyName, int version);
    void rendererRemoved(const QString& uuid);
    void filePushed(int result, const QString& uuid, const QString& path);
    void positionReported(int result, const QString& uuid, qint64 absoluteSeconds, qint64 durationSeconds);
    void transportReported(int result, const QString& uuid, const QString& state);

    const CastDeviceList& devices() const { return m_devices; }
    int controlCode() const { return m_controlCode; }
    // Why the next position heard is awaited (a step, the return); the
    // user's step replaces a start position still being confirmed.
    void setControlCode(int code) {
        m_controlCode = code;
        m_positionWanted = true;
        m_hold.end();
    }
    QString startDLNACode() const { return m_startDLNACode; }
    QString stopDLNAToMacCode() const { return m_stopDLNAToMacCode; }
    bool isDLNAStart() const { return m_isDLNAStart; }
    // The television or renderer the cast went to ("" for none).
    QString castTelevision() const { return m_castUdn; }
    QString castRenderer() const { return m_castUuid; }
    DLNADeviceWindowDelegate* deviceWindow() const { return m_deviceWindow.get(); }
    // Waits for the stack calls given so far (tests; at most `timeoutMs`).
    bool waitForStack(int timeoutMs);

    // A local cast's start position is still being confirmed (CastStartHold).
    bool isHoldingStart() const { return m_hold.isHolding(); }

    static constexpr int kShowScreenMs = 200;
    static constexpr int kStopStackMs = 100;
    static constexpr int kSearchMs = 10000;
    static constexpr const char* kBubbleKey = "SHOWDLNABUBBLETIP";

Q_SIGNALS:
    // A device was reported while the casting bubble was never dismissed;
    // the casting button's click while it shows dismisses it.
    void bubbleWanted(const QString& text);
    void bubbleDismissed();
    // The push of the video failed: the text the user is shown.
    void castFailed(const QString& message);

private:
    class Events;
    bool isOnline() const;
    // Casting, or the casting screen about to show.
    bool castRuns() const;
    void post(std::function<void(CastStack&)> work);
    void endCast(bool exiting);
    void announce(int kind, qint64 value = 0, const QString& type = {});
    void showDLNAToScreenView();
    void endCast(const QString& stopType);
    void considerBubble();
    void lostDevice(const QString& id, bool television);
    void pushFailed(quint64 cast, const QString& deviceName);
    void keepStamp(QString* slot, const std::optional<QString>& stamp, quint64 cast);
    QString selectedId(bool television) const;
    void deviceBack(const QString& id, bool television);
    void scheduleStartCheck();
    void checkStart();
    void holdStart(qint64 atSeconds);

    PlayerWindowController& m_c;
    std::shared_ptr<CastStack> m_stack;
    StackFactory m_stackFactory;
    std::shared_ptr<Events> m_events;
    std::unique_ptr<CastWorker> m_worker;
    std::unique_ptr<DelayedRequests> m_requests;
    DeviceWindowFactory m_windowFactory;
    std::unique_ptr<DLNADeviceWindowDelegate> m_deviceWindow;
    std::function<QString()> m_authCookie;
    QPointer<DLNAScreenView> m_screen;
    CastDeviceList m_devices;
    bool m_isDLNAStart = false;
    bool m_bubbleShown = false;
    int m_controlCode = 0;
    QString m_startDLNACode;
    QString m_stopDLNAToMacCode;
    // What the cast went to: the television of private messages, the renderer.
    QString m_castUdn;
    QString m_castUuid;
    // Each cast gets a number; answers for an older one are dropped.
    quint64 m_cast = 0;
    // The local engine played when the cast began (a failed push restores it).
    bool m_wasPlaying = false;
    qint64 m_lastPositionMs = 0;
    CastStartHold m_hold;
    // A step or the return waits for the next position heard; the clock's
    // own questions come in between.
    bool m_positionWanted = false;
    // Where this cast's device last said it was, and where a cast that goes
    // on from another device starts (ms).
    std::optional<qint64> m_heardMs;
    std::optional<qint64> m_carriedMs;
    // Stamps still coming back from the worker, and the answers that came
    // before their stamp was known.
    int m_stampsOnTheirWay = 0;
    std::deque<std::pair<QString, std::optional<QByteArray>>> m_earlyAnswers;
};
