#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtPlugin>

#include <memory>

// The interface of the television-device window plug-in, shared by the
// player and the plug-in; a header only. The plug-in is a Qt plug-in whose
// root object (`DLNADeviceWindowPlugin`) makes a new window object for each
// showing; the player hands each the host through which it answers (the
// plug-in has no notification center, defaults or theme of its own).

class DLNADeviceWindowHost {
public:
    virtual ~DLNADeviceWindowHost() = default;
    // "DLNA_TO_DEVICE" with "deviceName", "deviceUDN" and "deviceUUID" of the
    // chosen entry, "SEARCH_DLNA_DEVICE" when the user asks for a new search,
    // and "modalWindowClosed" when the window closes.
    virtual void postNotification(const QString& name, const QVariantMap& userInfo) = 0;
    // "SELECTDLNADEVICE": the chosen device.
    virtual void setUserDefault(const QString& key, const QVariant& value) = 0;
    // The current theme's colour for `key`; `fallback` where the theme has none.
    virtual QColor themeColor(const QString& key, const QColor& fallback) const = 0;
};

// The television-device window: it lists the devices it is given, lets the
// user choose one and answers through its host.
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

// The plug-in's root object.
class DLNADeviceWindowPlugin {
public:
    virtual ~DLNADeviceWindowPlugin() = default;
    // A new window object; `host` (not owned) outlives it.
    virtual std::unique_ptr<DLNADeviceWindowDelegate> makeDeviceWindow(DLNADeviceWindowHost* host) = 0;
};

#define DLNADeviceWindowPlugin_iid "com.ravlo.player.DLNADeviceWindowDelegate/1"
Q_DECLARE_INTERFACE(DLNADeviceWindowPlugin, DLNADeviceWindowPlugin_iid)

// The one device-window plug-in: its file name in the plug-ins folder and
// the "name" of its metadata.
inline constexpr const char* kDeviceWindowPluginFile = "libdevicewindow.so";
inline constexpr const char* kDeviceWindowPluginName = "DeviceWindow";
