#include "player/SubtitlePluginLoader.h"

#include "foundation/SubTitleWindowDelegate.h"
#include "player/PlayerLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

bool SubtitlePluginLoader::isExpectedPlugin(const QString& filePath, QString* why) {
    const auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    const QFileInfo file(filePath);
    if (file.fileName() != QLatin1String(kSubtitleWindowPluginFile) || !file.isFile()) {
        return refuse(QStringLiteral("not the subtitle-window plug-in file"));
    }
    // A link could be swapped for other code; a file or folder others may
    // write could be replaced under the same name.
    if (file.isSymLink()) return refuse(QStringLiteral("a symbolic link"));
    constexpr QFile::Permissions othersWrite = QFile::WriteGroup | QFile::WriteOther;
    if (file.permissions() & othersWrite) return refuse(QStringLiteral("writable by others"));
    if (QFileInfo(file.absolutePath()).permissions() & othersWrite) {
        return refuse(QStringLiteral("its folder is writable by others"));
    }
    // Reading the metadata does not run the plug-in's code.
    QPluginLoader loader(file.absoluteFilePath());
    const QJsonObject meta = loader.metaData();
    if (meta.value(QStringLiteral("IID")).toString() != QLatin1String(SubTitleWindowDelegate_iid)) {
        return refuse(QStringLiteral("another interface"));
    }
    if (meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("name")).toString() !=
        QLatin1String(kSubtitleWindowPluginName)) {
        return refuse(QStringLiteral("another plug-in"));
    }
    return true;
}

SubtitlePluginLoader::Result SubtitlePluginLoader::load(const QString& folder) {
    Result result;
    const QDir dir(folder);
    QStringList candidates;
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        QString why;
        if (isExpectedPlugin(file.absoluteFilePath(), &why)) {
            candidates << file.absoluteFilePath();
        } else if (file.fileName() == QLatin1String(kSubtitleWindowPluginFile)) {
            qCWarning(lcPlayer).noquote() << "subtitle plug-in refused:" << why;
        }
    }
    if (candidates.size() != 1) {
        result.error = candidates.isEmpty() ? QStringLiteral("no subtitle-window plug-in")
                                            : QStringLiteral("more than one subtitle-window plug-in");
        if (!candidates.isEmpty()) qCWarning(lcPlayer).noquote() << result.error;
        return result;
    }
    QPluginLoader loader(candidates.first());
    QObject* root = loader.instance();
    auto* delegate = qobject_cast<SubTitleWindowDelegate*>(root);
    if (!delegate) {
        result.error = loader.errorString();
        qCWarning(lcPlayer).noquote() << "subtitle plug-in not loaded:" << result.error;
        return result;
    }
    result.root = root;
    result.delegate = delegate;
    return result;
}
