/*
 * Takes a plug-in in two stages: isExpectedPlugin inspects the file and its metadata, and only
 * then does load let Qt open the library and create its root object. The first check that fails
 * ends the inspection, and its reason travels through why into the result's error. A caller gets
 * either a root or an error, not both.
 */
#include "player/PluginLoader.h"

#include "player/PlayerLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

bool PluginLoader::isExpectedPlugin(const QString& filePath, const Expected& expected, QString* why) {
    const auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    const QFileInfo file(filePath);
    // isFile follows links, so a link to a regular file passes here and is caught by the isSymLink
    // check below.
    if (file.fileName() != QLatin1String(expected.file) || !file.isFile()) {
        return refuse(QStringLiteral("not the %1 plug-in file").arg(QLatin1String(expected.what)));
    }
    // A link could be swapped for other code; a file or folder others may
    // write could be replaced under the same name.
    if (file.isSymLink()) return refuse(QStringLiteral("a symbolic link"));
    // The group counts as others: mode 664 is refused, 644 passes.
    constexpr QFile::Permissions othersWrite = QFile::WriteGroup | QFile::WriteOther;
    if (file.permissions() & othersWrite) return refuse(QStringLiteral("writable by others"));
    if (QFileInfo(file.absolutePath()).permissions() & othersWrite) {
        return refuse(QStringLiteral("its folder is writable by others"));
    }
    // Reading the metadata does not run the plug-in's code.
    QPluginLoader loader(file.absoluteFilePath());
    const QJsonObject meta = loader.metaData();
    if (meta.value(QStringLiteral("IID")).toString() != QLatin1String(expected.iid)) {
        return refuse(QStringLiteral("another interface"));
    }
    // Qt keeps the IID at the top level and puts the plug-in's own JSON under "MetaData", hence
    // the nested look-up.
    if (meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("name")).toString() !=
        QLatin1String(expected.name)) {
        return refuse(QStringLiteral("another plug-in"));
    }
    return true;
}

PluginLoader::Result PluginLoader::load(const QString& folder, const Expected& expected) {
    Result result;
    const QString what = QLatin1String(expected.what);
    const QString path = QDir(folder).filePath(QLatin1String(expected.file));
    QString why;
    // A missing file is reported in the result but not logged; one that is present and refused is
    // logged.
    if (!QFileInfo::exists(path)) {
        result.error = QStringLiteral("no %1 plug-in").arg(what);
        return result;
    }
    if (!isExpectedPlugin(path, expected, &why)) {
        result.error = QStringLiteral("%1 plug-in refused: %2").arg(what, why);
        qCWarning(lcPlayer).noquote() << result.error;
        return result;
    }
    QPluginLoader loader(path);
    // This call runs the plug-in's code. The local loader's destructor does not unload the
    // library, so root stays valid after the return.
    QObject* root = loader.instance();
    if (!root) {
        result.error = QStringLiteral("%1 plug-in not loaded: %2").arg(what, loader.errorString());
        qCWarning(lcPlayer).noquote() << result.error;
        return result;
    }
    result.root = root;
    return result;
}
