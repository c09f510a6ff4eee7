#pragma once

// What the files of PlayerWindowController share; inside player/ only.

#include <QString>
#include <QVariantMap>

#include <memory>

namespace player_window {

// The liveness token of the open engine instance: replaced when an instance
// starts, emptied when it ends. A state report is handled only when a token
// existed at the moment the engine made it.
struct PlayerFlag {};
std::shared_ptr<PlayerFlag> currentPlayerFlag();
void setPlayerFlag(std::shared_ptr<PlayerFlag> flag);

QString currentDeviceId();
// A downloaded file's name as given by a page or a record; only the name
// itself, so it cannot point outside the download folder.
QString safeDownloadedFileName(const QString& filename);
// The cloud configuration, empty while none came.
QVariantMap configuration();

} // namespace player_window
