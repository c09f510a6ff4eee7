// A program running the download engine for the restart test: it queues the
// episodes given (or, with "resume", recovers what the store holds), runs
// until every record is complete and exits 0; 3 when that takes too long.
//
//   download_child <folder> <stat domain> queue <albumid> <tvid> <vid> <name> ...
//   download_child <folder> <stat domain> resume
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "download/VexoBinding.h"
#include "tests/downloadmodule/VexoLibrary.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: download_child <folder> <stat domain> queue|resume [tasks]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    DownloadDataStore store(folder);
    VexoBinding binding(QStringLiteral(VEXO_LIBRARY_PATH));
    binding.setEnvironment(clientEnvironment(argv[2]));

    DownloadManager::Services services;
    services.binding = &binding;
    services.downloadFolder = folder;
    services.deviceId = "child-device";
    services.settings = [] {
        return QVariantMap{{"downloadBitStream", 4}, {"concurrenceDownloadNum", 3}, {"autoDownload", true}};
    };
    services.available = [] { return true; };
    services.vidList = [](const QString&) { return std::optional<QJsonArray>(); };
    DownloadManager manager(&store, services);

    if (std::strcmp(argv[3], "queue") == 0) {
        QVariantList tasks;
        for (int i = 4; i + 3 < argc; i += 4) {
            tasks << QVariantMap{{"album_id", QString::fromUtf8(argv[i])}, {"tv_id", QString::fromUtf8(argv[i + 1])},
                                 {"vid", QString::fromUtf8(argv[i + 2])},
                                 {"tv_name", QString::fromUtf8(argv[i + 3])}, {"video_order", i}};
        }
        std::thread([&manager, tasks] { manager.prepareToDownload({{"task", tasks}}); }).detach();
    } else {
        manager.autoStartDownload();
    }

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const DownloadDetailsList all = store.allDownloadVideos();
        if (all.isEmpty()) return;
        for (const DownloadDetailsPtr& d : all) {
            if (d->currentStatus() != kDownloadCompleted) return;
        }
        manager.stopAllDownloads();
        manager.saveDB();
        app.exit(0);
    });
    poll.start(50);
    QTimer::singleShot(60000, [&app] { app.exit(3); });
    return app.exec();
}
