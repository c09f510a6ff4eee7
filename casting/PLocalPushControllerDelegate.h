#pragma once

#include <QString>
#include <QtGlobal>

// What the local-file push path reports. Results carry the action's result
// code as an unsigned 32-bit value (0 success, -1 arrives as 4294967295).
// Every call arrives queued on the thread the casting facade lives on.
class PLocalPushControllerDelegate {
public:
    virtual ~PLocalPushControllerDelegate() = default;
    virtual void OnMRAdded(const QString& uuid, const QString& name, int deviceVersion) = 0;
    virtual void OnMRRemoved(const QString& uuid) = 0;
    virtual void OnPushFileResult(quint32 result, const QString& uuid, const QString& filePath) = 0;
    virtual void OnPlayResult(quint32 result, const QString& uuid) = 0;
    virtual void OnGetPositionInfoResult(quint32 result, const QString& uuid, qint64 absoluteTime,
                                         qint64 trackDuration) = 0;
    virtual void OnSeekResult(quint32 result, const QString& uuid, qint64 position) = 0;
    virtual void OnSetVolumeResult(quint32 result, const QString& uuid) = 0;
    virtual void OnGetVolumeResult(quint32 result, const QString& uuid, const QString& channel,
                                   quint32 volume) = 0;
    virtual void OnGetTransportInfoResult(quint32 result, const QString& uuid, const QString& state,
                                          const QString& status, const QString& speed) = 0;
};
