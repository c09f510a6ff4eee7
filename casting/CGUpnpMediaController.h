#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "casting/CGUpnpDevice.h"
#include "casting/CGUpnpMediaControllerDelegate.h"

class KW_ControlPoint;
class CMediaControllerWrapper;

// The renderers the casting control point finds, the current one, and the
// private messages to it. Lives on the GUI thread; its reports reach the
// delegate queued there.
class CGUpnpMediaController : public QObject {
    Q_OBJECT
public:
    explicit CGUpnpMediaController(std::shared_ptr<KW_ControlPoint> controlPoint,
                                   QObject* parent = nullptr);
    ~CGUpnpMediaController() override;

    // The accepted renderers, in the order they were accepted.
    QList<CGUpnpDevice> getRenderDevices() const;
    // An empty UUID, or one no accepted renderer has, clears the current one.
    void setCurrentDmr(const QString& uuid);
    CGUpnpDevice currentDmr() const;

    // Waits for the television's answer (its "Result", "SUCCESS" when the
    // message went by the short-code line); a null string on failure. Never
    // call it on the casting thread; the GUI thread should not call it either.
    QString sendRAVLOMessage(const QString& message, qint64 shortCode);
    // Queues the message and returns its stamp at once (null when not queued);
    // the answer comes back through actionResponsed with that stamp.
    QString sendRAVLOMessageAsync(const QString& message, qint64 shortCode);

    bool subscribe(const QString& serviceType, qint64 timeout);
    bool unsubscribe(const QString& serviceType);
    void setIoTimeout(quint32 ms);

    CGUpnpMediaControllerDelegate* delegate() const { return m_delegate; }
    // Clear it before the delegate goes away.
    void setDelegate(CGUpnpMediaControllerDelegate* delegate) { m_delegate = delegate; }

private:
    friend class CMediaControllerWrapper;
    bool changeSubscription(const QString& serviceType, bool cancel);
    std::shared_ptr<KW_ControlPoint> _ctf;
    std::unique_ptr<CMediaControllerWrapper> pWrapper;
    CGUpnpMediaControllerDelegate* m_delegate = nullptr;
};
