/*
 * Hands the playing video to a television and keeps the player's controls in step with it. A video
 * with a PlayInfo goes as JSON messages to the device in m_castUdn; a local file is pushed to the
 * renderer in m_castUuid. Calls to the stack are posted to m_worker, and its reports come back
 * through Events to the main thread, where the members are read and written. m_cast numbers the
 * cast attempts, so late results of an older one can be dropped, and stamps pair answers with
 * their messages. DLNAToDevice does nothing until windowDidLoad has made the screen view.
 */
#include "player/PlayerCasting.h"

#include "platform/Numbers.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/CastMessages.h"
#include "player/CastWorker.h"
#include "foundation/DLNADeviceWindowDelegate.h"
#include "player/DLNAScreenView.h"
#include "player/KrelGLView.h"
#include "player/PaidGate.h"
#include "player/PlayLoadingView.h"
#include "player/PlayerEngine.h"
#include "player/PlayerLog.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/QualityChooser.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayerChrome.h"
#include "player/overlays/PlayControlBar.h"
#include "ui/ColorTextButton.h"

#include "foundation/AlertHook.h"

#include <QJsonDocument>
#include <QTimer>
#include <QJsonObject>

namespace {

const QString kOwner = QStringLiteral("PlayerCasting");
const QString kName = QStringLiteral("deviceName");
const QString kUdn = QStringLiteral("deviceUDN");
const QString kUuid = QStringLiteral("deviceUUID");
// Upper bound for m_earlyAnswers; beyond it the oldest answer is dropped.
constexpr size_t kEarlyAnswers = 8;

// A JSON member as a whole number: a number or a decimal text.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (value.isDouble()) return Numbers::integerOf<qint64>(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        // The whole text has to be a number: " 1500 " gives 1500, while "1500ms" and "00:25" give
        // nothing.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// "value" of a reply: an object, or a text holding one.
std::optional<QJsonObject> replyValue(const QByteArray& reply) {
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue value = doc.object().value(QStringLiteral("value"));
    if (value.isObject()) return value.toObject();
    // A reply such as {"value": "{\"play_state\": 1}"} holds the object as text, so that text is
    // parsed a second time.
    if (value.isString()) {
        const QJsonDocument inner = QJsonDocument::fromJson(value.toString().toUtf8());
        if (inner.isObject()) return inner.object();
    }
    return std::nullopt;
}

}  // namespace

// Carries the stack's reports to the main thread, to a caster that may be gone.
class PlayerCasting::Events : public CastStackEvents {
public:
    explicit Events(PlayerCasting* owner) : m_owner(owner) {}
    void televisionAdded(const QString& udn, const QString& name, int version) override {
        // The strings are references that may end with this call; [=] copies them into the work
        // that runs later.
        main([=](PlayerCasting& c) { c.televisionAdded(udn, name, version); });
    }
    void televisionRemoved(const QString& udn) override {
        main([=](PlayerCasting& c) { c.televisionRemoved(udn); });
    }
    void messageAnswered(const std::optional<QByteArray>& reply, const QString& stamp) override {
        main([=](PlayerCasting& c) { c.messageAnswered(reply, stamp); });
    }
    void rendererAdded(const QString& uuid, const QString& name, int version) override {
        main([=](PlayerCasting& c) { c.rendererAdded(uuid, name, version); });
    }
    void rendererRemoved(const QString& uuid) override {
        main([=](PlayerCasting& c) { c.rendererRemoved(uuid); });
    }
    void filePushed(int result, const QString& uuid, const QString& path) override {
        main([=](PlayerCasting& c) { c.filePushed(result, uuid, path); });
    }
    void positionReported(int result, const QString& uuid, qint64 absolute, qint64 duration) override {
        main([=](PlayerCasting& c) { c.positionReported(result, uuid, absolute, duration); });
    }
    void transportReported(int result, const QString& uuid, const QString& state) override {
        main([=](PlayerCasting& c) { c.transportReported(result, uuid, state); });
    }

private:
    // Queues the work for the main thread and tests the owner there, right before it is used.
    // Reports still queued when the caster is destroyed then do nothing.
    void main(std::function<void(PlayerCasting&)> work) {
        QPointer<PlayerCasting> owner = m_owner;
        dispatchMain([owner, work = std::move(work)] {
            if (owner) work(*owner);
        });
    }
    QPointer<PlayerCasting> m_owner;
};

PlayerCasting::PlayerCasting(PlayerWindowController& controller, QObject* parent)
    : QObject(parent),
      m_c(controller),
      m_events(std::make_shared<Events>(this)),
      m_worker(std::make_unique<CastWorker>()),
      m_requests(std::make_unique<DelayedRequests>()) {
    // Other parts of the player reach the caster through these notifications. DLNA_TO_DEVICE
    // brings the chosen device in its userInfo, under the deviceName, deviceUDN and deviceUUID
    // keys.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(QStringLiteral("DLNA_TO_DEVICE"), this, [this](const Notification& n) { DLNAToDevice(n.userInfo); });
    center.addObserver(QStringLiteral("SEARCH_DLNA_DEVICE"), this, [this](const Notification&) { searchDLNADevice(); });
    center.addObserver(QStringLiteral("SHOW_DLNA_DEVICE_WINDOW"), this, [this](const Notification&) { loadDLNADeviceWindow(true); });
    center.addObserver(QStringLiteral("STOP_DLNA_TO_MAC"), this, [this](const Notification&) { stopDLNAToMac(); });
}

PlayerCasting::~PlayerCasting() {
    // The observers capture this, so they have to be gone before the object is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void PlayerCasting::setClock(DelayedRequests::Clock clock) {
    // Call this before windowDidLoad: that method gives the screen view the raw pointer of the
    // object replaced here.
    m_requests = std::make_unique<DelayedRequests>(std::move(clock));
}

bool PlayerCasting::waitForStack(int timeoutMs) { return m_worker->waitForDone(timeoutMs); }

void PlayerCasting::post(std::function<void(CastStack&)> work) {
    // The work holds its own share of the stack, so the stack lives until the work has run.
    // Without a stack the work is dropped, and with it whatever it would have sent back.
    std::shared_ptr<CastStack> stack = m_stack;
    if (!stack) return;
    m_worker->post([stack, work = std::move(work)] { work(*stack); });
}

// Chooses between the two ways of casting throughout this class: messages to a television when
// there is a PlayInfo, a pushed file when there is none.
bool PlayerCasting::isOnline() const { return bool(m_c.playinfo()); }

// The visible screen view is itself the casting state; there is no separate flag. It is still
// false in the delay between choosing a device and showing the screen.
bool PlayerCasting::isCasting() const { return m_screen && m_screen->isVisible(); }

// Also true in that delay, so that positions and start checks already count while the screen is
// waiting to appear.
bool PlayerCasting::castRuns() const {
    return isCasting() || m_requests->isPending(kOwner, QStringLiteral("showDLNAToScreenView"));
}

void PlayerCasting::announce(int kind, qint64 value, const QString& type) {
    m_c.announceOverlayEvent(PlaybackEventKind(kind), type, value);
}

// --- the window ------------------------------------------------------------------

void PlayerCasting::windowDidLoad(QWidget* window) {
    // The factory may have nothing to give yet; videoStarted then tries again.
    if (!m_stack && m_stackFactory) m_stack = m_stackFactory();
    if (m_screen) return;
    m_screen = new DLNAScreenView(m_requests.get(), window);
}

void PlayerCasting::videoStarted(bool online) {
    // A window loaded before the program's stack was there gets it now.
    if (!m_stack && m_stackFactory) m_stack = m_stackFactory();
    bool started = false;
    // Starts the stack once per opened window; windowClosed clears the flag, so the next video
    // after that starts it again.
    if (!m_isDLNAStart) {
        std::shared_ptr<Events> events = m_events;
        post([events](CastStack& s) { s.start(events); });
        m_isDLNAStart = true;
        started = true;
    }
    // A stack started by a local file logs its devices and casts as well.
    if (online || started) post([](CastStack& s) { s.openLog(); });
}

void PlayerCasting::windowClosed() {
    stopDLNA();
    m_requests->cancel(kOwner, QStringLiteral("showDLNAToScreenView"));
    if (m_isDLNAStart) {
        QPointer<PlayerCasting> self(this);
        // The stop is put off by kStopStackMs instead of being posted at once. The request
        // outlives this call, hence the guarded pointer.
        m_requests->schedule(kOwner, QStringLiteral("stopDLNAController"), kStopStackMs, [self] {
            if (self) self->post([](CastStack& s) { s.stop(); });
        });
    }
    // DLNAToDevice looks devices up in this list, so after a close they have to be reported again
    // before they can be cast to.
    m_devices.clear();
    m_isDLNAStart = false;
}

void PlayerCasting::hideScreen() {
    // The pending request goes as well; otherwise it would bring the screen up after the cast had
    // ended.
    m_requests->cancel(kOwner, QStringLiteral("showDLNAToScreenView"));
    if (m_screen) m_screen->hide();
}

void PlayerCasting::followDevice() {
    // Asks the device how it stands without waiting for it. A television's answer arrives in
    // messageAnswered, a renderer's in transportReported and positionReported.
    if (isOnline()) {
        // The answers set the play button; the stamps are not kept.
        if (!m_castUdn.isEmpty()) post([](CastStack& s) { s.sendMessageAsync(CastMessages::sync(), CastMessages::kNoShortCode); });
    } else if (!m_castUuid.isEmpty()) {
        // Its position keeps the control bar's clock with the television.
        post([](CastStack& s) {
            s.getTransportInfo();
            s.getPosition();
        });
    }
}

// --- the device window -----------------------------------------------------------

void PlayerCasting::expendScreenButtonClicked() {
    if (OverlayFrame* overlays = m_c.overlays()) {
        overlays->hideTips();
        if (DefinitionViewController* list = overlays->qualityList(); list && list->isOpen()) list->bitStreamWindowAnimation(true);
    }
    PlayerChrome* chrome = m_c.chrome();
    if (chrome) chrome->hidePlayControlButtonTips();
    // A click while the casting bubble shows dismisses it for good.
    BubbleTipView* bubble = chrome ? chrome->bubble() : nullptr;
    if (bubble && !bubble->isHidden() && bubble->tipType() == 1) {
        bubble->closeButtonClicked();
        m_bubbleShown = false;
        Q_EMIT bubbleDismissed();
    } else if (m_bubbleShown) {
        // The bubble was wanted but is not on screen now. Storing the key has a lasting effect:
        // considerBubble gives up as soon as the key holds a value.
        m_bubbleShown = false;
        UserDefaults::standard().setObject(1, QString::fromLatin1(kBubbleKey));
        Q_EMIT bubbleDismissed();
    }
    announce(int(PlaybackEventKind::CastSearch), m_devices.size());
    loadDLNADeviceWindow(false);
}

void PlayerCasting::loadDLNADeviceWindow(bool fromScreen) {
    // A pinned player window goes down while the device window is in front;
    // "modalWindowClosed" pins it again.
    m_c.lowerForWindowInFront();
    if (m_windowFactory) {
        // A factory that returns nothing leaves the previous device window in use.
        if (std::unique_ptr<DLNADeviceWindowDelegate> window = m_windowFactory()) m_deviceWindow = std::move(window);
    }
    // Announced before the test for a window, so the event goes out even when there is none to
    // show.
    announce(int(PlaybackEventKind::CastDevicesShown), m_devices.size(), fromScreen ? QStringLiteral("2") : QStringLiteral("1"));
    if (!m_deviceWindow) return;
    // Filled before it is shown, so the window opens with the devices known so far.
    m_deviceWindow->setDeviceList(m_devices.toVariantList());
    m_deviceWindow->showModalWindow();
}

void PlayerCasting::searchDLNADevice() {
    post([](CastStack& s) { s.search(); });
    QPointer<PlayerCasting> self(this);
    // The search ends after a fixed time and not on a word from the stack.
    m_requests->schedule(kOwner, QStringLiteral("searchDLNADeviceEnd"), kSearchMs, [self] {
        if (self) self->searchDLNADeviceEnd();
    });
}

void PlayerCasting::searchDLNADeviceEnd() {
    // Devices found during the search went into m_devices without touching the window; this is
    // where an open window gets them.
    if (m_deviceWindow) m_deviceWindow->setDeviceList(m_devices.toVariantList());
    announce(int(PlaybackEventKind::CastDevicesShown), m_devices.size(), QStringLiteral("3"));
}

// --- starting and ending a cast --------------------------------------------------

void PlayerCasting::DLNAToDevice(const QVariantMap& choice) {
    // Nothing to cast before the window has loaded.
    if (!m_screen) return;
    // From here on, stamps and failures of the previous cast carry an older number and are ignored
    // by keepStamp and pushFailed.
    const quint64 cast = ++m_cast;
    const QString deviceName = choice.value(kName).toString();
    if (isCasting()) {
        // The next device goes on from where this one was (or was being sent).
        if (m_hold.isHolding()) {
            m_carriedMs = m_hold.targetSeconds() * 1000;
        } else if (m_heardMs) {
            m_carriedMs = m_heardMs;
        }
        m_screen->hide();
        if (isOnline()) {
            announce(int(PlaybackEventKind::CastStop), 0, QStringLiteral("3"));
            // Still the television being left.
            if (!m_castUdn.isEmpty()) post([](CastStack& s) { s.sendMessage(CastMessages::goBack(), CastMessages::kGoBackCode); });
        } else {
            if (!m_castUuid.isEmpty()) post([](CastStack& s) { s.stopPush(); });
            announce(int(PlaybackEventKind::CastStop), 0, QStringLiteral("3"));
        }
    } else {
        // Read when no cast is on screen. During a cast the engine is already paused by this
        // method, and a change of device would record that pause as the user's own state.
        // pushFailed relies on this value.
        m_wasPlaying = m_c.krelplayer() && m_c.GetPlayerCoreState() == KrelPlayer::kCorePlaying;
        m_carriedMs.reset();
    }
    // With the ids empty, the control methods send nothing until a device has been accepted below.
    m_castUdn.clear();
    m_castUuid.clear();
    m_hold.end();
    m_heardMs.reset();
    // A position still awaited for a step or a return belongs to the device being left. If it
    // stayed wanted, the new device's first position would set off that seek or stop.
    m_positionWanted = false;
    m_requests->cancel(kOwner, QStringLiteral("confirmStart"));
    PlayerEngine* engine = m_c.krelplayer();

    if (isOnline()) {
        // Only a television of the service's own kind that the discovery
        // reported gets the video, and with it the user's cookie.
        const std::optional<CastDeviceList::Entry> tv = m_devices.findTelevision(choice.value(kUdn).toString());
        const PlayInfoPtr info = m_c.playinfo();
        if (tv && !tv->deviceUDN.isEmpty()) {
            m_castUdn = tv->deviceUDN;
            m_screen->setIsSupportDLNA(true);
            CastMessages::PushVideo video;
            video.albumId = info->albumId();
            video.tvId = info->tvId();
            // The position carried from the previous device comes first, then the local engine's
            // time, then 0 when there is no engine.
            video.historyMs = m_carriedMs ? *m_carriedMs : engine ? engine->GetCurrentPlayerTime() : 0;
            video.auth = m_authCookie ? m_authCookie() : QString();
            // A negative quality id becomes 0 before the cast to unsigned, where -1 would turn
            // into a huge number.
            video.bitStream = engine ? quint64(std::max(0, engine->GetCurrentBitStream())) : 0;
            const QByteArray message = CastMessages::pushVideo(video);
            // Copied for the worker, which must not read the caster's members while the main
            // thread may change them.
            const QString udn = m_castUdn;
            QPointer<PlayerCasting> self(this);
            // Counted before the message is posted, so an answer that overtakes its stamp finds
            // the count above 0 and is kept in m_earlyAnswers.
            ++m_stampsOnTheirWay;
            post([self, udn, message, cast, deviceName](CastStack& s) {
                // The send names no device, so the television has to be selected first.
                s.setCurrentTelevision(udn);
                const std::optional<QString> stamp = s.sendMessageAsync(message, CastMessages::kNoShortCode);
                dispatchMain([self, stamp, cast, deviceName] {
                    if (!self) return;
                    // The stamp is stored before a failure is handled: pushFailed raises m_cast,
                    // after which keepStamp would leave the previous cast's stamp in the slot.
                    self->keepStamp(&self->m_startDLNACode, stamp, cast);
                    if (!stamp) self->pushFailed(cast, deviceName);
                });
            });
            m_screen->setTvName(info->tvName());
            m_screen->setTip(QString::fromUtf8(DLNAScreenView::kOnlineTip));
            announce(int(PlaybackEventKind::CastStart));
        } else {
            // The screen still appears for a device that cannot take the video, but m_castUdn
            // stays empty and no start is announced.
            m_screen->setIsSupportDLNA(false);
            // The television chosen before hears nothing more.
            post([](CastStack& s) { s.setCurrentTelevision(QString()); });
        }
    } else {
        const std::optional<CastDeviceList::Entry> renderer = m_devices.findRenderer(choice.value(kUuid).toString());
        if (renderer && !renderer->deviceUUID.isEmpty()) {
            m_castUuid = renderer->deviceUUID;
            m_screen->setIsSupportDLNA(true);
            const QString uuid = m_castUuid;
            const QString path = m_c.localVideoPath();
            QPointer<PlayerCasting> self(this);
            post([self, uuid, path, cast, deviceName](CastStack& s) {
                // 0 means success for both calls. When the selection fails, its code is taken as
                // the result and the file is not pushed.
                const int selected = s.selectRenderer(uuid);
                const int pushed = selected == 0 ? s.pushFile(path) : selected;
                // Here the push has merely been accepted; how it ended is reported to filePushed.
                if (pushed == 0) return;
                dispatchMain([self, cast, deviceName] {
                    if (self) self->pushFailed(cast, deviceName);
                });
            });
            m_screen->setTvName(m_c.localVideoName());
            m_screen->setTip(QString::fromUtf8(DLNAScreenView::kLocalTip));
            announce(int(PlaybackEventKind::CastStart));
        } else {
            m_screen->setIsSupportDLNA(false);
        }
    }

    // Local playback pauses whether or not the device was accepted, since the screen takes the
    // picture's place in both cases.
    if (engine) engine->Pause(false);
    if (KrelGLView* movie = m_c.movieView()) m_screen->setGeometry(movie->geometry());
    m_screen->setDeviceName(deviceName);
    if (KrelGLView* movie = m_c.movieView()) movie->hide();
    if (PlayLoadingView* loading = m_c.loadingView()) loading->hide();
    if (OverlayFrame* overlays = m_c.overlays()) overlays->hideCompletion();
    if (m_c.paidGate().isShown()) m_c.paidGate().hide();
    QPointer<PlayerCasting> self(this);
    // isCasting stays false until this request has run, while castRuns is true from now on.
    m_requests->schedule(kOwner, QStringLiteral("showDLNAToScreenView"), kShowScreenMs, [self] {
        if (self) self->showDLNAToScreenView();
    });
}

void PlayerCasting::showDLNAToScreenView() {
    if (!m_screen) return;
    // Made just above the movie views: the controls stay over it.
    m_screen->show();
    m_screen->update();
}

void PlayerCasting::keepStamp(QString* slot, const std::optional<QString>& stamp, quint64 cast) {
    // Lowered even for an outdated cast: the count covers stamps on their way, whichever cast they
    // belong to.
    if (m_stampsOnTheirWay > 0) --m_stampsOnTheirWay;
    if (cast != m_cast) return;
    *slot = stamp.value_or(QString());
    // An answer quicker than its stamp's way back is read now.
    for (auto it = m_earlyAnswers.begin(); it != m_earlyAnswers.end(); ++it) {
        if (it->first != *slot) continue;
        // Copied out before the entry is erased, because erasing destroys the reply and ends the
        // use of the iterator. The return right after keeps the loop from going on with it.
        const std::optional<QByteArray> reply = it->second;
        m_earlyAnswers.erase(it);
        messageAnswered(reply, *slot);
        return;
    }
}

void PlayerCasting::pushFailed(quint64 cast, const QString& deviceName) {
    if (cast != m_cast) return;
    qCWarning(lcPlayer) << "the push to" << deviceName << "failed";
    // Retires this attempt: a second failure report with the same number finds it outdated, so the
    // user sees one message.
    ++m_cast;
    m_castUdn.clear();
    m_castUuid.clear();
    hideScreen();
    // Local playback goes on as it was before the cast.
    if (KrelGLView* movie = m_c.movieView()) movie->show();
    // A video the user had paused before the cast stays paused.
    if (m_wasPlaying) {
        if (PlayerEngine* engine = m_c.krelplayer()) engine->Resume();
    }
    const QString text = QStringLiteral("无法在%1上播放此视频，请确认设备已开启并在同一网络中").arg(deviceName);
    Q_EMIT castFailed(text);
    // Shown from the event loop: never inside the report that brought the failure.
    QTimer::singleShot(0, this, [text] { showCustomAlert(QStringLiteral("投屏失败"), text, QString(), QStringLiteral("确定"), 2); });
}

void PlayerCasting::stopDLNAToMac() {
    if (!isCasting()) return;
    if (isOnline()) {
        if (!m_castUdn.isEmpty()) {
            const quint64 cast = m_cast;
            QPointer<PlayerCasting> self(this);
            ++m_stampsOnTheirWay;
            // The position is asked for before the television is told to go back. Its stamp lands
            // in m_stopDLNAToMacCode, by which messageAnswered knows the answer and moves the
            // local video there.
            post([self, cast](CastStack& s) {
                const std::optional<QString> stamp = s.sendMessageAsync(CastMessages::getPosition(), CastMessages::kNoShortCode);
                dispatchMain([self, stamp, cast] {
                    if (self) self->keepStamp(&self->m_stopDLNAToMacCode, stamp, cast);
                });
            });
        }
        announce(int(PlaybackEventKind::CastStop), 0, QStringLiteral("1"));
        if (!m_castUdn.isEmpty()) post([](CastStack& s) { s.sendMessage(CastMessages::goBack(), CastMessages::kGoBackCode); });
    } else if (!m_castUuid.isEmpty()) {
        // A renderer is not stopped here. The go-back code waits for the position;
        // positionReported then seeks the local video, stops the renderer and announces the end of
        // the cast. The report is handled on the main thread after this method, so the code is set
        // in time.
        post([](CastStack& s) { s.getPosition(); });
        setControlCode(CastMessages::kGoBackCode);
    }
    // Ends the start hold, so a late position cannot make holdStart send the renderer another
    // seek.
    m_hold.end();
    // The device ids stay set: the position asked for above arrives after the screen is gone, and
    // positionReported still compares it with m_castUuid.
    hideScreen();
    if (KrelGLView* movie = m_c.movieView()) movie->show();
    // In full screen the top tool bar comes back over the movie.
    if (PlayerChrome* chrome = m_c.chrome(); chrome && chrome->fullScreen().isFullScreen()) chrome->fullScreen().showTopToolBar();
    // The video resumes at once from where it was paused and jumps when the device's position
    // arrives. It resumes even if it was paused before the cast.
    if (PlayerEngine* engine = m_c.krelplayer()) engine->Resume();
    if (OverlayFrame* overlays = m_c.overlays()) overlays->controlBar()->refreshPlayButton(true);
    if (m_deviceWindow) m_deviceWindow->resetDevice();
}

void PlayerCasting::applicationWillTerminate() {
    // The farewell message is merely posted by endCast; the wait below gives it up to kExitWaitMs
    // to leave.
    endCast(true);
    m_worker->waitForDone(kExitWaitMs);
    m_worker->setDestructionWait(0);
}

void PlayerCasting::endCast(bool exiting) {
    // Once the screen is hidden a second call returns here, so the stop is neither sent nor
    // announced twice.
    if (!isCasting()) return;
    hideScreen();
    if (isOnline()) {
        announce(int(PlaybackEventKind::CastStop), 0, QStringLiteral("2"));
        if (!m_castUdn.isEmpty()) {
            // At exit an unreachable television would hold the quit for its timeout.
            if (exiting)
                post([](CastStack& s) { s.sendMessageAsync(CastMessages::goBack(), CastMessages::kGoBackCode); });
            else
                post([](CastStack& s) { s.sendMessage(CastMessages::goBack(), CastMessages::kGoBackCode); });
        }
    } else {
        if (!m_castUuid.isEmpty()) post([](CastStack& s) { s.stopPush(); });
        announce(int(PlaybackEventKind::CastStop), 0, QStringLiteral("2"));
    }
    if (m_deviceWindow) m_deviceWindow->resetDevice();
}

// --- the controls while casting ----------------------------------------------------

void PlayerCasting::seek(qint64 ms) {
    if (isOnline()) {
        if (m_castUdn.isEmpty()) return;
        // A television takes milliseconds; a time below 0 becomes 0.
        const QByteArray message = CastMessages::seekTo(std::max<qint64>(0, ms));
        post([message](CastStack& s) { s.sendMessage(message, CastMessages::kNoShortCode); });
        return;
    }
    if (m_castUuid.isEmpty()) return;
    // The user's own seek replaces the start position.
    m_hold.end();
    // A renderer takes whole seconds, cut and not rounded: 95500 ms becomes 95.
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    post([seconds](CastStack& s) { s.seek(seconds); });
}

void PlayerCasting::step(bool forward) {
    const int code = forward ? CastMessages::kStepForwardCode : CastMessages::kStepBackCode;
    if (isOnline()) {
        // The message is the same in both directions; the short code tells forward from back.
        sendRavloMessage(CastMessages::stepSeek(), code, {});
        return;
    }
    if (m_castUuid.isEmpty()) return;
    // A renderer is sent an absolute time, so its position is asked for first. The code set next
    // makes positionReported add or take off 15 seconds.
    pushGetPosition();
    setControlCode(code);
}

void PlayerCasting::setVolume(int volume) {
    if (isOnline()) {
        sendRavloMessage(CastMessages::setVolume(volume), CastMessages::kNoShortCode, {});
        return;
    }
    if (m_castUuid.isEmpty()) return;
    // The volume is passed on as given, with no range check here.
    post([volume](CastStack& s) { s.setVolume(volume); });
}

void PlayerCasting::sendRavloMessage(const QByteArray& json, int shortCode, Reply reply) {
    if (m_castUdn.isEmpty()) {
        // Nobody to hear it: the answer is none, on the main thread all the same.
        if (reply) dispatchMain([reply] { reply({}); });
        return;
    }
    post([json, shortCode, reply](CastStack& s) {
        // A missing answer reaches the caller as an empty array, the same as when no television is
        // chosen.
        const QByteArray answer = s.sendMessage(json, shortCode).value_or(QByteArray());
        if (reply) dispatchMain([reply, answer] { reply(answer); });
    });
}

void PlayerCasting::pushPause() {
    if (!m_castUuid.isEmpty()) post([](CastStack& s) { s.pause(); });
}

void PlayerCasting::pushPlay() {
    if (!m_castUuid.isEmpty()) post([](CastStack& s) { s.play(); });
}

void PlayerCasting::pushGetPosition() {
    if (!m_castUuid.isEmpty()) post([](CastStack& s) { s.getPosition(); });
}

// --- what the stack reports --------------------------------------------------------

void PlayerCasting::considerBubble() {
    // The key's presence counts and not its value. Without it, each device that is added may bring
    // the bubble up again.
    if (UserDefaults::standard().objectForKey(QString::fromLatin1(kBubbleKey)).isValid()) return;
    OverlayFrame* overlays = m_c.overlays();
    if (!overlays) return;
    const ColorTextButton* button = overlays->controlBar()->expendScreenButton();
    // The bubble points at this button, so it is left out while the button cannot be seen or
    // clicked.
    if (!button || !button->isVisible() || !button->isEnabled()) return;
    m_bubbleShown = true;
    if (PlayerChrome* chrome = m_c.chrome()) chrome->showCastingBubble();
    Q_EMIT bubbleWanted(QStringLiteral("有可投屏的设备，试试看"));
}

void PlayerCasting::televisionAdded(const QString& udn, const QString& friendlyName, int version) {
    m_devices.addTelevision(udn, friendlyName, version);
    // The list is updated first; the tip changes after that, if this is the device of the current
    // cast.
    deviceBack(udn, true);
    considerBubble();
    qCInfo(lcPlayer, "DLNA:%s deviceAdded", qPrintable(udn));
}

void PlayerCasting::rendererAdded(const QString& uuid, const QString& friendlyName, int version) {
    m_devices.addRenderer(uuid, friendlyName, version);
    deviceBack(uuid, false);
    considerBubble();
}

void PlayerCasting::deviceBack(const QString& id, bool television) {
    // The device of the cast answers again: it can be controlled once more.
    const QString cast = television ? m_castUdn : m_castUuid;
    if (!m_screen || cast.isEmpty() || CastDeviceList::key(cast) != CastDeviceList::key(id)) return;
    // The lost tip is the one tip replaced here, so a device that is merely announced again
    // changes nothing.
    if (m_screen->tip() != QString::fromUtf8(DLNAScreenView::kLostTip)) return;
    m_screen->setTip(QString::fromUtf8(isOnline() ? DLNAScreenView::kOnlineTip : DLNAScreenView::kLocalTip));
    m_screen->update();
}

void PlayerCasting::lostDevice(const QString& id, bool television) {
    const QString cast = television ? m_castUdn : m_castUuid;
    // Losing the device does not end the cast: the tip changes and the id is kept, which lets
    // deviceBack restore control when the device returns.
    if (m_screen && !cast.isEmpty() && CastDeviceList::key(cast) == CastDeviceList::key(id)) {
        m_screen->setTip(QString::fromUtf8(DLNAScreenView::kLostTip));
        m_screen->update();
    }
    if (television) {
        m_devices.removeTelevision(id);
    } else {
        m_devices.removeRenderer(id);
    }
    qCInfo(lcPlayer, "DLNA:%s deviceRemoved", qPrintable(id));
}

void PlayerCasting::televisionRemoved(const QString& udn) { lostDevice(udn, true); }

void PlayerCasting::rendererRemoved(const QString& uuid) { lostDevice(uuid, false); }

void PlayerCasting::messageAnswered(const std::optional<QByteArray>& reply, const QString& stamp) {
    if (!reply) return;
    // The slots start out empty, so an empty stamp must not count as a match. The stop stamp is
    // tested before the start stamp, and whatever matches neither is read as a play state below.
    if (!stamp.isEmpty() && stamp == m_stopDLNAToMacCode) {
        const std::optional<QJsonObject> value = replyValue(*reply);
        const std::optional<qint64> at =
            value ? wholeNumber(value->value(QStringLiteral("time_stamp"))) : std::nullopt;
        // An answer that says nothing readable leaves the video where it resumed.
        if (!at) return;
        // Goes back 5 seconds to give some overlap: 65000 gives 60000, and 3000 gives -2000, which
        // becomes 0. A sum out of range counts as 0 too.
        if (PlayerEngine* engine = m_c.krelplayer()) engine->SeekTo(std::max<qint64>(0, Numbers::sum<qint64>(*at, -5000).value_or(0)));
        return;
    }
    if (!stamp.isEmpty() && stamp == m_startDLNACode) {
        // Any answer to the start message counts as success; its content is not read.
        announce(int(PlaybackEventKind::CastSuccess));
        return;
    }
    if (!stamp.isEmpty() && m_stampsOnTheirWay > 0) {
        // Its stamp may still be on its way back from the worker.
        m_earlyAnswers.emplace_back(stamp, reply);
        while (m_earlyAnswers.size() > kEarlyAnswers) m_earlyAnswers.pop_front();
    }
    // A late answer after the cast must not change the local play button.
    if (!isCasting()) return;
    const std::optional<QJsonObject> value = replyValue(*reply);
    const PlayInfoPtr info = m_c.playinfo();
    if (!value || !info) return;
    // The television may be playing something else by now, so its state counts when its video id
    // equals the current tvId. A tvId that is not a number matches nothing.
    const std::optional<qint64> video = wholeNumber(value->value(QStringLiteral("video_id")));
    bool ok = false;
    const qint64 current = info->tvId().toLongLong(&ok);
    if (!video || !ok || *video != current) return;
    const std::optional<qint64> state = wholeNumber(value->value(QStringLiteral("play_state")));
    // State 1 shows as playing; a missing or unreadable state shows as not playing.
    if (OverlayFrame* overlays = m_c.overlays()) overlays->controlBar()->refreshPlayButton(state && *state == 1);
}

void PlayerCasting::filePushed(int result, const QString& uuid, const QString& path) {
    // The report must be about the current file and the current renderer; one from a device or
    // file chosen earlier is ignored.
    if (path != m_c.localVideoPath() || m_castUuid.isEmpty() || CastDeviceList::key(uuid) != CastDeviceList::key(m_castUuid)) {
        return;
    }
    if (result != 0) {
        // The current number is passed because the test above has already tied the report to this
        // cast.
        pushFailed(m_cast, m_screen ? m_screen->deviceName() : QString());
        return;
    }
    PlayerEngine* engine = m_c.krelplayer();
    // The same order of choice as for a television. 90500 ms carried over becomes a start at
    // second 90.
    const qint64 startMs = m_carriedMs ? *m_carriedMs : engine ? engine->GetCurrentPlayerTime() : 0;
    const qint64 seconds = std::max<qint64>(0, startMs) / 1000;
    // The seek follows the play in the same piece of work, so no other call of this class comes
    // between them.
    post([seconds](CastStack& s) {
        s.play();
        s.seek(seconds);
    });
    // A start at second 0 needs no checking. Otherwise the hold watches the reported positions
    // until the renderer is where it was sent.
    if (seconds > 0) {
        m_hold.begin(seconds, m_requests->now());
        scheduleStartCheck();
    }
    setRendererPlaying(true);
    announce(int(PlaybackEventKind::CastSuccess));
}

void PlayerCasting::scheduleStartCheck() {
    QPointer<PlayerCasting> self(this);
    // One check per request: checkStart schedules the next one for as long as the hold goes on.
    m_requests->schedule(kOwner, QStringLiteral("confirmStart"), CastStartHold::kCheckMs, [self] {
        if (self) self->checkStart();
    });
}

void PlayerCasting::checkStart() {
    // A cast that has ended takes its hold along, which also stops the chain of checks.
    if (!castRuns()) m_hold.end();
    // Held, or given up: it plays where it is.
    if (!m_hold.goOn(m_requests->now())) return;
    // The answer comes back through positionReported to holdStart, which decides whether the start
    // has been reached.
    pushGetPosition();
    scheduleStartCheck();
}

void PlayerCasting::holdStart(qint64 atSeconds) {
    if (!m_hold.goOn(m_requests->now())) return;
    switch (m_hold.heard(atSeconds, m_requests->now())) {
    case CastStartHold::Step::Held:
        // The start is reached, so the waiting check is no longer needed.
        m_requests->cancel(kOwner, QStringLiteral("confirmStart"));
        break;
    case CastStartHold::Step::Wait:
        break;
    // The renderer is not where it was sent, so the same target goes out once more. The hold stays
    // on and the pending check will look again.
    case CastStartHold::Step::SeekAgain: {
        const qint64 target = m_hold.targetSeconds();
        post([target](CastStack& s) { s.seek(target); });
        break;
    }
    }
}

void PlayerCasting::positionReported(int result, const QString& uuid, qint64 absoluteSeconds, qint64) {
    // Returning this early leaves m_positionWanted set, so a step or return still waits for the
    // next good report.
    if (result != 0) return;
    // A renderer left behind by a change of device says nothing about this cast.
    if (!m_castUuid.isEmpty() && CastDeviceList::key(uuid) != CastDeviceList::key(m_castUuid)) return;
    // A time no clock holds (such as "2583333333333:0:0") is no position.
    const std::optional<qint64> ms =
        absoluteSeconds >= 0 ? Numbers::product<qint64>(absoluteSeconds, 1000) : std::nullopt;
    if (ms) {
        m_lastPositionMs = *ms;
        // Positions that come after the cast must not move the control bar's clock, which belongs
        // to the local video again.
        if (castRuns()) {
            m_heardMs = *ms;
            if (OverlayFrame* overlays = m_c.overlays()) overlays->showCastPosition(*ms);
            holdStart(absoluteSeconds);
        }
    }
    if (!m_positionWanted) return;
    // Cleared before acting, so one request moves the video once. The regular positions asked for
    // by followDevice end at the test above.
    m_positionWanted = false;
    switch (m_controlCode) {
    case CastMessages::kGoBackCode:
        // Stopped all the same; the video here stays where it resumed.
        if (PlayerEngine* engine = m_c.krelplayer(); engine && ms) {
            // 100 s gives 95000 ms and 3 s gives 0. The product fits because ms above already
            // holds the larger one.
            engine->SeekTo(std::max<qint64>(absoluteSeconds - 5, 0) * 1000);
        }
        // Posted even when the position was unusable: the renderer must not go on playing after
        // the return.
        post([](CastStack& s) { s.stopPush(); });
        announce(int(PlaybackEventKind::CastStop), 0, QStringLiteral("2"));
        break;
    case CastMessages::kStepBackCode: {
        if (!ms) break;
        // At 40 s this seeks to 25, at 10 s to 0.
        const qint64 to = std::max<qint64>(absoluteSeconds - 15, 0);
        post([to](CastStack& s) { s.seek(to); });
        break;
    }
    case CastMessages::kStepForwardCode: {
        if (!ms) break;
        // At 40 s this seeks to 55. No upper limit is applied, as the duration is not used here.
        const qint64 to = absoluteSeconds + 15;
        post([to](CastStack& s) { s.seek(to); });
        break;
    }
    default:
        break;
    }
}

void PlayerCasting::transportReported(int result, const QString&, const QString& state) {
    // A late answer after the cast ended leaves the local play button alone.
    if (result != 0 || !isCasting()) return;
    // Other transport states, such as PAUSED_PLAYBACK, STOPPED or TRANSITIONING, count as not
    // playing.
    const bool playing = state == QLatin1String("PLAYING");
    setRendererPlaying(playing);
    if (OverlayFrame* overlays = m_c.overlays()) overlays->controlBar()->refreshPlayButton(playing);
}
