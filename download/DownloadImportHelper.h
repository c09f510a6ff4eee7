#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class DownloadDataStore;
class DownloadImportHelper;
class SerialQueue;

// What an import reports, on the import's own thread.
class DownloadImportDelegate {
public:
    virtual ~DownloadImportDelegate() = default;
    virtual void dataPrepared(DownloadImportHelper* helper, quint64 needMove) {}
    virtual void moveData(DownloadImportHelper* helper, quint64 didMove, quint64 needMove) {}
    virtual void moveDataComplete(DownloadImportHelper* helper, quint64 didMove, int result) {}
};

// Moves an older product's downloads (its "Download.sqlite", table
// "ZDOWNLOADDETAILS", and the files it names) into this program's download
// folder, keeping the videos this program lacks. All work runs on the
// import's serial thread.
class DownloadImportHelper {
public:
    using Row = QMap<QString, QString>;

    enum Result { kResultRefused = 0, kResultPartly = 1, kResultNothingToMove = 2, kResultMoved = 3 };

    static constexpr const char* kOwnIdentifier = "com.ravlo.player";
    static constexpr const char* kMorvaneIdentifier = "com.ravlo.morvane";
    static constexpr const char* kWoxIdentifier = "tv.wox.mac";

    // `downloadFolder` ends with "/"; records are made in `store`.
    DownloadImportHelper(const QString& downloadFolder, DownloadDataStore* store);
    ~DownloadImportHelper();

    void setDelegate(DownloadImportDelegate* delegate) { m_delegate = delegate; }
    // The pause before each row (one second); tests shorten it.
    void setRowDelayMs(int ms) { m_rowDelayMs = ms; }

    // The older product's download folder offered to the user.
    void setDefaultSelectedPath(const QString& path);
    QString defaultSelectedPath() const { return m_defaultSelectedPath; }
    // The folder the user chose (on the import thread).
    void importFromOldApp(const QString& chosenPath);
    void startMove();
    void cancelMove() { m_cancel = true; }
    // Waits until the import thread is idle.
    bool waitIdle(int timeoutMs = -1);

    QString downloadPathWithIdentifer(const QString& identifier) const;
    // The download folder of the product `identifier` beside this program's `downloadFolder`.
    static QString downloadPathWithIdentifer(const QString& downloadFolder, const QString& identifier);
    QString velmMorvaneDownloadPath() const { return downloadPathWithIdentifer(kMorvaneIdentifier); }
    QString woxDownloadPath() const { return downloadPathWithIdentifer(kWoxIdentifier); }
    QString velmMorvaneDownloadSqlitePath() const;
    QString woxDownloadSqlitePath() const;
    QString velmDownloadSqlitePath() const;

    // Rows of a query on a database file; nothing when it cannot be read.
    static std::optional<QList<Row>> dataFromDataBase(const QString& path, const QString& sql);
    // The older rows whose tvid this program lacks; nothing when none.
    static std::optional<QList<Row>> canMoveData(const std::optional<QList<Row>>& oldData,
                                                 const std::optional<QList<Row>>& newData);
    // The task dictionary of an older row.
    QVariantMap taskForRow(const Row& row) const;
    // `path` is `folder` or inside it, compared by whole components.
    static bool isPathWithin(const QString& path, const QString& folder);

    quint64 movedFileNumber() const { return m_movedFileNumber; }

    // A row of the last move that did not come in, and why.
    struct NotImported {
        QString name;
        QString reason;
    };
    // Read on the import thread, when the end is reported.
    QList<NotImported> notImported() const { return m_notImported; }
    // Everything came in, but the older folder could not be removed.
    bool olderFolderKept() const { return m_olderFolderKept; }

private:
    void startMove(const QList<Row>& rows);
    // A file, its part or a record here has `path` already, or it names no file.
    bool isPathTaken(const QString& path) const;
    // The task's path in our folder, or a free one beside it when taken.
    QString freePathFor(const QVariantMap& task) const;
    void report(int result);
    void notImported(const Row& row, const QString& reason);

    QString m_downloadFolder;
    DownloadDataStore* m_store;
    DownloadImportDelegate* m_delegate = nullptr;
    QString m_defaultSelectedPath;
    QString m_defaultSelectedSqlitePath;
    QList<Row> m_canMoveData;
    QList<NotImported> m_notImported;
    bool m_olderFolderKept = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<quint64> m_movedFileNumber{0};
    int m_rowDelayMs = 1000;
    std::unique_ptr<SerialQueue> m_queue;
};
