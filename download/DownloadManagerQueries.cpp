// The read side: the list queries (grouped by album), size, speed, saving
// and the thumbnails.
#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "download/SerialQueue.h"
#include "foundation/Utils.h"
#include "foundation/VideosAlbumEngine.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcDownload)

DownloadGroupedList DownloadManager::prepareGroupArrary(const DownloadDetailsList& records) {
    // Builds a flat list whose items carry either a group header or a record. Albums appear in the
    // order their first record has in the input, and each album's records are gathered together
    // behind it. For example, records A order 2, B order 1, A order 1 become header A, A1, A2,
    // header B, B1.
    DownloadGroupedList out;
    QSet<QString> handled;
    for (const DownloadDetailsPtr& first : records) {
        const QString albumId = first->albumId();
        if (handled.contains(albumId)) continue;
        handled.insert(albumId);
        DownloadDetailsList album;
        // The whole input is scanned again for each distinct album, so the cost grows with albums
        // times records. The handled set keeps an album from being emitted twice.
        for (const DownloadDetailsPtr& d : records) {
            if (d->albumId() == albumId) album.append(d);
        }
        // A lone record with order 0 stands by itself without a header. A lone record with order 5
        // goes on and can still get one, since it is one episode of a longer album.
        if (album.size() < 2 && int(first->videoOrder()) == 0) {
            out.append(DownloadListItem{nullptr, first});
            continue;
        }
        // The sort works on a copy because the branch without a header below still needs the
        // caller's order. Being stable, it leaves records of equal order as they came.
        DownloadDetailsList sorted = album;
        std::stable_sort(sorted.begin(), sorted.end(), [](const DownloadDetailsPtr& a, const DownloadDetailsPtr& b) {
            return a->videoOrder() < b->videoOrder();
        });
        // The album holds at least the record that opened this round, so first() is valid. The
        // header's fields come from the record with the lowest order.
        const DownloadDetailsPtr head = sorted.first();
        auto group = std::make_shared<DownloadGroupDetails>();
        group->albumId = head->albumId();
        group->albumName = head->albumName();
        group->categoryId = head->categoryId();
        const QJsonDocument doc = QJsonDocument::fromJson(head->reservied().toUtf8());
        // The header's type and total come from the JSON object stored with the record. A key
        // absent from that object reads as 0, so an object without videoType leads to the branch
        // without a header.
        if (!head->reservied().isEmpty() && doc.isObject()) {
            group->videoType = doc.object().value(QLatin1String("videoType")).toVariant().toInt();
            group->totalCount = doc.object().value(QLatin1String("totalCount")).toVariant().toInt();
        } else {
            // Without stored JSON the order number decides: 100000 still gives type 1, 100001
            // gives type 2. Neither is 0, so such an album gets a header.
            group->videoType = head->videoOrder() <= 100000 ? 1 : 2;
            group->totalCount = 0;
        }
        // Type 0 drops the group just built and lists the records plainly, in the caller's order
        // rather than by episode.
        if (group->videoType != 0) {
            // Counts the records of this album in the given list, so a query filtered by status
            // yields a smaller number than the whole album. totalCount is independent of it.
            group->containVideosCount = int(album.size());
            out.append(DownloadListItem{group, nullptr});
            for (const DownloadDetailsPtr& d : sorted) out.append(DownloadListItem{nullptr, d});
        } else {
            for (const DownloadDetailsPtr& d : album) out.append(DownloadListItem{nullptr, d});
        }
    }
    return out;
}

DownloadGroupedList DownloadManager::grouped(const std::optional<DownloadDetailsList>& list) const {
    // A query without a result becomes an empty list, so callers of the grouped queries cannot
    // tell it from one that matched nothing.
    return list ? prepareGroupArrary(*list) : DownloadGroupedList();
}

DownloadDetailsList DownloadManager::allDownloadVideos() const { return m_store->allDownloadVideos(); }

DownloadGroupedList DownloadManager::allDownloadVideosGrouped() const {
    return prepareGroupArrary(m_store->allDownloadVideos());
}

DownloadGroupedList DownloadManager::getAllDownloadVideosSortByItem(int sortItem, bool ascending) const {
    return prepareGroupArrary(m_store->getAllDownloadVideosSortByItem(sortItem, ascending));
}

DownloadGroupedList DownloadManager::getDownloadDetailsByStatus(int status) const {
    return grouped(m_store->getDownloadDetailsByStatus(status));
}

DownloadGroupedList DownloadManager::getDownloadDetailsByStatusSortByItem(int status, int sortItem, bool ascending) const {
    return grouped(m_store->getDownloadDetailsByStatusSortByItem(status, sortItem, ascending));
}

DownloadGroupedList DownloadManager::getDownloadDetailsByStatusAndCategoryId(int status, qint64 categoryId,
                                                                bool isOtherCategory) const {
    return grouped(m_store->getDownloadDetailsByStatusAndCategoryId(status, categoryId, isOtherCategory));
}

DownloadGroupedList DownloadManager::getDownloadDetailsByStatusAndCategoryIdSortByItem(int status, qint64 categoryId, int sortItem,
                                                                bool ascending, bool isOtherCategory) const {
    return grouped(m_store->getDownloadDetailsByStatusAndCategoryIdSortByItem(status, categoryId, sortItem, ascending, isOtherCategory));
}

DownloadGroupedList DownloadManager::getDownloadDetailsByCategoryId(qint64 categoryId) const {
    return prepareGroupArrary(m_store->getDownloadDetailsByCategoryId(categoryId));
}

std::optional<DownloadDetailsList> DownloadManager::getDownloadDetailsByEqualStatus(int status, qint64 categoryId,
                                                                                    const QString& albumId,
                                                                                    int sortItem) const {
    // Passed on ungrouped and still optional: here the caller can tell no result from an empty
    // one.
    return m_store->getDownloadDetailsByEqualStatus(status, categoryId, albumId, sortItem);
}

std::optional<DownloadDetailsList> DownloadManager::getAllDownloadDetailsWithCategoryId(qint64 categoryId,
                                                                                        const QString& albumId,
                                                                                        int sortItem) const {
    return m_store->getAllDownloadDetailsWithCategoryId(categoryId, albumId, sortItem);
}

int DownloadManager::getDownloadCountByStatus(int status) const {
    // Counts the store's records rather than the grouped items, because group headers would
    // otherwise be counted as videos.
    const auto list = m_store->getDownloadDetailsByStatus(status);
    return list ? int(list->size()) : 0;
}

int DownloadManager::getDownloadCountByStatusAndCategoryId(int status, qint64 categoryId, bool isOtherCategory) const {
    const auto list = m_store->getDownloadDetailsByStatusAndCategoryId(status, categoryId, isOtherCategory);
    return list ? int(list->size()) : 0;
}

double DownloadManager::allDownloadVideoSize() const { return m_store->allDownloadVideoSize(); }

double DownloadManager::averageDownloadSpeed() const {
    // The lock keeps the operation list from changing during the walk. The result is a sum, not a
    // mean: two operations at 300 and 200 give 500, and none gives 0.
    std::lock_guard lock(m_lock);
    double sum = 0;
    for (const KWDownloadOperation::Ptr& op : m_downloadingOPArray) sum += double(op->getRealSpeed());
    return sum;
}

void DownloadManager::saveDB() { m_store->save(); }

QString DownloadManager::thumbnailUrl(const QString& picURL) { return VideosAlbumEngine::sizedImageAddress(picURL); }

void DownloadManager::downloadPic(const DownloadDetailsPtr& record) {
    if (!record) return;
    const QString picURL = record->picURL();
    const QString path = thumbnailPath(record->filePath());
    // The thumbnail path is derived from the record's file path, so it is checked against the
    // download folder before anything is written there.
    if (picURL.isEmpty() || path.isEmpty() || !isInDownloadFolder(path)) return;
    // The work hops from the file queue to the main thread and back to the file queue. The manager
    // may be destroyed in between, so the jobs hold a QPointer and test it on the main thread
    // before using the manager.
    QPointer<DownloadManager> self = this;
    m_fileQueue->post([self, picURL, path] {
        // A thumbnail already on disk is kept and not fetched again, even if the picture address
        // has changed.
        if (QFileInfo::exists(path)) return;
        dispatchMain([self, picURL, path] {
            if (!self) return;
            auto done = [self, path](std::optional<QByteArray> body) {
                if (!body) {
                    qCWarning(lcDownload) << "fetch big preview image Failed!";
                    return;
                }
                // Bytes that do not decode as an image are dropped, so an error page delivered
                // with a success status never becomes a thumbnail file.
                if (QImage::fromData(*body).isNull() || !self) return;
                const QByteArray bytes = *body;
                // The write job captures only the path and the bytes, so it no longer depends on
                // the manager once it is queued.
                self->m_fileQueue->post([path, bytes] {
                    if (Utils::writeFileAtomically(path, bytes)) qCInfo(lcDownload) << "Write downloadPic image Sucessed!";
                    else qCWarning(lcDownload) << "Write downloadPic image Failed!";
                });
            };
            const QString url = thumbnailUrl(picURL);
            // The hook replaces the HTTP request entirely. Both ways end in done, where an empty
            // optional stands for a failed fetch.
            if (self->m_services.fetchImage) {
                self->m_services.fetchImage(url, done);
                return;
            }
            HttpClient::shared().send(HttpRequest::get(QUrl(url)), [done](const HttpResponse& response) {
                if (response.transferFailed() || !response.isHttpSuccess()) done(std::nullopt);
                else done(response.body);
            }, self);
        });
    });
}
