/*
 * Keeps the list of preview sprites for one video and finds the sprite and tile for a given time.
 * A preparation empties the list, builds a new one in the background from the stored records or
 * else from the preview address, and publishes it on the main thread, where the missing sprites
 * are fetched. Each picture that arrives goes into its slot, is announced by spritesChanged and is
 * then written to disk with its record. The generation number ties builds and answers to the list
 * they were started for.
 */
#include "player/overlays/PreviewSprites.h"

#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "player/PlayerLog.h"
#include "player/PreviewImageManager.h"

#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace {

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The default fetcher. An unsuccessful response becomes no body at all, while a successful but
// empty one is still a body and fails later, when it is decoded as a picture.
void httpFetch(const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done) {
    HttpClient::shared().send(
        HttpRequest::get(url),
        [done = std::move(done)](const HttpResponse& response) {
            if (response.isHttpSuccess()) {
                done(response.body);
            } else {
                done(std::nullopt);
            }
        },
        context);
}

}  // namespace

PreviewSprites::PreviewSprites(std::shared_ptr<PreviewImageManager> store, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_fetch(&httpFetch), m_background(&dispatchGlobal) {}

PreviewSprites::~PreviewSprites() = default;

int PreviewSprites::spriteCount(qint64 seconds) {
    // A length outside the range gives no sprites, which also bounds the loop in build and keeps
    // the result within an int. 2500 s gives 2 full sprites and a started one, so 3; 2000 s gives
    // 2.
    if (seconds <= 0 || seconds > PlayInfo::kLongestDurationSeconds) return 0;
    return int(seconds / kSpriteSeconds + (seconds % kSpriteSeconds != 0 ? 1 : 0));
}

std::optional<QString> PreviewSprites::spriteAddress(const QString& previewUrl, int n) {
    const int dot = previewUrl.lastIndexOf(QLatin1String(".jpg"));
    if (dot < 0 || n < 0) return std::nullopt;
    QString address = previewUrl;
    // n counts from 0 and the address from 1: "a.jpg" with n = 0 becomes "a_160_90_1.jpg".
    // Whatever follows ".jpg" stays behind it.
    address.insert(dot, QStringLiteral("_160_90_%1").arg(n + 1));
    return address;
}

int PreviewSprites::spriteIndexForTime(int seconds) {
    return seconds >= 0 ? seconds / kSpriteSeconds : 0;
}

QRect PreviewSprites::rectForTime(int seconds) {
    // For 2345 s, u is 345, so row 3 and column 4. Rows count from the top but the origin is at
    // the bottom, which gives x = 640 and y = 90 * 6 = 540.
    const int u = seconds % kSpriteSeconds;
    const int row = u / 100;
    const int column = (u % 100) / kTileSeconds;
    return QRect(kTileWidth * column, kTileHeight * (9 - row), kTileWidth, kTileHeight);
}

QRect PreviewSprites::imageRectForTime(int seconds) {
    const QRect r = rectForTime(seconds);
    // Flips the origin: for 2345 s, 900 - 540 - 90 = 270, the top of row 3 in the image.
    return QRect(r.x(), kSpriteHeight - r.y() - r.height(), r.width(), r.height());
}

// Runs off the main thread, so it is static and works only on its arguments, never on the members.
PreviewSprites::Build PreviewSprites::build(const std::shared_ptr<PreviewImageManager>& store, const QString& tvid, const QString& previewUrl,
                                            qint64 seconds) {
    Build built;
    if (store) {
        const std::optional<QList<PreviewImage>> records = store->getPreviewImageByTVID(tvid);
        // More records than the longest video has sprites: a damaged store, made again.
        if (records && records->size() <= spriteCount(PlayInfo::kLongestDurationSeconds)) {
            built.count = int(records->size());
            for (const PreviewImage& record : *records) {
                Slot slot;
                slot.url = QUrl(record.url);
                // The name is made again from the id, never taken from the record.
                slot.fileName = PreviewImageManager::imageName(tvid, record.imageIndex);
                const QString path = store->filePath(slot.fileName);
                if (!path.isEmpty() && QFileInfo::exists(path)) {
                    slot.image = QImage(path);
                    if (slot.image.isNull()) qCWarning(lcPlayer) << "image nil";
                }
                // A file that is missing or does not decode is fetched again, provided the record
                // holds a web address.
                slot.needsDownload = slot.image.isNull() && isWebAddress(slot.url);
                built.slots.push_back(std::move(slot));
            }
            return built;
        }
    }
    // Testing sprite 0 is enough for all of them: the address fails only without ".jpg" or for a
    // negative n, so the dereference in the loop always has a value.
    if (previewUrl.isEmpty() || !PreviewSprites::spriteAddress(previewUrl, 0)) return built;
    built.count = spriteCount(seconds);
    for (int n = 0; n < built.count; ++n) {
        Slot slot;
        slot.url = QUrl(*spriteAddress(previewUrl, n));
        slot.fileName = PreviewImageManager::imageName(tvid, n);
        slot.needsDownload = isWebAddress(slot.url);
        built.slots.push_back(std::move(slot));
    }
    qCDebug(lcPlayer) << "previewImageList Done";
    return built;
}

void PreviewSprites::preparePreviewImages(const PlayInfoPtr& info) {
    // Raised before anything else, so that builds and downloads still under way no longer match.
    // Listeners then hear of the empty list at once, before the new build lands.
    ++m_generation;
    m_count = 0;
    m_slots.clear();
    m_duration = 0;
    m_tvid.clear();
    Q_EMIT spritesChanged();
    if (!info) return;
    m_tvid = info->tvId();
    m_duration = info->durationTime();
    const quint64 generation = m_generation;
    std::shared_ptr<PreviewImageManager> store = m_store;
    const QString tvid = info->tvId();
    const QString previewUrl = info->previewUrl();
    const qint64 seconds = info->durationTime();
    QPointer<PreviewSprites> self(this);
    // Only copies travel to the background. The guarded pointer is looked at again on the main
    // thread, where this object may be gone by then.
    m_background([self, generation, store, tvid, previewUrl, seconds] {
        Build built = build(store, tvid, previewUrl, seconds);
        dispatchMain([self, generation, built = std::move(built)]() mutable {
            if (self) self->publish(generation, std::move(built));
        });
    });
}

void PreviewSprites::publish(quint64 generation, Build built) {
    // Built for a video that is no longer the prepared one.
    if (generation != m_generation) return;
    m_count = built.count;
    m_slots = std::move(built.slots);
    for (int i = 0; i < int(m_slots.size()); ++i) {
        // download reads m_slots, m_count and m_tvid, so the list has to be in place first.
        if (m_slots[i].needsDownload) download(i);
    }
    Q_EMIT spritesChanged();
}

void PreviewSprites::download(int index) {
    Slot& slot = m_slots[size_t(index)];
    // The loading flag keeps repeated requests for one sprite down to a single fetch.
    // needsDownload is not asked here, so bigImageByTime can try again after a failure.
    if (slot.loading || !isWebAddress(slot.url)) return;
    slot.loading = true;
    const quint64 generation = m_generation;
    // The record is filled in now, because the members may describe another video when the answer
    // comes.
    PreviewImage record;
    record.tvid = m_tvid;
    record.imageIndex = index;
    record.url = slot.url.toString();
    record.count = m_count;
    record.imageName = slot.fileName;
    std::shared_ptr<PreviewImageManager> store = m_store;
    Background background = m_background;
    QPointer<PreviewSprites> self(this);
    m_fetch(slot.url, this, [self, generation, index, record, store, background](std::optional<QByteArray> body) {
        QImage image;
        if (body) image.loadFromData(*body);
        // An answer from an earlier generation leaves the list alone, but its picture is still
        // stored below under its own record.
        if (self && generation == self->m_generation && index < int(self->m_slots.size())) {
            Slot& landed = self->m_slots[size_t(index)];
            // Cleared on failure too, otherwise the sprite could never be asked for again.
            landed.loading = false;
            if (!image.isNull() && landed.image.isNull()) {
                landed.image = image;
                Q_EMIT self->spritesChanged();
            }
        }
        if (!body) {
            qCWarning(lcPlayer) << "fetch big preview image Failed!";
            return;
        }
        // A body that is no picture is not kept.
        if (image.isNull() || !store) return;
        const QString path = store->filePath(record.imageName);
        if (path.isEmpty()) return;
        background([store, record, path, bytes = *body] {
            // QSaveFile replaces the target only on commit, so a failed write leaves no half file.
            // The record follows the commit and therefore never announces a picture that was not
            // written.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                qCWarning(lcPlayer) << "Write big preview image Failed!";
                return;
            }
            store->updatePreviewImage(record);
        });
    });
}

QImage PreviewSprites::bigImageByTime(int seconds) {
    const int index = spriteIndexForTime(seconds);
    if (index < 0 || index >= int(m_slots.size())) return QImage();
    Slot& slot = m_slots[size_t(index)];
    // The caller gets a null image for now and hears of the picture through spritesChanged.
    if (slot.image.isNull()) download(index);
    return slot.image;
}

bool PreviewSprites::hasImageAt(int index) const {
    return index >= 0 && index < int(m_slots.size()) && !m_slots[size_t(index)].image.isNull();
}
