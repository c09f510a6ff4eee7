#pragma once

#include <QList>
#include <QString>

#include <mutex>

#include "casting/CGUpnpDevice.h"
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"

class CGUpnpMediaController;

// The renderer list proper: listens to the casting control point on the
// stack thread, keeps the accepted renderers and the current one, and hands
// its reports to the owner's delegate on the owner's thread.
class CMediaControllerWrapper : public KW_ControlPointListener {
public:
    CMediaControllerWrapper(CGUpnpMediaController* owner, KW_ControlPoint* controlPoint);
    ~CMediaControllerWrapper() override;

    static bool IsDmrDevice(const KW_DeviceData& device);
    static CGUpnpDevice InitDevice(const KW_DeviceData& device);

    QList<CGUpnpDevice> renderers() const;
    bool GetCurrentDMR(KW_DeviceData* out) const;
    void SetCurrentDmr(const QString& uuid);

    void OnDeviceAdded(const KW_DeviceData& device) override;
    void OnDeviceRemoved(const KW_DeviceData& device) override;
    void OnDeviceInfoUpdated(const KW_DeviceData& device) override;
    void OnActionResponse(int result, const KW_Action& action, const QString& stamp) override;
    void OnEventNotify(const QString& udn, const QString& serviceId, const QMap<QString, QString>& vars) override;

private:
    template <typename F> void deliver(F call);

    CGUpnpMediaController* m_owner;
    KW_ControlPoint* m_controlPoint;
    mutable std::mutex m_listLock;
    QList<KW_DeviceData> m_renderers;
    mutable std::mutex m_currentLock;
    KW_DeviceData m_current;
    bool m_hasCurrent = false;
};
