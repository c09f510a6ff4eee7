/*
 * Gives the caller a new, owned window controller per call, or null without a host.
 */
#include "plugins/devicewindow/DeviceWindowPlugin.h"

#include "plugins/devicewindow/DLNADeviceWindow.h"

std::unique_ptr<DLNADeviceWindowDelegate> DeviceWindowPlugin::makeDeviceWindow(DLNADeviceWindowHost* host) {
    if (!host) return nullptr;
    return std::make_unique<DLNADeviceWindowController>(*host);
}
