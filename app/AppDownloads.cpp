/*
 * Builds and runs the download engine on one serial worker: a gated start-up job makes the store,
 * the library binding and the manager, and later requests queue behind it. A request from a page
 * or the player window goes through the routing, can come back by the prepare hook, is written to
 * the journal and is then handed to the manager on the worker. The manager pointer is atomic and
 * stays null until what it stands on exists, so callers test it first. The expected order is
 * start, then release or a first request, then shutdown, which saves, before destruction.
 */
#include "app/AppDownloads.h"

#include "download/DownloadDataStore.h"
#include "download/DownloadManager.h"
#include "download/DownloadRequestJournal.h"
#include "download/DownloadRouting.h"
#include "download/SerialQueue.h"
#include "download/VexoBinding.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"
#include "logging/KWLog.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "player/PlayModels.h"
#include "player/VideoInfoFetcher.h"
#include "ui/AboutWindowController.h"

#include <QCoreApplication>

#include <condition_variable>

namespace {
// Reads the user afresh on each call, so the manager sees a sign-in or sign-out made after the
// start-up. With no user the default state is returned and the sign-in flag is not consulted; a
// missing cookie or id becomes an empty string.
DownloadUserState currentUserState() {
    DownloadUserState state;
    const std::shared_ptr<CurrentUserInfo> user = currentUser();
    if (!user) return state;
    state.signedIn = isSignedIn.load();
    state.isMember = user->isMember();
    state.authcookie = user->authcookie().value_or(QString());
    state.userId = user->userId().value_or(QString());
    return state;
}
}  // namespace

// Held shut until the start-up may run, or dropped.
class AppDownloads::StartGate {
public:
    void open() { settle(State::Open); }
    void drop() { settle(State::Dropped); }
    // True once opened; false when dropped first.
    bool wait() {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before sleeping, so a gate settled before the worker arrives is
        // not missed, and a spurious wake-up goes back to waiting.
        m_changed.wait(lock, [this] { return m_state != State::Shut; });
        return m_state == State::Open;
    }

private:
    enum class State { Shut, Open, Dropped };
    void settle(State state) {
        {
            std::lock_guard lock(m_mutex);
            // The first settlement wins. A drop after an open changes nothing and the start-up
            // runs to its end; an open after a drop, as from a request made during shutdown, does
            // not revive it.
            if (m_state != State::Shut) return;
            m_state = state;
        }
        // Notified after the mutex is released, so a woken waiter does not at once block on it.
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Shut;
};

AppDownloads::AppDownloads(KWLog* usageLogger)
    : m_usageLogger(usageLogger),
      m_gate(std::make_unique<StartGate>()),
      m_startQueue(std::make_unique<SerialQueue>(QStringLiteral("DownloadStartup"))) {
    DownloadRouting::Hooks hooks;
    hooks.albumInfo = [](const QString& albumId) { return Utils::queryAlbumInfoByAlbumIdUsingDolv(albumId); };
    hooks.prepare = [this](const QVariantMap& request) { prepareToDownload(request); };
    hooks.isMember = [] { return isActiveMember(currentUser().get()); };
    hooks.bitStream = [] { return downloadSettings().value(QStringLiteral("downloadBitStream")).toString(); };
    // The hook holds the logger pointer itself and not this object; a null logger just means no
    // log is sent.
    KWLog* logger = m_usageLogger;
    hooks.sendStartDownloadLog = [logger](const QString& count, const QString& source, const QString& channel) {
        if (logger) logger->sendStartDownloadLogWithCount(count, source, channel);
    };
    m_routing = std::make_unique<DownloadRouting>(std::move(hooks));
    AboutWindowController::setDownloadModuleVersionSource([this] {
        std::lock_guard lock(m_versionMutex);
        return m_version;
    });
}

AppDownloads::~AppDownloads() {
    // Both sources reach into this object or its manager, so they are detached before anything
    // they read is destroyed.
    AboutWindowController::setDownloadModuleVersionSource({});
    VideoInfoFetcher::setFinishedDownloadsSource({});
    // The drop has to come before the wait: a start-up still held at the gate would keep the queue
    // busy and the wait would not end.
    m_gate->drop();
    m_startQueue->waitIdle();
    // The two globals are cleared only while they still point at this manager, so a different one
    // published there is left in place.
    if (DownloadManager::sharedDownloadManager() == manager()) DownloadManager::setSharedDownloadManager(nullptr);
    if (downloadManager.load() == manager()) downloadManager.store(nullptr);
    m_manager = nullptr;
    // The manager was given raw pointers to the binding and the store, so it is destroyed before
    // them.
    m_managerOwner.reset();
    m_binding.reset();
    m_store.reset();
}

// Covers the whole queue, requests posted after the start-up included. While the gate is shut, a
// queued start-up keeps the queue from going idle.
bool AppDownloads::waitStarted(int timeoutMs) { return m_startQueue->waitIdle(timeoutMs); }

void AppDownloads::setChoosers(DownloadChooserPort* choosers) { m_routing->setChoosers(choosers); }

void AppDownloads::release() { m_gate->open(); }

void AppDownloads::start(std::function<void()> loadSettings) {
    m_startQueue->post([this, loadSettings] {
        // A dropped gate ends the job before anything is made, so the manager stays null and the
        // jobs behind this one see that.
        if (!m_gate->wait()) return;
        if (loadSettings) loadSettings();
        const QString folder = Utils::downloadFilePath();
        m_store = std::make_unique<DownloadDataStore>(folder);
        m_binding = std::make_unique<VexoBinding>(VexoBinding::defaultLibraryPath());
        {
            // The library is asked before the lock is taken; the about window's source shares this
            // mutex and should wait only for the assignment.
            const QString version = m_binding->version();
            std::lock_guard lock(m_versionMutex);
            m_version = version;
        }
        DownloadManager::Services services;
        services.binding = m_binding.get();
        services.downloadFolder = folder;
        services.deviceId = deviceId;
        services.user = &currentUserState;
        services.settings = [] { return downloadSettings(); };
        services.available = [] { return isDownloadSupported.load(); };
        KWLog* logger = m_usageLogger;
        services.sendDownloadEndLog = [logger](const QVariantMap& log) {
            if (logger) logger->sendDownloadEndLogWithResult(log);
        };
        services.albumInfo = [](const QString& albumId) { return Utils::queryAlbumInfoByAlbumIdUsingDolv(albumId); };
        auto manager = std::make_unique<DownloadManager>(m_store.get(), services);
        // It lives on the main thread, where its reports are handled.
        manager->moveToThread(QCoreApplication::instance()->thread());
        DownloadManager* published = manager.get();
        m_managerOwner = std::move(manager);
        // The release store pairs with the acquire load in manager(): a thread that sees this
        // pointer also sees the store and binding written before it. Publishing earlier would let
        // store() return a half-made state.
        m_manager.store(published, std::memory_order_release);
        DownloadManager::setSharedDownloadManager(published);
        downloadManager.store(published, std::memory_order_release);
        VideoInfoFetcher::setFinishedDownloadsSource([published](qint64 categoryId, const QString& albumId) {
            QList<FinishedDownloadEntry> out;
            const auto list = published->getDownloadDetailsByEqualStatus(kDownloadCompleted, categoryId, albumId, 2);
            if (!list) return out;
            for (const DownloadDetailsPtr& d : *list) {
                out.append(FinishedDownloadEntry{d->albumId(), QString::number(d->categoryId()), d->tvName(), d->picURL(),
                                                 d->vid(), d->tvid(), d->videoDesc(), d->filePath(), d->videoOrder()});
            }
            return out;
        });

        published->importFromOldDB();
        published->autoStartDownload();
        // After the recovery, so the records these make are queued once.
        prepareLeftovers(published);
        UserDefaults& defaults = UserDefaults::standard();
        // The flag is cleared only after the loop has gone through the videos, so a run that ends
        // midway goes through them again at the next start.
        if (defaults.boolForKey(QStringLiteral("NEED_DOWNLOAD_PICS"))) {
            for (const DownloadDetailsPtr& d : published->allDownloadVideos()) published->downloadPic(d);
            defaults.setObject(false, QStringLiteral("NEED_DOWNLOAD_PICS"));
            defaults.synchronize();
        }
        qCInfo(lcApp) << "download manager ready";
    });
}

void AppDownloads::shutdown() {
    // A start-up still running finishes first, so what it made is saved too.
    m_gate->drop();
    // Bounded to five seconds, so a slow start-up cannot hold up the exit for longer. With the
    // start-up dropped there is no manager, hence nothing to stop or save.
    m_startQueue->waitIdle(5000);
    DownloadManager* m = manager();
    if (!m) return;
    m->stopAllDownloads();
    m->saveDB();
}

void AppDownloads::downloadFromDictionary(const QVariantMap& request, int downloadSource) {
    m_routing->downloadFromDictionary(request, downloadSource);
}

DownloadRequestJournal& AppDownloads::journal() {
    // The lock covers only the creation, which the caller's thread and the worker may both
    // attempt. The returned reference outlives the lock because the journal is not replaced before
    // destruction.
    std::lock_guard lock(m_journalMutex);
    if (!m_journal) m_journal = std::make_unique<DownloadRequestJournal>(DownloadRequestJournal::pathIn(Utils::downloadFilePath()));
    return *m_journal;
}

void AppDownloads::prepareToDownload(const QVariantMap& request) {
    // The picks are in the journal's file before this returns (one small
    // write): a program ended before the worker stored their records
    // prepares them at its next start.
    const qint64 id = journal().add(request);
    // Off the caller's thread: the preparation asks the service synchronously
    // and takes the store's lock. Queued behind the start-up, a request made
    // before the manager is ready reaches it too.
    release();
    m_startQueue->post([this, request, id] {
        DownloadManager* m = manager();
        // No manager (a start-up dropped at the end): kept for the next start.
        if (!m) return;
        m->prepareToDownload(request);
        // Removed only after the manager has taken the request. If the program ends between the
        // two steps, the entry stays and is replayed at the next start.
        journal().remove(id);
    });
}

void AppDownloads::prepareLeftovers(DownloadManager* manager) {
    // Each request is copied and marked as replayed, so the manager can tell it from a fresh one.
    // Entries are removed one by one, each after its own preparation, so an interruption leaves
    // the rest for a later start.
    for (const DownloadRequestJournal::Entry& e : journal().takeLeftByEarlierRun()) {
        QVariantMap request = e.request;
        request.insert(QLatin1String(DownloadNotification::kReplayedRequestKey), true);
        manager->prepareToDownload(request);
        journal().remove(e.id);
    }
}

void AppDownloads::onSearchDownload(const QString& json) { m_routing->onSearchDownload(json); }

void AppDownloads::onPlayListSelection(const QString& json) { m_routing->onPlayListSelection(json); }
