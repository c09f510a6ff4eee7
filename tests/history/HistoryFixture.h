/*
 * Lets tests save play records in a local SQLite store and exchange them with a simulated record
 * service. The store and the engine each hold a pointer to the other, so SetUp links them in both
 * directions and TearDown waits for pending writes before the store is destroyed. save() enters
 * records, settle() waits until the engine has no write left, and fetchAndMerge() brings in the
 * service's records and waits for the notification that follows. The login state and the device id
 * are process-wide, so tests switch them through signIn() and signOut().
 */
#pragma once

// A test home with the simulator serving every host, a play-record store of
// its own wired to an engine of its own, and the app-wide flags reset.

#include "foundation/AppGlobals.h"
#include "platform/NotificationCenter.h"
#include "tests/support/Catalogue.h"
#include "foundation/PlayInfo.h"
#include "history/PlayRecordDBManager.h"
#include "history/PlayRecordEngine.h"
#include "foundation/ServiceConfig.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/SimPlayRecordModule.h"
#include "tests/support/TestEnvironment.h"
#include "foundation/UserInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace history_test {

// Catalogue ids: a TV series (category 2), a film (1) and a dated variety show (6).
inline const QString kSeries = QStringLiteral("202861101");
// An episode id is its album id followed by two digits: 202861101 and 01 give 20286110101.
inline const QString kSeriesEp1 = QStringLiteral("20286110101");
inline const QString kSeriesEp2 = QStringLiteral("20286110102");
inline const QString kSeriesEp3 = QStringLiteral("20286110103");
inline const QString kFilm = QStringLiteral("202861301");
inline const QString kFilmEp = QStringLiteral("20286130101");
inline const QString kDevice = QStringLiteral("device-0001");
inline const QString kUser = QStringLiteral("u1001");
inline const QString kCookie = QStringLiteral("cookie-u1001");
inline const qint64 kStart = 1704067200;  // 2024-01-01, seconds

}  // namespace history_test

class HistoryTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so it has to be checked
        // here before sim is used.
        if (HasFatalFailure()) return;
        // Stops the test unless record requests go to the simulator, so no test can reach a real
        // service.
        ASSERT_EQ(ServiceConfig::instance().host("playRecord"), sim.baseUrl());
        // The cast is not checked at run time. The null test below catches a missing module, but
        // not one of another type.
        module = static_cast<SimPlayRecordModule*>(sim.module("playrecord"));
        ASSERT_NE(module, nullptr);
        deviceId = history_test::kDevice;
        isNetworkReachable = true;
        isSignedIn = false;
        setCurrentUser(std::make_shared<CurrentUserInfo>());
        store = std::make_unique<PlayRecordDBManager>(home.path() + "/PlayRecord/PlayRecord.sqlite");
        ASSERT_TRUE(store->isOpen());
        store->setEngine(&engine);
        // The lambda reads the member on each call, so a test moves the store's time simply by
        // changing clock.
        store->setClock([this] { return QDateTime::fromSecsSinceEpoch(clock); });
        engine.setStore(store.get());
    }
    void TearDown() override {
        // Let answers in flight land before the store goes.
        waitFor([this] { return engine.pendingWrites() == 0; }, 3000);
        store.reset();
        // These globals outlive the fixture; without the reset, the next test in the process would
        // start with this login state.
        isSignedIn = false;
        isNetworkReachable = false;
        setCurrentUser(nullptr);
        deviceId.clear();
        SimulatorTest::TearDown();
    }

    // The user is put in place before the flag goes up, so code that sees isSignedIn also finds
    // the user. signOut() goes the other way round.
    void signIn(const QString& userId = history_test::kUser, const QString& cookie = history_test::kCookie) {
        auto user = std::make_shared<CurrentUserInfo>();
        user->setUserId(userId);
        user->setAuthcookie(cookie);
        setCurrentUser(user);
        isSignedIn = true;
    }
    void signOut() {
        isSignedIn = false;
        setCurrentUser(std::make_shared<CurrentUserInfo>());
    }

    // A play request for an episode; `sourceId` as the player gives it.
    static PlayInfoPtr request(const QString& albumId, const QString& tvId, qint64 categoryId = 2,
                               const QString& sourceId = QStringLiteral("0")) {
        // The texts are derived from the ids, so a record can be recognised by them: tv id
        // 20286110101 gets the name "episode 20286110101" and the vid "vid20286110101".
        auto info = std::make_shared<PlayInfo>();
        info->setAlbumId(albumId);
        info->setTvId(tvId);
        info->setTvName("episode " + tvId);
        info->setVid(KVid{"vid" + tvId, 2});
        info->setCategoryId(categoryId);
        info->setSourceId(sourceId);
        info->setAlbumName("album " + albumId);
        info->setDurationTime(2400);
        return info;
    }
    void save(const QString& albumId, const QString& tvId, float ms, qint64 categoryId = 2,
              const QString& sourceId = QStringLiteral("0")) {
        store->updatePlayRecord(*request(albumId, tvId, categoryId, sourceId), ms);
        // Each save moves the time on by one second, so records saved in a row get distinct,
        // rising times.
        ++clock;
    }

    // Every record of the login state, hidden ones included.
    QList<PlayRecordEntity> all(bool loginStatus) {
        return store->fetechAllPlayRecordsByLoginStatus(loginStatus).value_or(QList<PlayRecordEntity>());
    }
    bool settle() {
        return waitFor([this] { return engine.pendingWrites() == 0; }, 5000);
    }
    // The path is matched as a prefix, so requests to longer paths below it count as well.
    size_t requestCount(const QString& path) const { return sim.requestsTo(path).size(); }
    // Derived from the default cookie; a test that signs in with another cookie needs that
    // cookie's user.
    QString signedInUser() const { return SimPlayRecordModule::signedInUser(history_test::kCookie); }
    QString anonymousUser() const { return SimPlayRecordModule::device(history_test::kDevice); }
    // The simulator's own handling of a path, answered `delayMs` late.
    void delayReplies(const QString& path, int delayMs) {
        // The module handles the request when it arrives, so the service's state changes at once
        // and only the answer is late.
        sim.setHandler("POST", path, [this, delayMs](const SimRequest& r) {
            const SimContext context{sim.catalogue(), sim.baseUrl(), sim.clipsDir()};
            SimReply reply = module->handle(r, context).value_or(SimReply::text("none", 404));
            reply.delayMs = delayMs;
            return reply;
        });
    }
    // Fetches the service's records and waits until they are merged.
    bool fetchAndMerge(int flag, bool loginStatus) {
        int posted = 0;
        QObject receiver;
        // The observer is registered before the fetch, so a notification posted during the call is
        // counted too.
        NotificationCenter::defaultCenter().addObserver("RECORD_DB_UPDATE_DONE", &receiver,
                                                        [&posted](const Notification&) { ++posted; });
        engine.getRecentlyPlayRecordByFlag(flag, loginStatus);
        return waitFor([&posted] { return posted > 0; });
    }
    void failReplies(const QString& path) {
        // The transfer succeeds and only the code in the body reports the failure.
        sim.setReply("POST", path, SimReply::json(QJsonObject{{"code", "E00010"}, {"msg", "service busy"}}));
    }

    SimPlayRecordModule* module = nullptr;
    PlayRecordEngine engine;
    // Declared after engine and therefore destroyed before it, as the store holds the engine's
    // address.
    std::unique_ptr<PlayRecordDBManager> store;
    qint64 clock = history_test::kStart;
};
