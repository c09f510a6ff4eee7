#pragma once

#include <QString>
#include <QVariant>

// The program's resources and its Info file (bundle identifier, version,
// "ChannelId"). Resources live in share/mediaclient beside bin/, in the build
// tree as when installed.
class Bundle {
public:
    static Bundle& main();

    QString resourcePath() const;                    // no final separator
    QString pathForResource(const QString& name) const;  // resourcePath + "/" + name
    QString pluginsPath() const;
    // One of the program's own libraries: <bin>/../lib in the build tree,
    // <libdir>/mediaclient installed (the first that exists; the build
    // tree's path when neither does).
    QString libraryPath(const QString& fileName) const;
    QVariant infoValue(const QString& key) const;    // read from "Info.plist" at each call
    QString bundleIdentifier() const;                // "CFBundleIdentifier"
    QString shortVersion() const;                    // "CFBundleShortVersionString"

    // Tests point the bundle at a fixture folder; empty restores the default.
    void setResourcePath(const QString& path);

private:
    Bundle() = default;
    QString m_override;
};
