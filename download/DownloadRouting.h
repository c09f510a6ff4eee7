#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The episode choosers a download request may go to (the download windows
// implement it, app/ hands it in). Main thread.
class DownloadChooserPort {
public:
    virtual ~DownloadChooserPort() = default;
    // The series chooser of the main window.
    virtual void showDownloadWindow(const QVariantMap& request) = 0;
    virtual void showDownloadWindowThroughPlayWindow(const QVariantMap& request) = 0;
    // The series chooser for an album id (order -1: none chosen beforehand).
    virtual void netWorkAccess(const QString& albumId, quint64 order, int downloadSource) = 0;
    // The series chooser for album information already fetched.
    virtual void downloadInformationWithNet(const QJsonObject& albumInfo, quint64 order, int downloadSource) = 0;
    // The dated-episode chooser.
    virtual void parseVarietyDownloadData(const QVariantMap& data, int downloadSource, bool isSupportPlay) = 0;
    // The alert that the video may not be downloaded.
    virtual void showForbidDownloadAlert() = 0;
};

// Where each download request goes: a chooser, one task for the manager,
// the membership offer or the refusal. Main thread; the album queries of
// the search and play-list requests run on a worker and answer here.
class DownloadRouting {
public:
    struct Hooks {
        DownloadChooserPort* choosers = nullptr;
        // A synchronous album-information query (run on a worker).
        std::function<std::optional<QJsonObject>(const QString& albumId)> albumInfo;
        // Hands one request to the manager's preparation (on a worker).
        std::function<void(const QVariantMap& request)> prepare;
        // The signed-in user is a member ("vipType" not "0", "vipStatus" "1").
        std::function<bool()> isMember;
        // The download settings' "downloadBitStream".
        std::function<QString()> bitStream;
        // The download-start ping-back (count, source, channel).
        std::function<void(const QString&, const QString&, const QString&)> sendStartDownloadLog;
        // Runs work on a worker thread; by default the global pool.
        std::function<void(std::function<void()>)> runInBackground;
        // Runs work back on the main thread; by default the main queue.
        std::function<void(std::function<void()>)> runOnMain;
    };

    explicit DownloadRouting(Hooks hooks) : m_hooks(std::move(hooks)) {}
    void setChoosers(DownloadChooserPort* choosers) { m_hooks.choosers = choosers; }

    enum class Kind { Series, Variety };
    static Kind requestKind(const QVariantMap& request, int downloadSource);

    void downloadFromDictionary(const QVariantMap& request, int downloadSource);
    void onSearchDownload(const QString& json);
    void onPlayListSelection(const QString& json);

    // The single task a search result becomes.
    static QVariantMap searchTask(const QJsonObject& albumInfo, const QString& bitStream);

private:
    // Reads the album id under `key`, asks for its information on a worker
    // and hands the answer to `answered` on the main thread.
    void askAlbum(const QString& json, const char* key, const char* operation,
                  void (DownloadRouting::*answered)(const std::optional<QJsonObject>&));
    void searchAnswered(const std::optional<QJsonObject>& info);
    void playListAnswered(const std::optional<QJsonObject>& info);
    void background(std::function<void()> job) const;
    void onMain(std::function<void()> job) const;
    Hooks m_hooks;
};
