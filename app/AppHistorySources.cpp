/*
 * Fills the history panel's set of callbacks, so the panel itself knows nothing of the store, the
 * favourites service or the player. Record calls go to a worker, and a fetched list comes back on
 * the main thread; favourites calls go straight to the engine. The record store is held by raw
 * pointer and must outlive the queued work, while the engine and the player are held weakly.
 */
#include "app/AppHistorySources.h"

#include "foundation/AppGlobals.h"
#include "foundation/AppLog.h"
#include "foundation/UserInfo.h"
#include "history/FavouriteEngine.h"
#include "history/PlayRecordDBManager.h"
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"
#include "player/PlayerController.h"

#include <QDesktopServices>
#include <QPointer>

HistoryPanelSources makeHistoryPanelSources(PlayRecordDBManager* records, FavouriteEngine* favourites,
                                            PlayerController* player) {
    HistoryPanelSources s;
    s.fetchRecords = [records](bool longOnly, std::function<void(HistoryPanelSources::Records)> done) {
        dispatchGlobal([records, longOnly, done = std::move(done)] {
            // The sign-in state is read when the worker runs, not when the panel asked. A missing
            // list reaches the panel as an empty one.
            const auto list = records->fetechPlayRecordsByLoginStatus(isSignedIn.load(), longOnly);
            dispatchMain([done, list] { done(list.value_or(HistoryPanelSources::Records())); });
        });
    };
    // QPointer turns null when the engine is destroyed, and the callbacks below then do nothing.
    QPointer<FavouriteEngine> engine(favourites);
    auto logFailure = [](const char* what) {
        // Keeps only the character pointer, so the text passed in must live as long as the
        // request; the string literals used here do.
        return [what](const HttpResponse& failure) {
            qCWarning(lcApp) << what << "failed:" << failure.status << failure.errorString;
        };
    };
    s.fetchFavourites = [engine, logFailure](std::function<void(HistoryPanelSources::Favourites)> done) {
        if (engine) engine->getAllSubscriptions(done, logFailure("favourites list"));
    };
    s.unsubscribe = [engine, logFailure](const FavouriteItem& item) {
        // The list handed back on success is ignored, so the panel has to update its own rows.
        if (engine) engine->unSubscribe(item, [](const QList<FavouriteItem>&) {}, logFailure("unsubscribe"));
    };
    s.deleteAllFavourites = [engine, logFailure] {
        if (engine) engine->deleteAllSubscriptions([](const QList<FavouriteItem>&) {}, logFailure("clear favourites"));
    };
    s.deleteRecord = [records](const PlayRecordEntity& record) {
        dispatchGlobal([records, record] { records->deletePlayRecord(record); });
    };
    s.deleteAllRecords = [records] { dispatchGlobal([records] { records->deleteAllPlayRecords(); }); };
    QPointer<PlayerController> playback(player);
    s.play = [playback](const QVariantMap& dictionary) {
        if (playback) playback->playMovieByDic(dictionary);
    };
    s.openInBrowser = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    s.moreRecordsUrl = [](int type) {
        const auto user = currentUser();
        // Without a user, or with one that has no cookie, the address is built with an empty
        // cookie.
        const QString cookie = user ? user->authcookie().value_or(QString()) : QString();
        return FavouriteAndPlayHistoryViewController::moreRecordsUrl(type, isSignedIn.load(), cookie);
    };
    s.longVideoFilter = [] { return historyLongVideoFilter.load(); };
    s.setLongVideoFilter = [](bool on) { historyLongVideoFilter = on; };
    return s;
}
