/*
 * Keeps the accepted renderers and the chosen one as copies, fed by the control point's callbacks,
 * and turns each change into a queued call on the owner's delegate. A callback first changes the
 * stored state under a lock and reports only after letting go of it, so no lock is held while a
 * report is queued. Where both locks are needed, the list lock is released before the
 * current-renderer lock is taken; keep them unnested, so that no lock order has to be respected.
 * UUIDs coming from outside are matched without regard to case.
 */
#include "casting/CMediaControllerWrapper.h"

#include <QMetaObject>
#include <QPointer>

#include "casting/CGUpnpMediaController.h"
#include "casting/CastingLog.h"

namespace {
const char* kLogger = "ravlo.mediacontroller";

// The prefix ends in a colon and leaves the version open: for "...:AVTransport:" both
// "...:AVTransport:1" and "...:AVTransport:2" match.
bool offers(const KW_DeviceData& device, const QString& prefix) {
    for (const QString& type : device.serviceTypes)
        if (type.startsWith(prefix))
            return true;
    return false;
}
}  // namespace

CMediaControllerWrapper::CMediaControllerWrapper(CGUpnpMediaController* owner, KW_ControlPoint* controlPoint)
    : m_owner(owner), m_controlPoint(controlPoint) {
    // Registration waits for the constructor's body, when the list and the locks already exist,
    // because callbacks arrive on another thread. A null control point just leaves the list empty.
    if (m_controlPoint)
        m_controlPoint->addListener(this);
}

CMediaControllerWrapper::~CMediaControllerWrapper() {
    // The control point is held by a plain pointer and must still exist here. The owner ensures
    // that by declaring its shared pointer to it before this wrapper, so the wrapper is destroyed
    // first.
    if (m_controlPoint)
        m_controlPoint->removeListener(this);
}

// `call` runs later on the owner's thread, so it must carry its data by value and not refer to the
// callback's arguments. The delegate is looked up when the call runs, not when it is queued: one
// cleared in between gets nothing.
template <typename F> void CMediaControllerWrapper::deliver(F call) {
    QPointer<CGUpnpMediaController> owner(m_owner);
    QMetaObject::invokeMethod(
        m_owner,
        [owner, call] {
            if (owner && owner->delegate())
                call(owner->delegate());
        },
        Qt::QueuedConnection);
}

bool CMediaControllerWrapper::IsDmrDevice(const KW_DeviceData& device) {
    if (device.deviceType.contains(QLatin1String("RAVLO")))
        return true;
    if (!device.deviceType.contains(QLatin1String("MediaRenderer")))
        return true;
    // A plain renderer needs all three services; the first one missing is logged and refuses the
    // device. One with AVTransport and RenderingControl but no ConnectionManager is turned down.
    for (const char* type : {"urn:schemas-upnp-org:service:AVTransport:",
                             "urn:schemas-upnp-org:service:ConnectionManager:",
                             "urn:schemas-upnp-org:service:RenderingControl:"})
        if (!offers(device, QString::fromLatin1(type))) {
            CastingLog::fine(kLogger, QStringLiteral("Service %1* not found").arg(QString::fromLatin1(type)));
            return false;
        }
    return true;
}

CGUpnpDevice CMediaControllerWrapper::InitDevice(const KW_DeviceData& device) {
    CGUpnpDevice out(device.udn, device.friendlyName, device.deviceType, device.manufacturer);
    out.iconUrl = device.iconUrl;
    out.deviceName = device.m_DeviceKind;
    out.deviceVersion = device.m_DeviceVersion;
    out.isRavlo = device.isRavlo();
    return out;
}

QList<CGUpnpDevice> CMediaControllerWrapper::renderers() const {
    std::lock_guard<std::mutex> lock(m_listLock);
    QList<CGUpnpDevice> out;
    for (const KW_DeviceData& device : m_renderers)
        out << InitDevice(device);
    return out;
}

// `out` is written only when there is a current renderer, and may be null when the caller just
// wants to know whether there is one.
bool CMediaControllerWrapper::GetCurrentDMR(KW_DeviceData* out) const {
    std::lock_guard<std::mutex> lock(m_currentLock);
    if (m_hasCurrent && out)
        *out = m_current;
    return m_hasCurrent;
}

void CMediaControllerWrapper::SetCurrentDmr(const QString& uuid) {
    KW_DeviceData found;
    bool known = false;
    if (!uuid.isEmpty()) {
        std::lock_guard<std::mutex> lock(m_listLock);
        for (const KW_DeviceData& device : m_renderers)
            if (device.udn.compare(uuid, Qt::CaseInsensitive) == 0) {
                found = device;
                known = true;
                break;
            }
    }
    // An unknown UUID clears the choice: messages must never go on to the
    // television chosen before.
    std::lock_guard<std::mutex> lock(m_currentLock);
    // The device and its flag change under one lock, so GetCurrentDMR never pairs a set flag with
    // an old device.
    m_current = found;
    m_hasCurrent = known;
}

void CMediaControllerWrapper::OnDeviceAdded(const KW_DeviceData& device) {
    if (!IsDmrDevice(device))
        return;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        for (const KW_DeviceData& listed : m_renderers)
            if (listed.udn.compare(device.udn, Qt::CaseInsensitive) == 0) {
                CastingLog::warning(kLogger, QStringLiteral("Device (%1) is already in our list!").arg(device.udn));
                return;
            }
        CastingLog::fine(kLogger, QStringLiteral("Device Found: %1 %2").arg(device.udn, device.friendlyName));
        m_renderers.append(device);
    }
    // The device stays in the list even without a delegate, so renderers() still shows it when
    // nobody was told of it.
    if (!m_owner->delegate())
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] The delegate of CGUpnpMediaController has not been set!"));
    const CGUpnpDevice value = InitDevice(device);
    deliver([value](CGUpnpMediaControllerDelegate* d) { d->deviceAdded(value); });
}

void CMediaControllerWrapper::OnDeviceRemoved(const KW_DeviceData& device) {
    KW_DeviceData removed;
    bool listed = false;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        for (int i = 0; i < m_renderers.size(); ++i)
            if (m_renderers[i].udn.compare(device.udn, Qt::CaseInsensitive) == 0) {
                // The stored copy is taken out and reported; the argument serves only to find it
                // by UUID. A device that was never accepted therefore causes no removal report.
                removed = m_renderers.takeAt(i);
                listed = true;
                break;
            }
    }
    if (!listed)
        return;
    {
        std::lock_guard<std::mutex> lock(m_currentLock);
        // An exact comparison is enough here, since the current renderer was itself copied from
        // the list.
        if (m_hasCurrent && m_current.udn == removed.udn) {
            m_current = KW_DeviceData();
            m_hasCurrent = false;
        }
    }
    const CGUpnpDevice value = InitDevice(removed);
    deliver([value](CGUpnpMediaControllerDelegate* d) { d->deviceRemoved(value); });
}

void CMediaControllerWrapper::OnDeviceInfoUpdated(const KW_DeviceData& device) {
    if (!IsDmrDevice(device))
        return;
    KW_DeviceData updated;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        auto it = std::find_if(m_renderers.begin(), m_renderers.end(), [&](const KW_DeviceData& d) {
            return d.udn.compare(device.udn, Qt::CaseInsensitive) == 0;
        });
        if (it == m_renderers.end()) {
            CastingLog::warning(kLogger, QStringLiteral("[KW ERR] Device (%1) is not in the device list!").arg(device.udn));
            return;
        }
        // Only the name is taken over; the other fields stay as they were when the device was
        // accepted.
        it->friendlyName = device.friendlyName;
        updated = *it;
    }
    {
        // The current renderer is a separate copy, so a new name has to be written there as well.
        std::lock_guard<std::mutex> lock(m_currentLock);
        if (m_hasCurrent && m_current.udn == updated.udn)
            m_current.friendlyName = updated.friendlyName;
    }
    const CGUpnpDevice value = InitDevice(updated);
    deliver([value](CGUpnpMediaControllerDelegate* d) { d->deviceInfoUpdated(value); });
}

void CMediaControllerWrapper::OnActionResponse(int result, const KW_Action& action, const QString& stamp) {
    // Without a stamp the delegate could not match the answer to a message, so it is dropped.
    if (stamp.isEmpty())
        return;
    const QString answer = action.hasOutput(QStringLiteral("Result")) ? action.outputs.value(QStringLiteral("Result"))
                                                                      : QString();
    deliver([answer, stamp](CGUpnpMediaControllerDelegate* d) { d->actionResponsed(answer, stamp); });
}

void CMediaControllerWrapper::OnEventNotify(const QString& udn, const QString& serviceId,
                                            const QMap<QString, QString>& vars) {
    deliver([udn, serviceId, vars](CGUpnpMediaControllerDelegate* d) { d->deviceEvent(udn, serviceId, vars); });
}
