#pragma once

#include "mainwindow/JSBridgeServices.h"
#include "player/PlayerDownloadSink.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class DownloadChooserPort;
class DownloadDataStore;
class DownloadManager;
class DownloadRequestJournal;
class DownloadRouting;
class KWLog;
class SerialQueue;
class VexoBinding;

// The download engine as the program runs it: the store, the library
// binding and the manager, made on a worker at start-up; the request
// routing the pages and the player window reach; the shutdown steps.
// Tasks wait behind the start-up on its worker; in a run without offline
// download they do nothing.
class AppDownloads : public PlayerDownloadSink, public JSDownloadRouting {
public:
    explicit AppDownloads(KWLog* usageLogger);
    ~AppDownloads() override;

    // Queues the download start-up: settings are loaded by `loadSettings`
    // first, on the worker; then the manager, the import of the old list, the
    // recovery and (once after an upgrade) the thumbnails. It waits for
    // `release` before any of that: the library and the twenty system
    // libraries under it take some 30 ms of loading, which the main page's
    // load should not share. Tasks queued meanwhile wait behind it.
    void start(std::function<void()> loadSettings);
    // Lets the start-up run; a task handed over releases it too.
    void release();
    // Shuts the library down and saves the store. A start-up not yet
    // released is dropped.
    void shutdown();

    // The episode choosers (the download windows).
    void setChoosers(DownloadChooserPort* choosers);
    DownloadManager* manager() const { return m_manager.load(std::memory_order_acquire); }
    // The store, once the start-up made the manager over it.
    DownloadDataStore* store() const { return manager() ? m_store.get() : nullptr; }
    // Waits until the start-up job has run (tests).
    bool waitStarted(int timeoutMs = -1);

    // PlayerDownloadSink and JSDownloadRouting.
    void downloadFromDictionary(const QVariantMap& request, int downloadSource) override;
    void prepareToDownload(const QVariantMap& request) override;
    void onSearchDownload(const QString& json) override;
    void onPlayListSelection(const QString& json) override;

private:
    class StartGate;
    // The requests handed over and not yet prepared (made at first use).
    DownloadRequestJournal& journal();
    // Prepares what an earlier run left unprepared. On the start-up's worker.
    void prepareLeftovers(DownloadManager* manager);

    KWLog* m_usageLogger;
    std::unique_ptr<StartGate> m_gate;
    std::unique_ptr<SerialQueue> m_startQueue;
    std::unique_ptr<DownloadDataStore> m_store;
    std::unique_ptr<VexoBinding> m_binding;
    std::unique_ptr<DownloadManager> m_managerOwner;
    std::atomic<DownloadManager*> m_manager{nullptr};
    std::unique_ptr<DownloadRouting> m_routing;
    std::mutex m_versionMutex;
    QString m_version;
    std::mutex m_journalMutex;
    std::unique_ptr<DownloadRequestJournal> m_journal;
};
