#pragma once

#include <QMetaType>
#include <QString>

// One renderer as the list hands it out: a plain value, copied freely between
// threads.
struct CGUpnpDevice {
    QString udn;
    QString friendlyName;
    QString deviceType;
    QString manufacturer;
    QString iconUrl;     // empty when the device has no icon
    int deviceName = -1;     // the device kind the control point recorded
    int deviceVersion = -1;  // the television client's version, -1 when none
    QString uuid;            // not filled by the list

    CGUpnpDevice() = default;
    CGUpnpDevice(const QString& udn, const QString& friendlyName, const QString& deviceType,
                 const QString& manufacturer)
        : udn(udn), friendlyName(friendlyName), deviceType(deviceType), manufacturer(manufacturer) {}

    // One of the service's own television clients (kind 0 or an announced
    // kind other than a plain renderer's).
    bool IsRAVLODevice() const { return isRavlo; }
    bool isRavlo = false;
};

Q_DECLARE_METATYPE(CGUpnpDevice)
