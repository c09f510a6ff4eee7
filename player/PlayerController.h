#pragma once

#include "foundation/PlayInfo.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PlayerWindowController;
class VideosAlbumEngine;

// What the player controller asks of the player window. The program's port
// forwards to the one PlayerWindowController; tests put a recording fake in
// its place.
class PlayerWindowPort {
public:
    virtual ~PlayerWindowPort() = default;
    // Shows the window, hides the overlays and empties the episode list.
    virtual void showWindow() = 0;
    virtual void playMovieByInfo(const PlayInfoPtr& info, bool getVideoList) = 0;
    virtual void playLocalMovieByFilePath(const QString& path, const QString& type) = 0;
    // The real controller, when there is one.
    virtual PlayerWindowController* controller() const { return nullptr; }
};

// The app-wide front door of playback (`playerController`). Every entry point
// hands it a play dictionary ("albumid" required; "tvid", "vid", "channelid",
// "playsource", "area", "name", "purl", "filename", "isQueryPlaytime",
// "ispurchase", "loadingType", "tvIndex") or a local file path. Main thread.
class PlayerController : public QObject {
    Q_OBJECT
public:
    // The album's episode list reply; runs on a worker thread. Nothing when no
    // reply came (transfer failure, time-out).
    using AlbumListFetcher = std::function<std::optional<QByteArray>(const QString& albumId)>;
    // Closes the in-app browser window when it asks to be closed; the main
    // window registers it.
    using BrowserCloser = std::function<void()>;
    // Begins loading the playback engine's library in the background; asked
    // at every play request, so the load starts before the player needs it.
    using EngineLoader = std::function<void()>;

    // Makes the one PlayerWindowController, with the video-information and
    // episode-list fetch attached.
    // `albums`: the album engine the episode lists come from (null: one of
    // the fetch's own).
    explicit PlayerController(QObject* parent = nullptr);
    PlayerController(VideosAlbumEngine* albums, QObject* parent);
    explicit PlayerController(std::unique_ptr<PlayerWindowPort> window, QObject* parent = nullptr);
    ~PlayerController() override;

    // The one player window controller (null only with a test port).
    PlayerWindowController* playerWindowController() const;

    void show();
    // An online or downloaded video.
    void playMovieByDic(const QVariantMap& dictionary);
    void playMovie(const PlayInfoPtr& info);
    // A local file; `type` is the source code ("01" system, "02" dropped on
    // the video, "03" open panel, "04" history menu, "07" play-completion view).
    void playLocalMovie(const QString& path, const QString& type);

    // The direct road: "albumid", "tvid", "vid" and "channelid" all present.
    static bool hasDirectIds(const QVariantMap& dictionary);
    static PlayInfoPtr playInfoFromDictionary(const QVariantMap& dictionary);
    // The fetch road: the request built from the album's episode list reply;
    // null when the reply holds no episodes.
    static PlayInfoPtr playInfoFromAlbumList(const QVariantMap& dictionary, const QByteArray& reply);
    // The synchronous GET of the album's episode list (10 s), worker threads only.
    static std::optional<QByteArray> fetchAlbumList(const QString& albumId);

    void setAlbumListFetcher(AlbumListFetcher fetcher);
    void setInAppBrowserCloser(BrowserCloser closer) { m_browserCloser = std::move(closer); }
    void setEngineLoader(EngineLoader loader) { m_engineLoader = std::move(loader); }

    // Number of episode-list fetches still running (tests wait on it).
    int fetchesInFlight() const { return m_fetchesInFlight.load(); }

Q_SIGNALS:
    // A fetch-road request ended without playing (no list, or superseded).
    void fetchDropped(const QString& albumId);

private:
    void fetchVideoInfo(const QVariantMap& dictionary);
    void closeBrowserIfAsked();
    void loadEngine();

    std::unique_ptr<PlayerWindowPort> m_window;
    AlbumListFetcher m_albumListFetcher;
    BrowserCloser m_browserCloser;
    EngineLoader m_engineLoader;
    // Each request takes a number; a fetch whose number is no longer the
    // newest is dropped, so the request made last decides what plays.
    std::shared_ptr<std::atomic<quint64>> m_requestGeneration;
    std::atomic<int> m_fetchesInFlight{0};
};
