#pragma once

#include <functional>

class PlayerEngine;

// The picture settings of the player: skipping openings and endings, the
// picture scale and the zoom. Main thread.
class PictureSettings {
public:
    struct Hooks {
        std::function<PlayerEngine*()> engine;
        // The zoom usage event (sent only for an online or downloaded video).
        std::function<void()> announceZoom;
    };

    explicit PictureSettings(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // Read from the user defaults when the window loads.
    void load();
    bool isSkipTitleTrailer() const { return m_skipTitleTrailer; }
    void setIsSkipTitleTrailer(bool skip) { m_skipTitleTrailer = skip; }
    int videoScale() const { return m_videoScale; }
    void setVideoScale(int scale) { m_videoScale = scale; }

    // The settings dialog's choices: applied to the engine and remembered.
    void setSkipTitleTrailer(bool skip);
    void setPlayerScale(int scale);
    // 0 50 %, 1 75 %, 2 100 % with the chosen scale; anything else fills the screen.
    void setPlayerZoom(int zoom);

    struct ZoomCalls {
        int percent;
        int scale;
    };
    static ZoomCalls zoomCalls(int zoom, int videoScale);

private:
    PlayerEngine* engine() const { return m_hooks.engine ? m_hooks.engine() : nullptr; }

    Hooks m_hooks;
    bool m_skipTitleTrailer = true;
    int m_videoScale = 0;
};
