#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// How casting devices are told apart and named, for the player's device list
// and the device window alike.
namespace CastDeviceNames {

// One id however the device spelled it ("uuid:" and case dropped).
QString key(const QString& id);
// The names to show for device-list entries, in their order: a name that
// several entries share gets the end of its device's id after it.
QStringList labels(const QVariantList& entries);

}  // namespace CastDeviceNames
