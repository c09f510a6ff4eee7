#pragma once

#include <QMap>
#include <QString>

#include "casting/CGUpnpDevice.h"

// What the renderer list reports. Every call arrives queued on the thread the
// casting facade lives on (the GUI thread), never on the casting thread.
class CGUpnpMediaControllerDelegate {
public:
    virtual ~CGUpnpMediaControllerDelegate() = default;
    virtual void deviceAdded(const CGUpnpDevice& device) = 0;
    virtual void deviceRemoved(const CGUpnpDevice& device) = 0;
    // An asynchronous private message was answered: `result` is the
    // television's "Result", a null string when the message failed.
    virtual void actionResponsed(const QString& result, const QString& matchingCode) = 0;
    virtual void deviceEvent(const QString& udn, const QString& serviceId,
                             const QMap<QString, QString>& vars) = 0;
    virtual void deviceInfoUpdated(const CGUpnpDevice& device) = 0;
};
