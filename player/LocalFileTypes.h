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

// Where the open panels start: the folder last chosen, else ~/Downloads/.
QString openPanelStartFolder(const QString& lastChosen);

bool isVideoFile(const QString& path);
// An external subtitle file (".srt", any letter case).
bool isSubtitleFile(const QString& path);

}  // namespace LocalFileTypes
