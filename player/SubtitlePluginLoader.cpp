/*
 * Looks up the subtitle-window plug-in by giving PluginLoader one fixed description of it, for the
 * metadata check as well as the load, and casts the loaded root object to the interface the player
 * uses.
 */
#include "player/SubtitlePluginLoader.h"

#include "foundation/SubTitleWindowDelegate.h"
#include "player/PluginLoader.h"

namespace {

const PluginLoader::Expected kSubtitleWindow{kSubtitleWindowPluginFile, SubTitleWindowDelegate_iid,
                                             kSubtitleWindowPluginName, "subtitle-window"};

}  // namespace

bool SubtitlePluginLoader::isExpectedPlugin(const QString& filePath, QString* why) {
    return PluginLoader::isExpectedPlugin(filePath, kSubtitleWindow, why);
}

SubtitlePluginLoader::Result SubtitlePluginLoader::load(const QString& folder) {
    const PluginLoader::Result found = PluginLoader::load(folder, kSubtitleWindow);
    Result result;
    result.error = found.error;
    result.delegate = qobject_cast<SubTitleWindowDelegate*>(found.root);
    // root and delegate are set together or both stay null; a root that fails the cast is dropped
    // and reported through error.
    if (found.root && !result.delegate) result.error = QStringLiteral("the subtitle-window plug-in has another interface");
    if (result.delegate) result.root = found.root;
    return result;
}
