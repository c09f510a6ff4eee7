#pragma once

#include "player/overlays/ADMaskView.h"
#include "player/overlays/AdOverlayViews.h"
#include "player/overlays/BubbleTipView.h"
#include "player/overlays/ControlButtonTips.h"
#include "player/overlays/FullScreenController.h"
#include "player/overlays/PlaybackNotices.h"
#include "player/overlays/PlayerTipsStrip.h"
#include "player/overlays/PlayerTipsView.h"
#include "player/overlays/SubAdView.h"
#include "player/overlays/TitleButtons.h"
#include "player/overlays/TitleTrailerView.h"
#include "player/overlays/TopToolBarView.h"

#include <QObject>
#include <QPointer>

#include <memory>

class ADMaskView;
class AdOverlayViews;
class BubbleTipView;
class PlayControlTipsView;
class PlayerSetting;
class PlayerTipsView;
class PlayerWindow;
class PlayerWindowController;
class QLabel;
class SubAdView;
class TitleTrailerView;
class TopToolBarView;
class UserDefaults;

// The player window's notices and its other surfaces beside the control bar:
// the tips strip, the opening and ending label and the one-time bubbles, the
// full screen with its top tool bar, the advertisement views, the tips over
// the control-bar and title-bar buttons, the title buttons and the settings
// dialog. Made with the window; it follows the controller's reports.
class PlayerChrome : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The system version the button tips need (the identity's by default).
        std::function<QString()> systemVersion;
        // Runs a dialog modally (the settings and the feedback dialog); by
        // default their own modal run. Tests answer without a run.
        std::function<void(PlayerSetting&)> runSettings;
        std::function<void()> runFeedback;
        std::function<QRect()> screenFrame;
    };

    PlayerChrome(PlayerWindowController& controller, PlayerWindow* window, UserDefaults* defaults, Hooks hooks = {});
    ~PlayerChrome() override;
    void setHooks(Hooks hooks);

    PlayerTipsStrip& tips() { return *m_tips; }
    PlaybackNotices& notices() { return *m_notices; }
    FullScreenController& fullScreen() { return *m_fullScreen; }
    TitleButtons& titleButtons() { return *m_titleButtons; }
    AdOverlayViews* adViews() const { return m_adViews.get(); }
    ADMaskView* adMask() const { return m_adMask; }
    SubAdView* pauseAd() const { return m_pauseAd; }
    TopToolBarView* topToolBar() const { return m_topToolBar; }
    BubbleTipView* bubble() const { return m_bubble; }
    PlayControlTipsView* buttonTip() const { return m_buttonTip; }
    TitleTrailerView* label() const { return m_label; }
    // The zoom the tool bar holds (2, 100 %, until chosen).
    int customPlayerZoom() const;

    // The window changed its size or what it shows.
    void relayout();
    // A new video: the tips, notices, bubbles and advertisement views go.
    void hideViewsForInit();
    // The control bar's settings button: the dialog, for as long as it is open.
    void openSettings();
    // The coding the dialog left chosen: the engine switches when it changed.
    void applyCoding(bool h265);
    // A renderer was found: the casting bubble, once.
    void showCastingBubble();
    // The tip over a control-bar button for the pointer at `p` in the bar.
    void showPlayControlButtonTips(const QPointF& p);
    void hidePlayControlButtonTips();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resumeNoticeWanted();
    void progress(qint64 position);
    void playerStarted();
    QRect pictureArea() const;
    QRect sliderFrameInWindow() const;

    PlayerWindowController& m_c;
    QPointer<PlayerWindow> m_window;
    UserDefaults* m_defaults;
    Hooks m_hooks;
    QPointer<PlayerTipsView> m_tipsView;
    QPointer<TitleTrailerView> m_label;
    QPointer<BubbleTipView> m_bubble;
    QPointer<TopToolBarView> m_topToolBar;
    QPointer<ADMaskView> m_adMask;
    QPointer<SubAdView> m_pauseAd;
    QPointer<PlayControlTipsView> m_buttonTip;
    QPointer<QLabel> m_titleButtonTip;
    std::unique_ptr<PlayerTipsStrip> m_tips;
    std::unique_ptr<PlaybackNotices> m_notices;
    std::unique_ptr<FullScreenController> m_fullScreen;
    std::unique_ptr<AdOverlayViews> m_adViews;
    std::unique_ptr<TitleButtons> m_titleButtons;
};
