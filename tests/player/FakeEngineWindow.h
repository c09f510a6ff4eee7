#pragma once

// A player window controller whose engine object is a recording fake, and a
// small online video for it to play.

#include "player/PlayerWindowController.h"
#include "tests/player/FakePlayerEngine.h"

#include <memory>

// `engine` points at the fake once the window has loaded (it is made then).
inline void useFakeEngine(PlayerWindowController& pwc, FakePlayerEngine*& engine) {
    pwc.setEngineFactory([&engine] {
        auto fake = std::make_unique<FakePlayerEngine>();
        engine = fake.get();
        return fake;
    });
}

inline PlayInfoPtr onlineVideo(const QString& albumId, const QString& tvId) {
    auto info = std::make_shared<PlayInfo>();
    info->setAlbumId(albumId);
    info->setTvId(tvId);
    info->setVid(KVid{QStringLiteral("v1")});
    info->setPlaySource(QStringLiteral("01"));
    return info;
}

// Album 202861101 for sale, playing (state 16, the engine's core ready).
inline void playPaidVideo(PlayerWindowController& pwc, FakePlayerEngine* engine) {
    const PlayInfoPtr info = onlineVideo(QStringLiteral("202861101"), QStringLiteral("20286110101"));
    info->setIsPurchase(true);
    pwc.playMovieByInfo(info, false);
    engine->setState(16);
    engine->setCore(1);
}
