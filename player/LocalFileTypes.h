#pragma once

#include <QString>
#include <QStringList>

// The kinds of local files the player accepts, by file-name extension
// compared without regard to letter case.
namespace LocalFileTypes {

// "mp4", "3gp", ... in the order the open panel offers them.
const QStringList& videoExtensions();
// "*.mp4 *.3gp ..." for a file dialog's name filter.
QString videoNameFilter();

bool isVideoFile(const QString& path);
// An external subtitle file (".srt", any letter case).
bool isSubtitleFile(const QString& path);

}  // namespace LocalFileTypes
