#pragma once

#include "foundation/PlayInfo.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PreviewImageManager;

// The sprites of the prepared video's seek preview: images of 1600 x 900
// holding 100 tiles of 160 x 90, one per 10 s, 1000 s per sprite. A complete
// set on disk is read from there; otherwise the sprites come from the
// video's preview address, and each one downloaded is written beside the
// store's records for the next playback.
//
// Each preparation is a generation: the list is built off the main thread
// and published on it whole, only while its generation is still the newest,
// so a late build never lands in a newer video's list. Position n always
// holds sprite n; a sprite that could not be read stays empty at its place
// and is fetched again when it is first asked for.
class PreviewSprites : public QObject {
    Q_OBJECT
public:
    static constexpr int kSpriteSeconds = 1000;
    static constexpr int kTileSeconds = 10;
    static constexpr int kTileWidth = 160;
    static constexpr int kTileHeight = 90;
    static constexpr int kSpriteWidth = 1600;
    static constexpr int kSpriteHeight = 900;

    // Delivers the body of a GET on the main thread; none on failure.
    using Fetch = std::function<void(const QUrl&, QObject* context, std::function<void(std::optional<QByteArray>)>)>;
    // Runs work off the main thread.
    using Background = std::function<void(std::function<void()>)>;

    // `store` may be null (nothing is kept on disk).
    explicit PreviewSprites(std::shared_ptr<PreviewImageManager> store, QObject* parent = nullptr);
    ~PreviewSprites() override;
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    void setBackground(Background background) { m_background = std::move(background); }

    // Sprites of a video of `seconds`: one per started 1000 s.
    static int spriteCount(qint64 seconds);
    // The preview address with "_160_90_<n + 1>" before its last ".jpg";
    // none without a ".jpg".
    static std::optional<QString> spriteAddress(const QString& previewUrl, int n);
    // The sprite of a time (0 for a negative one).
    static int spriteIndexForTime(int seconds);
    // The tile of a time inside its sprite, origin at the sprite's bottom
    // left; a negative time lies outside the sprite.
    static QRect rectForTime(int seconds);
    // The same rectangle with the origin at the top left, as images count.
    static QRect imageRectForTime(int seconds);

    // Empties the list and, for a video, starts building its sprites.
    void preparePreviewImages(const PlayInfoPtr& info);
    int bigImageCount() const { return m_count; }
    // The list published (its size is the count once the build landed).
    int listSize() const { return int(m_slots.size()); }
    bool isEmpty() const { return m_slots.empty(); }
    // The sprite showing a time; a null image while it is not there (which
    // starts its fetch when it has an address and none is running).
    QImage bigImageByTime(int seconds);
    // Whether the sprite at a position has its picture.
    bool hasImageAt(int index) const;
    // The prepared video's length in seconds (0: unknown).
    qint64 durationSeconds() const { return m_duration; }
    quint64 generation() const { return m_generation; }

Q_SIGNALS:
    // A list was published or one of its sprites arrived.
    void spritesChanged();

private:
    struct Slot {
        QUrl url;
        QString fileName;
        QImage image;
        bool needsDownload = false;
        bool loading = false;
    };
    struct Build {
        int count = 0;
        std::vector<Slot> slots;
    };
    static Build build(const std::shared_ptr<PreviewImageManager>& store, const QString& tvid, const QString& previewUrl, qint64 seconds);
    void publish(quint64 generation, Build built);
    void download(int index);

    std::shared_ptr<PreviewImageManager> m_store;
    Fetch m_fetch;
    Background m_background;
    quint64 m_generation = 0;
    int m_count = 0;
    qint64 m_duration = 0;
    QString m_tvid;
    std::vector<Slot> m_slots;
};
