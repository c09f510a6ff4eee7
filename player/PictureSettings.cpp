/*
 * Keeps the user's skip, scale and zoom choices and applies them to the engine. Skip and scale are
 * also written to the user defaults and read back by load(), which does not touch the engine; zoom
 * is neither stored nor remembered.
 */
#include "player/PictureSettings.h"

#include "platform/UserDefaults.h"
#include "player/PlayerEngine.h"

namespace {

const QString kSkipKey = QStringLiteral("ISSKIPTITLETRAILER");
const QString kScaleKey = QStringLiteral("VIDEOSCALE");

}  // namespace

void PictureSettings::load() {
    UserDefaults& defaults = UserDefaults::standard();
    // Skipping is on until the user has made a choice, hence the test for the key.
    m_skipTitleTrailer = defaults.contains(kSkipKey) ? defaults.boolForKey(kSkipKey) : true;
    m_videoScale = int(defaults.integerForKey(kScaleKey));
}

void PictureSettings::setSkipTitleTrailer(bool skip) {
    // Without an engine the choice is still kept and stored.
    if (PlayerEngine* e = engine()) {
        e->SetSkipTitles(skip);
        e->SetSkipTrailer(skip);
    }
    m_skipTitleTrailer = skip;
    UserDefaults::standard().setObject(skip ? 1 : 0, kSkipKey);
}

void PictureSettings::setPlayerScale(int scale) {
    if (PlayerEngine* e = engine()) e->SetVideoScale(scale);
    m_videoScale = scale;
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(scale, kScaleKey);
    defaults.synchronize();
}

// Zoom 1 with scale 2 gives {75, 2}. Any value outside 0 to 2 gives {100, 3}, ignoring the chosen
// scale.
PictureSettings::ZoomCalls PictureSettings::zoomCalls(int zoom, int videoScale) {
    switch (zoom) {
    case 0: return {50, videoScale};
    case 1: return {75, videoScale};
    case 2: return {100, videoScale};
    default: return {100, 3};
    }
}

void PictureSettings::setPlayerZoom(int zoom) {
    const ZoomCalls calls = zoomCalls(zoom, m_videoScale);
    if (PlayerEngine* e = engine()) {
        e->Zoom(calls.percent);
        // m_videoScale stays unchanged, so going back to zoom 0, 1 or 2 restores the scale the
        // user chose.
        e->SetVideoScale(calls.scale);
    }
    if (m_hooks.announceZoom) m_hooks.announceZoom();
}
