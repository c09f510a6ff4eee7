#pragma once

#include <QVariantList>
#include <QVariantMap>

// The television-device window: it lists the devices it is given, lets the
// user choose one and answers through the default notification center:
// "DLNA_TO_DEVICE" with "deviceName", "deviceUDN" and "deviceUUID" of the
// chosen entry, "SEARCH_DLNA_DEVICE" when the user asks for a new search,
// and "modalWindowClosed" when it closes.
class DLNADeviceWindowDelegate {
public:
    virtual ~DLNADeviceWindowDelegate() = default;
    // Entries with "deviceName", "deviceUDN", "deviceUUID", "deviceVersion".
    virtual void setDeviceList(const QVariantList& devices) = 0;
    // Shows the window modally; returns when it closes.
    virtual int showModalWindow() = 0;
    // The entry the user chose; empty when none.
    virtual QVariantMap selectDevice() const = 0;
    virtual void showLostConnectView() = 0;
    // The cast has ended.
    virtual void resetDevice() = 0;
};
