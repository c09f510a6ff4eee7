/*
 * Forwards the push controller's reports to a delegate by posting each one to the event loop of
 * the thread this object lives on. Each override packs its arguments into a closure and hands it
 * to deliver(), which looks up the delegate only when the closure runs. Result codes change from
 * int to quint32 on the way, so -1 reaches the delegate as 4294967295.
 */
#include "casting/LocalPushControllerDelegateWrapper.h"

#include <QPointer>

#include "casting/PLocalPushControllerDelegate.h"

// Returns at once; `call` runs later, and reports posted from one thread keep their order. The
// closures capture by value because the caller's string references may be gone by then.
template <typename F> void LocalPushControllerDelegateWrapper::deliver(F call) {
    QPointer<LocalPushControllerDelegateWrapper> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, call] {
            // m_Delegate is read at delivery, not when the report was posted, so setting it to
            // null also drops reports still in the queue.
            if (self && self->m_Delegate)
                call(self->m_Delegate);
        },
        Qt::QueuedConnection);
}

void LocalPushControllerDelegateWrapper::OnMRAdded(const QString& uuid, const QString& name, int version) {
    deliver([=](PLocalPushControllerDelegate* d) { d->OnMRAdded(uuid, name, version); });
}

void LocalPushControllerDelegateWrapper::OnMRRemoved(const QString& uuid) {
    deliver([=](PLocalPushControllerDelegate* d) { d->OnMRRemoved(uuid); });
}

void LocalPushControllerDelegateWrapper::OnPushFileResult(int result, const QString& uuid, const QString& path) {
    deliver([=](PLocalPushControllerDelegate* d) { d->OnPushFileResult(quint32(result), uuid, path); });
}

void LocalPushControllerDelegateWrapper::OnPlayResult(int result, const QString& uuid) {
    deliver([=](PLocalPushControllerDelegate* d) { d->OnPlayResult(quint32(result), uuid); });
}

void LocalPushControllerDelegateWrapper::OnGetPositionInfoResult(int result, const QString& uuid, qint64 abs,
                                                                 qint64 duration) {
    deliver([=](PLocalPushControllerDelegate* d) { d->OnGetPositionInfoResult(quint32(result), uuid, abs, duration); });
}

void LocalPushControllerDelegateWrapper::OnSeekResult(int result, const QString& uuid, qint64 position) {
    deliver([=](PLocalPushControllerDelegate* d) { d->OnSeekResult(quint32(result), uuid, position); });
}

void LocalPushControllerDelegateWrapper::OnSetVolumeResult(int result, const QString& uuid) {
    deliver([=](PLocalPushControllerDelegate* d) { d->OnSetVolumeResult(quint32(result), uuid); });
}

void LocalPushControllerDelegateWrapper::OnGetVolumeResult(int result, const QString& uuid, const QString& channel,
                                                           quint32 volume) {
    deliver([=](PLocalPushControllerDelegate* d) { d->OnGetVolumeResult(quint32(result), uuid, channel, volume); });
}

void LocalPushControllerDelegateWrapper::OnGetTransportInfoResult(int result, const QString& uuid,
                                                                  const QString& state, const QString& status,
                                                                  const QString& speed) {
    deliver([=](PLocalPushControllerDelegate* d) {
        d->OnGetTransportInfoResult(quint32(result), uuid, state, status, speed);
    });
}
