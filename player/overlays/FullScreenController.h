#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class PlayerWindowController;
class TopToolBarView;

// The player's own full screen: the window takes the screen, without its
// title bar and above other windows, the picture fills it with the top tool
// bar over it (not while an advertisement plays: the picture then leaves the
// lowest 50 points to the controls and keeps zoom 100). Leaving puts the
// window, the engine's zoom and scale and the level back. The type code
// ("1" to "4") goes to the usage event. Main thread.
class FullScreenController {
public:
    struct Hooks {
        // The window is pinned by its always-on-top button.
        std::function<bool()> isPinned;
        // The tips over the window to hide on leaving (time, button and title-button tips).
        std::function<void()> hideTips;
        // The screen's frame (the window's screen by default).
        std::function<QRect()> screenFrame;
    };

    FullScreenController(PlayerWindowController& controller, TopToolBarView* topToolBar, Hooks hooks);

    void enterFullScreen(const QString& type);
    void exitFullScreen(const QString& type);
    void toggle(const QString& type);
    bool isFullScreen() const;

    // Where the picture lies in the window now.
    QRect videoFrame() const;
    // An advertisement started or ended while in full screen.
    void setAdLayout(bool adRunning);
    bool isAdLayout() const { return m_adLayout; }
    QRect prePlayerRect() const { return m_prePlayerRect; }
    TopToolBarView* topToolBar() const { return m_topToolBar; }
    // Puts the tool bar over the top of the picture and shows it.
    void showTopToolBar();

private:
    PlayerWindowController& m_c;
    QPointer<TopToolBarView> m_topToolBar;
    Hooks m_hooks;
    QRect m_prePlayerRect;
    bool m_adLayout = false;
};
