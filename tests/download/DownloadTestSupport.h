/*
 * Gives download tests a fixture that builds the engine's objects over a temporary folder and
 * feeds them episodes from the simulator's catalogue. A test calls openManager, which makes the
 * store, then the library binding, then the manager that points at both; closeManager takes them
 * down in the opposite order. Tasks made from episodes enter through queue on a worker thread, and
 * results are read from the store, from the database file or from a NotificationLog. The settings,
 * user state and clock are fixture members that the manager reads through callbacks, so a test can
 * change them while it runs.
 */
#pragma once

// A download folder in the test home, its store, the download module opened
// by path as the program opens it, and a manager over them, with the
// simulator serving the download services.

#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "download/VexoBinding.h"
#include "foundation/Utils.h"
#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"
#include "platform/Sqlite.h"
#include "tests/downloadmodule/VexoLibrary.h"
#include "tests/support/Catalogue.h"
#include "tests/support/SimDownloadModule.h"
#include "tests/support/SimulatorFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QObject>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

// A file that cannot be opened gives the same empty result as an empty one.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList tvidsOf(const DownloadDetailsList& list) {
    QStringList out;
    for (const auto& d : list) out << d->tvid();
    return out;
}

class DownloadEngineTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for
        // here before the simulator is used.
        if (HasFatalFailure()) return;
        // A program run ended earlier in this process refused them from then on.
        HttpClient::shared().acceptSyncRequests();
        download = static_cast<SimDownloadModule*>(sim.module("download"));
        ASSERT_NE(download, nullptr);
        // Keep the slash at the end: file names such as "Download.sqlite" are appended directly.
        folder = home.path() + "/support/com.ravlo.player/download/";
        ASSERT_TRUE(QDir().mkpath(folder));
        settings = {{"downloadBitStream", 4}, {"concurrenceDownloadNum", 3}, {"autoDownload", true}, {"downloadNotify", true}};
    }
    void TearDown() override {
        // The manager goes first, while the simulator it downloads from is still there.
        closeManager();
        SimulatorTest::TearDown();
    }

    // The library's statistics go to the simulator.
    VELDEnvironment_ environment() const {
        return clientEnvironment(("127.0.0.1:" + QByteArray::number(sim.port())).constData());
    }

    // `withLibrary` false: a manager whose starts reach no library.
    void openManager(bool withLibrary = true) {
        store = std::make_unique<DownloadDataStore>(folder);
        if (withLibrary) {
            binding = std::make_unique<VexoBinding>(QStringLiteral(VEXO_LIBRARY_PATH));
            binding->setEnvironment(environment());
        }
        DownloadManager::Services services;
        // Null when opened without the library.
        services.binding = binding.get();
        services.downloadFolder = folder;
        services.deviceId = "test-device";
        services.user = [this] { return user; };
        services.settings = [this] { return settings; };
        services.available = [this] { return available; };
        services.sendDownloadEndLog = [this](const QVariantMap& log) { endLogs.append(log); };
        services.albumInfo = [](const QString& albumId) { return Utils::queryAlbumInfoByAlbumIdUsingDolv(albumId); };
        services.clockMs = [this] { return clockMs; };
        // Copied once, so unlike settings or user it must be set before openManager; a later
        // change needs a reopen.
        if (vidList) services.vidList = vidList;
        manager = std::make_unique<DownloadManager>(store.get(), services);
    }
    // The manager holds plain pointers to the store and the binding, so it stops and goes before
    // them. Calling this twice, or with nothing open, does nothing more.
    void closeManager() {
        if (manager) manager->stopAllDownloads();
        manager.reset();
        binding.reset();
        store.reset();
    }
    // Quit and start again: a new store, library binding and manager on the same folder.
    void reopen(bool withLibrary = true) {
        closeManager();
        openManager(withLibrary);
    }

    static void onWorker(const std::function<void()>& job) { ::onWorker(job); }

    struct Episode {
        QString albumId, tvId, vid, name;
        int order = 0;
    };
    Episode episode(int album, int index) const {
        const QJsonObject a = sim.catalogue().value("albums").toArray().at(album).toObject();
        const QJsonObject e = a.value("episodes").toArray().at(index).toObject();
        return {Catalogue::idText(a.value("albumId")), Catalogue::idText(e.value("tvId")), e.value("vid").toString(),
                e.value("name").toString(), e.value("order").toInt()};
    }
    static QVariantMap task(const Episode& e) {
        return {{"album_id", e.albumId}, {"tv_id", e.tvId}, {"vid", e.vid},   {"tv_name", e.name},
                {"video_order", e.order}, {"name", "album"},  {"category_id", 2}, {"dlsource", "1"}};
    }
    void queue(const QVariantList& tasks) {
        // The job refers to the caller's list, so onWorker must not return before the job has run.
        onWorker([&] { manager->prepareToDownload({{"task", tasks}}); });
    }
    DownloadDetailsPtr record(const Episode& e) const {
        const DownloadDetailsList found = store->queryVideosEntityWithTVID(e.tvId);
        return found.isEmpty() ? nullptr : found.first();
    }
    QByteArray source(const Episode& e) {
        return download->episodeBytes(SimContext{sim.catalogue(), sim.baseUrl(), sim.clipsDir()}, e.tvId);
    }
    // A column of the stored row of a tvid, read from the file itself.
    QVariant storedValue(const QString& tvid, const QString& column) {
        // Saves first, since the row is read through a second connection that sees only what has
        // reached the file.
        store->save();
        SqliteDatabase db;
        SqliteDatabase::Options options;
        // A missing database must fail to open, not be created empty.
        options.create = false;
        if (!db.open(folder + "Download.sqlite", options)) return {};
        // A column name cannot be bound as a parameter, so it is joined into the statement; the
        // tvid is bound.
        const auto v = db.queryValue("SELECT " + column + " FROM ZDOWNLOADDETAILS WHERE ZTVID = ?", {tvid});
        return v ? *v : QVariant();
    }
    static QStringList tvids(const DownloadDetailsList& list) { return tvidsOf(list); }

    SimDownloadModule* download = nullptr;
    QString folder;
    QVariantMap settings;
    bool available = true;
    DownloadUserState user;
    qint64 clockMs = 0;
    QList<QVariantMap> endLogs;
    std::function<std::optional<QJsonArray>(const QString&)> vidList;
    std::unique_ptr<DownloadDataStore> store;
    std::unique_ptr<VexoBinding> binding;
    std::unique_ptr<DownloadManager> manager;
};

// Counts the notifications of one name, keeping their records.
class NotificationLog : public QObject {
public:
    explicit NotificationLog(const char* name) {
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), this, [this](const Notification& n) {
            // A notification without a record adds a null pointer, which keeps records and infos
            // in step by index.
            records.append(n.userInfo.value("downloaddetail").value<DownloadDetailsPtr>());
            infos.append(n.userInfo);
        });
    }
    // The handler captures this object, so it must be removed before the lists are destroyed.
    ~NotificationLog() override { NotificationCenter::defaultCenter().removeObserver(this); }
    DownloadDetailsList records;
    QList<QVariantMap> infos;
};
