/*
 * Carries the push controller's news to its user: renderers coming and going, and the outcome of
 * each action sent to one. Every callback names the renderer by its UUID, so one delegate can
 * follow several at once.
 */
#pragma once

#include <QString>
#include <QtGlobal>

// What the push controller reports, on the stack thread; results are the
// actions' result codes (0 success, negative failure).
class IPushControllerDelegate {
public:
    virtual void OnMRAdded(const QString& uuid, const QString& name, int deviceVersion) = 0;
    virtual void OnMRRemoved(const QString& uuid) = 0;
    virtual void OnPushFileResult(int result, const QString& uuid, const QString& filePath) = 0;
    virtual void OnPlayResult(int result, const QString& uuid) = 0;
    virtual void OnGetPositionInfoResult(int result, const QString& uuid, qint64 absoluteTime,
                                         qint64 trackDuration) = 0;
    virtual void OnSeekResult(int result, const QString& uuid, qint64 position) = 0;
    virtual void OnSetVolumeResult(int result, const QString& uuid) = 0;
    virtual void OnGetVolumeResult(int result, const QString& uuid, const QString& channel,
                                   quint32 volume) = 0;
    virtual void OnGetTransportInfoResult(int result, const QString& uuid, const QString& state,
                                          const QString& status, const QString& speed) = 0;

protected:
    // Protected and not virtual: a delegate cannot be deleted through this interface, so whoever
    // holds such a pointer never owns the object.
    ~IPushControllerDelegate() = default;
};
