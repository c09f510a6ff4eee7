#pragma once

#include "foundation/DLNADeviceWindowDelegate.h"

#include <QObject>

// The device-window plug-in's root object: a new window for each showing.
class DeviceWindowPlugin : public QObject, public DLNADeviceWindowPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID DLNADeviceWindowPlugin_iid FILE "devicewindow.json")
    Q_INTERFACES(DLNADeviceWindowPlugin)
public:
    std::unique_ptr<DLNADeviceWindowDelegate> makeDeviceWindow(DLNADeviceWindowHost* host) override;
};
