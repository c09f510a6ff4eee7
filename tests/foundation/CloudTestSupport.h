#pragma once

// Helpers for the configuration-file tests: a copy of the real resources with
// its own version, file access and the simulator's config module.

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "foundation/ServiceConfig.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/SimConfigModule.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace cloudtest {

inline std::optional<QByteArray> readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

inline bool writeBytesTo(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

inline QJsonObject jsonObjectAt(const QString& path) {
    return QJsonDocument::fromJson(readBytes(path).value_or(QByteArray())).object();
}

// The build's resources copied to a folder of their own, the bundle pointed
// at it, with the Info file's version replaced.
class ResourceCopy {
public:
    explicit ResourceCopy(const QString& version = QString()) {
        const QString source = QStringLiteral(MC_RESOURCES_BUILD_DIR);
        QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = m_dir.path() + "/" + QDir(source).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
        if (!version.isEmpty()) setVersion(version);
        Bundle::main().setResourcePath(m_dir.path());
    }
    ~ResourceCopy() { Bundle::main().setResourcePath(QString()); }
    ResourceCopy(const ResourceCopy&) = delete;
    ResourceCopy& operator=(const ResourceCopy&) = delete;

    QString path(const QString& name) const { return m_dir.path() + "/" + name; }
    bool write(const QString& name, const QByteArray& data) const { return writeBytesTo(path(name), data); }
    void setVersion(const QString& version) const {
        QVariantMap info = PropertyList::readFile(path("Info.plist")).value_or(QVariant()).toMap();
        info.insert("CFBundleShortVersionString", version);
        PropertyList::writeFile(path("Info.plist"), info);
    }

private:
    QTemporaryDir m_dir;
};

// The simulator running with every service host pointed at it.
class SimulatorHosts {
public:
    SimulatorHosts() {
        EXPECT_TRUE(sim.start());
        EXPECT_TRUE(sim.writeHostsFile(ServiceConfig::instance().userFilePath()));
        ServiceConfig::instance().reload();
        config = static_cast<SimConfigModule*>(sim.module("config"));
        EXPECT_NE(config, nullptr);
    }
    ~SimulatorHosts() {
        sim.stop();
        QFile::remove(ServiceConfig::instance().userFilePath());
        ServiceConfig::instance().reload();
    }

    ServiceSimulator sim;
    SimConfigModule* config = nullptr;
};

}  // namespace cloudtest
