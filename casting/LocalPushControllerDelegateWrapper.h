/*
 * Declares the bridge between the int-coded reports of IPushControllerDelegate and a
 * PLocalPushControllerDelegate. The overrides share one private helper, deliver(), which does the
 * queuing.
 */
#pragma once

#include <QObject>

#include "casting/KWDmsCore/IPushControllerDelegate.h"

class PLocalPushControllerDelegate;

// Carries the push controller's reports from the stack thread to the facade's
// delegate, queued on the thread this object lives on (the GUI thread).
class LocalPushControllerDelegateWrapper : public QObject, public IPushControllerDelegate {
    Q_OBJECT
public:
    explicit LocalPushControllerDelegateWrapper(QObject* parent = nullptr) : QObject(parent) {}
    // Not owned. Null drops the reports. It is read without a lock on this object's thread, so it
    // has to be changed on that thread, and cleared before the delegate dies.
    PLocalPushControllerDelegate* m_Delegate = nullptr;

    void OnMRAdded(const QString& uuid, const QString& name, int deviceVersion) override;
    void OnMRRemoved(const QString& uuid) override;
    void OnPushFileResult(int result, const QString& uuid, const QString& filePath) override;
    void OnPlayResult(int result, const QString& uuid) override;
    void OnGetPositionInfoResult(int result, const QString& uuid, qint64 absoluteTime,
                                 qint64 trackDuration) override;
    void OnSeekResult(int result, const QString& uuid, qint64 position) override;
    void OnSetVolumeResult(int result, const QString& uuid) override;
    void OnGetVolumeResult(int result, const QString& uuid, const QString& channel,
                           quint32 volume) override;
    void OnGetTransportInfoResult(int result, const QString& uuid, const QString& state,
                                  const QString& status, const QString& speed) override;

private:
    // Defined in the .cpp, so it can be instantiated only there; `call` takes the delegate pointer
    // as its one argument.
    template <typename F> void deliver(F call);
};
