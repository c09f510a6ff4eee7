#pragma once

#include "platform/Sqlite.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// One downloaded sprite of a video's seek preview.
struct PreviewImage {
    QString tvid;
    int imageIndex = 0;
    QString url;
    int count = 0;
    QString imageName;
    QDateTime date;
};

// Which preview sprites lie on disk in "previewImages/", one record per video
// and sprite, kept in "PreviewImagesRecord.sqlite" beside them. Every
// operation holds the store's lock, so the start-up purge on a background
// queue and the sprite preparation may use it from any threads. A store file
// that cannot be opened is replaced by one in memory: nothing then survives
// the process, and nothing fails either.
class PreviewImageManager {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr qint64 kKeepSeconds = 604800;  // seven days

    // `folder` ends with "/"; the store opens on its first use. Null clock:
    // the system's.
    explicit PreviewImageManager(QString folder, Clock clock = {});
    ~PreviewImageManager();
    PreviewImageManager(const PreviewImageManager&) = delete;
    PreviewImageManager& operator=(const PreviewImageManager&) = delete;

    QString folder() const { return m_folder; }
    QString sqlitePath() const { return m_folder + QStringLiteral("PreviewImagesRecord.sqlite"); }

    // A video id that may name files: letters, digits, "_" and "-" only.
    static bool isValidVideoId(const QString& tvid);
    // "<tvid>_<index + 1>.jpg"; empty for an id that may not name a file.
    static QString imageName(const QString& tvid, int index);
    // The file of a sprite name inside the folder; empty for a name that is
    // not one this store makes.
    QString filePath(const QString& imageName) const;

    // Writes the record of (tvid, imageIndex), replacing an existing one;
    // `date` is set to now. Records with an unsafe id or name are refused.
    void updatePreviewImage(const PreviewImage& record);
    // The video's records by imageIndex when they are complete: as many as
    // the first one's count, numbered 0, 1, 2 ...; otherwise none.
    std::optional<QList<PreviewImage>> getPreviewImageByTVID(const QString& tvid);
    // Removes the records written more than seven days ago with their files.
    // A record whose file is gone goes too; one whose file cannot be removed
    // stays for the next purge.
    void deleteOutofDataPreviewImages();

private:
    bool ensureOpen();
    QDateTime now() const;

    QString m_folder;
    Clock m_clock;
    std::mutex m_mutex;
    SqliteDatabase m_db;
    bool m_tried = false;
};
