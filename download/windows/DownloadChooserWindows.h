#pragma once

#include "download/DownloadRouting.h"
#include "download/windows/DownloadPopupWindowController.h"
#include "download/windows/DownloadWindowServices.h"
#include "download/windows/VarietyDownloadManager.h"

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

// The download windows the request routing opens: the series chooser for an
// album (fetched first when only its id is known), one task for an album of
// one episode, the dated-programme chooser and the refusal.
class DownloadChooserWindows : public QObject, public DownloadChooserPort {
    Q_OBJECT
public:
    // The album-information reply for an id, or nothing; `done` runs on the main thread.
    using AlbumFetch = std::function<void(const QString& albumId, std::function<void(std::optional<QJsonObject>)> done)>;

    DownloadChooserWindows(DownloadPopupWindowController& series, VarietyDownloadManager& variety,
                           DownloadWindowServices services, QObject* parent = nullptr);
    void setAlbumFetch(AlbumFetch fetch) { m_fetch = std::move(fetch); }
    // Runs the series chooser modally; by default the window's own run.
    void setRunSeries(std::function<qint64()> run) { m_runSeries = std::move(run); }

    void showDownloadWindow(const QVariantMap& request) override;
    void showDownloadWindowThroughPlayWindow(const QVariantMap& request) override;
    void netWorkAccess(const QString& albumId, quint64 order, int downloadSource) override;
    void downloadInformationWithNet(const QJsonObject& albumInfo, quint64 order, int downloadSource) override;
    void parseVarietyDownloadData(const QVariantMap& data, int downloadSource, bool isSupportPlay) override;
    void showForbidDownloadAlert() override;

    // The one task of an album with one episode; nothing without an album id.
    static std::optional<QVariantMap> singleTask(const QVariantMap& entry, int downloadSource);
    bool isHandlingReply() const { return m_busy; }

private:
    void downloadSingleVideo(const QVariantMap& entry, int downloadSource);
    void showSeriesDownloadWindow();

    DownloadPopupWindowController& m_series;
    VarietyDownloadManager& m_variety;
    DownloadWindowServices m_services;
    AlbumFetch m_fetch;
    std::function<qint64()> m_runSeries;
    bool m_busy = false;
};
