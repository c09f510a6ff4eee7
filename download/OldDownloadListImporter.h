#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The previous client's download list "down.db" in the download folder:
// each table's rows become task dictionaries (by column position), handed
// table by table to the preparation as coming from the old list. The file
// goes only after every table was taken over; a run that stops early, or
// finds the preparation refusing (offline download unavailable), keeps it
// for the next start.
class OldDownloadListImporter {
public:
    static constexpr const char* kFileName = "down.db";

    struct Hooks {
        QString downloadFolder;  // ends with "/"
        std::function<std::optional<QJsonObject>(const QString& albumId)> albumInfo;
        // Hands over {"task": [...], "isFromOldDB": true}; true when taken over.
        std::function<bool(const QVariantMap& request)> prepare;
    };

    explicit OldDownloadListImporter(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // Runs the import on the calling thread (a worker: it queries the album service).
    void run();

    // A row's task dictionary; nothing when the row must stop the import
    // (a value the task needs is missing).
    struct Row {
        QString albumId, tvId, vid, tvName;
        bool tvNameNull = false;
        qint64 definite = 0, status = 0, fileLen = 0, downloadLen = 0, playLength = 0, addTime = 0;
    };
    std::optional<QVariantMap> taskForRow(const Row& row, const QJsonObject& albumInfo) const;
    // An identifier quoted for SQL ("a""b").
    static QString quotedIdentifier(const QString& name);

private:
    Hooks m_hooks;
};
