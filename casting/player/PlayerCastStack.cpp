/*
 * Connects the player's CastStack interface to a CGUpnp facade in both directions. Calls from the
 * player go to the facade's media controller for televisions or to its push controller for
 * renderers; with the facade gone they do nothing or return -1 or nullopt. Reports come back
 * through the two delegate interfaces and are passed to the CastStackEvents receiver set by
 * start(). That receiver is shared between threads and so is reached only under m_eventsLock.
 */
#include "casting/player/PlayerCastStack.h"

#include "casting/CGLocalPushController.h"
#include "casting/CGUpnp.h"
#include "casting/CGUpnpMediaController.h"

#include <algorithm>
#include <limits>

PlayerCastStack::PlayerCastStack(std::unique_ptr<CGUpnp> upnp) : m_own(std::move(upnp)) {
    // The rest of the class uses m_upnp alone, whichever constructor ran; m_own only decides
    // ownership.
    m_upnp = m_own.get();
    if (m_upnp) m_upnp->setFindDeviceType(0);
}

PlayerCastStack::PlayerCastStack(CGUpnp* upnp) : m_upnp(upnp) {
    // This changes the shared facade itself, so making another stack puts its search mode back to
    // 0.
    if (m_upnp) m_upnp->setFindDeviceType(0);
}

// Returns a copy, so the lock is not held while the receiver runs and the receiver stays alive for
// the call even if stop() clears it meanwhile.
std::shared_ptr<CastStackEvents> PlayerCastStack::events() const {
    std::lock_guard lock(m_eventsLock);
    return m_events;
}

void PlayerCastStack::setEvents(std::shared_ptr<CastStackEvents> events) {
    std::lock_guard lock(m_eventsLock);
    m_events = std::move(events);
}

PlayerCastStack::~PlayerCastStack() {
    // From here on a report finds no receiver.
    setEvents(nullptr);
    // A borrowed stack may be gone already; its owner clears its delegates.
    if (m_own) m_own->clearDelegates();
}

void PlayerCastStack::start(std::shared_ptr<CastStackEvents> events) {
    // Set before the facade starts, so the first device found already has a receiver.
    setEvents(std::move(events));
    if (m_upnp) m_upnp->start(this, this);
}

void PlayerCastStack::stop() {
    if (m_upnp) m_upnp->stop();
    // Reports that still arrive after this are dropped by the null check in each handler.
    setEvents(nullptr);
}

void PlayerCastStack::search() {
    if (m_upnp) m_upnp->search();
}

void PlayerCastStack::openLog() {
    if (m_upnp) m_upnp->openLog();
}

void PlayerCastStack::setCurrentTelevision(const QString& udn) {
    if (m_upnp) m_upnp->mediaController()->setCurrentDmr(udn);
}

std::optional<QByteArray> PlayerCastStack::sendMessage(const QByteArray& json, int shortCode) {
    if (!m_upnp) return std::nullopt;
    const QString answer = m_upnp->mediaController()->sendRAVLOMessage(QString::fromUtf8(json), shortCode);
    // Only a null string means no answer; an empty but non-null one is passed on as an empty byte
    // array.
    if (answer.isNull()) return std::nullopt;
    return answer.toUtf8();
}

std::optional<QString> PlayerCastStack::sendMessageAsync(const QByteArray& json, int shortCode) {
    if (!m_upnp) return std::nullopt;
    const QString stamp = m_upnp->mediaController()->sendRAVLOMessageAsync(QString::fromUtf8(json), shortCode);
    // Here an empty string counts as failure too, because the caller needs the stamp to match the
    // later answer in actionResponsed().
    if (stamp.isEmpty()) return std::nullopt;
    return stamp;
}

// These calls report only whether the request went out, with -1 when the facade is gone; the
// outcome arrives later through the On...Result handlers.
int PlayerCastStack::selectRenderer(const QString& uuid) { return m_upnp ? m_upnp->pushController()->SelectDMR(uuid) : -1; }
int PlayerCastStack::pushFile(const QString& path) { return m_upnp ? m_upnp->pushController()->PushFile(path) : -1; }
int PlayerCastStack::play() { return m_upnp ? m_upnp->pushController()->Play() : -1; }
int PlayerCastStack::pause() { return m_upnp ? m_upnp->pushController()->Pause() : -1; }
int PlayerCastStack::stopPush() { return m_upnp ? m_upnp->pushController()->Stop() : -1; }
// Clamped before narrowing to int, which could otherwise change the value: -5 becomes 0 and
// 3000000000 becomes 2147483647.
int PlayerCastStack::seek(qint64 seconds) { return m_upnp ? m_upnp->pushController()->Seek(int(std::clamp<qint64>(seconds, 0, std::numeric_limits<int>::max()))) : -1; }
int PlayerCastStack::getPosition() { return m_upnp ? m_upnp->pushController()->GetPosition() : -1; }
int PlayerCastStack::setVolume(int volume) { return m_upnp ? m_upnp->pushController()->SetVolume(volume) : -1; }
int PlayerCastStack::getTransportInfo() { return m_upnp ? m_upnp->pushController()->GetTransportInfo() : -1; }

void PlayerCastStack::deviceAdded(const CGUpnpDevice& device) {
    if (const std::shared_ptr<CastStackEvents> e = events()) e->televisionAdded(device.udn, device.friendlyName, device.deviceVersion);
}

void PlayerCastStack::deviceRemoved(const CGUpnpDevice& device) {
    if (const std::shared_ptr<CastStackEvents> e = events()) e->televisionRemoved(device.udn);
}

// A null result becomes nullopt, so the receiver can tell a missing answer from an empty one.
void PlayerCastStack::actionResponsed(const QString& result, const QString& matchingCode) {
    const std::shared_ptr<CastStackEvents> e = events();
    if (!e) return;
    e->messageAnswered(result.isNull() ? std::nullopt : std::optional<QByteArray>(result.toUtf8()), matchingCode);
}

void PlayerCastStack::OnMRAdded(const QString& uuid, const QString& name, int deviceVersion) {
    if (const std::shared_ptr<CastStackEvents> e = events()) e->rendererAdded(uuid, name, deviceVersion);
}

void PlayerCastStack::OnMRRemoved(const QString& uuid) {
    if (const std::shared_ptr<CastStackEvents> e = events()) e->rendererRemoved(uuid);
}

void PlayerCastStack::OnPushFileResult(quint32 result, const QString& uuid, const QString& filePath) {
    // The cast back to int restores the sign: 4294967295 becomes -1 again.
    if (const std::shared_ptr<CastStackEvents> e = events()) e->filePushed(int(result), uuid, filePath);
}

void PlayerCastStack::OnGetPositionInfoResult(quint32 result, const QString& uuid, qint64 absoluteTime,
                                              qint64 trackDuration) {
    if (const std::shared_ptr<CastStackEvents> e = events()) e->positionReported(int(result), uuid, absoluteTime, trackDuration);
}

// Only the state is passed on; the status and speed have no place in the receiver's call.
void PlayerCastStack::OnGetTransportInfoResult(quint32 result, const QString& uuid, const QString& state,
                                               const QString&, const QString&) {
    if (const std::shared_ptr<CastStackEvents> e = events()) e->transportReported(int(result), uuid, state);
}
