#pragma once

#include "download/DownloadDetails.h"
#include "download/windows/OfflineDownloadSource.h"

#include <QMap>
#include <QObject>

#include <functional>

class DownloadManager;

// The offline page's view of the download manager: the grouped list as page
// rows, the commands by record, and the listed records' progress and status
// handed on from the main thread's event loop.
class ManagerOfflineSource : public QObject, public OfflineDownloadSource {
    Q_OBJECT
public:
    // The manager is made at start-up on a worker: until then the list is empty.
    explicit ManagerOfflineSource(std::function<DownloadManager*()> manager, QObject* parent = nullptr);

    // Told for every change of a listed record (albumId, tvid, ...).
    std::function<void(const QString&, const QString&, qint64 downloadLen, qint64 fileLen)> onProgress;
    std::function<void(const QString&, const QString&, int status, const QString& failureText)> onStatus;

    QList<OfflineRow> downloadList(int status, int categoryId, int sortItem, bool ascending,
                                   bool otherCategory) override;
    int downloadCount(int status, int categoryId, bool otherCategory) override;
    double averageDownloadSpeed() override;
    qint64 allDownloadVideoSize() override;
    void startDownload(const OfflineRecord& record) override;
    void pauseDownload(const OfflineRecord& record) override;
    void speedDownload(const OfflineRecord& record) override;
    void deleteDownload(const OfflineRecord& record) override;
    void startDownloads(const QList<OfflineRecord>& records, bool allSelected) override;
    void pauseDownloads(const QList<OfflineRecord>& records, bool allSelected) override;
    void deleteDownloads(const QList<OfflineRecord>& records, bool allSelected) override;

    static OfflineRecord rowOf(const DownloadDetails& d);

private:
    DownloadDetailsPtr recordFor(const OfflineRecord& r) const;
    DownloadGroupedList itemsFor(const QList<OfflineRecord>& records) const;

    std::function<DownloadManager*()> m_manager;
    // The records listed last, observed while they are listed.
    QMap<QString, DownloadDetailsPtr> m_listed;
};
