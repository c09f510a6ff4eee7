#pragma once

#include "foundation/DLNADeviceWindowDelegate.h"

#include <QString>

#include <memory>

class ThemeManager;

// The television-device window from its plug-in in the plug-ins folder,
// loaded again for each showing (PluginLoader's checks), and the host it
// answers through: the default notification center, the user defaults and
// the current theme. Without the plug-in casting is unavailable: no window
// shows, and the log says so. Main thread.
class DeviceWindowLoader : public DLNADeviceWindowHost {
public:
    DeviceWindowLoader(const ThemeManager& theme, QString pluginFolder);

    // A new window; null without the plug-in.
    std::unique_ptr<DLNADeviceWindowDelegate> make();

    void postNotification(const QString& name, const QVariantMap& userInfo) override;
    void setUserDefault(const QString& key, const QVariant& value) override;
    QColor themeColor(const QString& key, const QColor& fallback) const override;

private:
    const ThemeManager& m_theme;
    QString m_folder;
};
