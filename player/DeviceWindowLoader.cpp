/*
 * Makes the device window from its plug-in and serves as the host that window calls back. make()
 * loads the plug-in, asks it for a window and hands it this object; the other methods pass the
 * window's requests on to the application's services. The theme is held by reference, so it must
 * outlive the loader.
 */
#include "player/DeviceWindowLoader.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "player/PlayerLog.h"
#include "player/PluginLoader.h"
#include "ui/DialogTheme.h"

namespace {

const PluginLoader::Expected kDeviceWindow{kDeviceWindowPluginFile, DLNADeviceWindowPlugin_iid,
                                           kDeviceWindowPluginName, "television-device window"};

}  // namespace

DeviceWindowLoader::DeviceWindowLoader(const ThemeManager& theme, QString pluginFolder)
    : m_theme(theme), m_folder(std::move(pluginFolder)) {}

std::unique_ptr<DLNADeviceWindowDelegate> DeviceWindowLoader::make() {
    const PluginLoader::Result found = PluginLoader::load(m_folder, kDeviceWindow);
    // The cast gives null both for a missing root object and for one of another type, so the check
    // on the window below covers every failure.
    auto* plugin = qobject_cast<DLNADeviceWindowPlugin*>(found.root);
    std::unique_ptr<DLNADeviceWindowDelegate> window = plugin ? plugin->makeDeviceWindow(this) : nullptr;
    if (!window) {
        // An empty error means that loading itself succeeded.
        qCWarning(lcPlayer).noquote() << "casting unavailable:"
                                      << (found.error.isEmpty() ? QStringLiteral("the plug-in made no window") : found.error)
                                      << "in" << m_folder;
    }
    return window;
}

void DeviceWindowLoader::postNotification(const QString& name, const QVariantMap& userInfo) {
    NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
}

void DeviceWindowLoader::setUserDefault(const QString& key, const QVariant& value) {
    UserDefaults::standard().setObject(value, key);
}

QColor DeviceWindowLoader::themeColor(const QString& key, const QColor& fallback) const {
    return DialogTheme::color(m_theme, key, fallback);
}
