// The previous client's download list ("down.db"): any file in its place is
// read as far as it goes, and what it gives is handed on as tasks.
#include "download/OldDownloadListImporter.h"
#include "fuzz/FuzzInput.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTemporaryDir>

// The download engine defines it; the importer alone is built here.
Q_LOGGING_CATEGORY(lcDownload, "mc.download")

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    static QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(OldDownloadListImporter::kFileName));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(fuzz::bytes(data, size));
    }
    OldDownloadListImporter::Hooks hooks;
    hooks.downloadFolder = folder.path() + QLatin1Char('/');
    hooks.albumInfo = [](const QString& albumId) -> std::optional<QJsonObject> {
        return QJsonObject{{"id", albumId},
                           {"name", "Album"},
                           {"album", QJsonObject{{"category_id", 2}, {"source_code", 0}}},
                           {"video_list", QJsonObject{{"video", QJsonArray{QJsonObject{{"vid", "v"}, {"video_order", 1}}}}}}};
    };
    hooks.prepare = [](const QVariantMap&) { return false; };  // the list stays for the next input
    OldDownloadListImporter(hooks).run();
    QFile::remove(path);
    return 0;
}
