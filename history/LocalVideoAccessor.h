#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class SqliteDatabase;

// Where the user stopped in one local file, found again by the file's content
// key rather than its path, so a moved or renamed copy resumes too.
struct LocalVideoItem {
    QString md5;           // the content key
    QString videoName;     // file name at the last save
    QString videoPath;     // full path at the last save
    QString playTime;      // whole seconds; "0" when watched to the end
    QString durationTime;  // whole seconds
    QDateTime updateTime;
};

// The play history of local files ("localVideoPlayHistory.sqlite" in the
// application-support folder). Never sent to the service. Any thread: the
// operations run one at a time.
class LocalVideoAccessor {
public:
    static QString defaultFilePath();

    // Opens (or makes) the store; a store that cannot be opened is logged and
    // then finds nothing and keeps nothing.
    explicit LocalVideoAccessor(const QString& filePath = defaultFilePath());
    ~LocalVideoAccessor();
    LocalVideoAccessor(const LocalVideoAccessor&) = delete;
    LocalVideoAccessor& operator=(const LocalVideoAccessor&) = delete;

    bool isOpen() const { return m_open; }

    // The key of a file: the digest of its content (of its first and last KiB
    // from 1 MiB on) followed by its size, so files that only share their
    // ends differ. Nothing when the file cannot be read.
    static std::optional<QString> keyForFile(const QString& path);

    // Writes the entry of "md5" from "name", "path", "playTime",
    // "durationTime" (texts) and "updateTime" (a date); an absent key clears
    // that field. A dictionary without a key writes nothing.
    void updateLocalVideoPlayHistory(const QVariantMap& entry);
    std::optional<LocalVideoItem> queryPlayHistoryByMD5(const QString& md5);
    void clearPlayHistory();
    // Newest first; nothing when the read fails.
    std::optional<QList<LocalVideoItem>> localVideoPlayHistory();
    // Every write goes through at once; this only folds the write-ahead log
    // into the file.
    void save();

private:
    std::mutex m_mutex;
    std::unique_ptr<SqliteDatabase> m_db;
    bool m_open = false;
};
