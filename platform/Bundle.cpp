/*
 * Locates the program's folders from the executable's place, with build-time paths to fall back
 * on, and reads identifier and version from Info.plist. Those reads go through resourcePath(), so
 * an override changes them too, while plug-in and library paths ignore it.
 */
#include "platform/Bundle.h"

#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString applicationDir() {
    // Without an application object there is no program folder to start from.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

}  // namespace

Bundle& Bundle::main() {
    static Bundle bundle;
    return bundle;
}

// The override wins, then the installed folder, then the build folder. A program in /opt/app/bin
// looks in /opt/app/share/mediaclient, which counts only if it holds Info.plist.
QString Bundle::resourcePath() const {
    if (!m_override.isEmpty()) return m_override;
    const QString appDir = applicationDir();
    if (!appDir.isEmpty()) {
        const QString besideProgram = QDir::cleanPath(appDir + "/../share/mediaclient");
        if (QFileInfo::exists(besideProgram + "/Info.plist")) return besideProgram;
    }
    return QDir::cleanPath(QStringLiteral(MC_RESOURCES_BUILD_DIR));
}

QString Bundle::pathForResource(const QString& name) const {
    return resourcePath() + "/" + name;
}

QString Bundle::pluginsPath() const {
    const QString appDir = applicationDir();
    if (!appDir.isEmpty()) {
        const QString installed = QDir::cleanPath(appDir + "/../" MC_PLUGINS_INSTALL_DIR);
        if (QFileInfo(installed).isDir()) return installed;
    }
    // The build tree: <build>/share/mediaclient holds the resources, <build>/lib/plugins the plug-ins.
    return QDir::cleanPath(QStringLiteral(MC_RESOURCES_BUILD_DIR "/../../lib/plugins"));
}

QString Bundle::libraryPath(const QString& fileName) const {
    // Without an application object the folder is empty, which QDir takes as the current
    // directory.
    const QDir appDir(applicationDir());
    const QStringList candidates{appDir.filePath(QStringLiteral("../lib/") + fileName),
                                 appDir.filePath(QStringLiteral("../" MC_INSTALL_LIBDIR "/mediaclient/") + fileName)};
    for (const QString& c : candidates) {
        if (QFileInfo::exists(c)) return QFileInfo(c).canonicalFilePath();
    }
    // Nothing was found, so the caller gets a path with no file behind it.
    return QDir::cleanPath(candidates.first());
}

QVariant Bundle::infoValue(const QString& key) const {
    const std::optional<QVariant> info = PropertyList::readFile(pathForResource(QStringLiteral("Info.plist")));
    if (!info) return QVariant();
    return info->toMap().value(key);
}

QString Bundle::bundleIdentifier() const {
    const QString id = infoValue(QStringLiteral("CFBundleIdentifier")).toString();
    // A missing file, a missing key and an empty value all end up here as an empty string, and the
    // built-in constant steps in.
    return id.isEmpty() ? QStringLiteral(MC_BUNDLE_IDENTIFIER) : id;
}

QString Bundle::shortVersion() const {
    const QString version = infoValue(QStringLiteral("CFBundleShortVersionString")).toString();
    return version.isEmpty() ? QStringLiteral(MC_VERSION) : version;
}

void Bundle::setResourcePath(const QString& path) {
    // cleanPath() also removes a final separator, which pathForResource() counts on when it adds
    // its own.
    m_override = path.isEmpty() ? QString() : QDir::cleanPath(path);
}
