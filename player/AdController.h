#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class AdOverlayPort;
class PlayerEngine;

// The player's side of the engine's advertisements: the engine's
// advertisement callback, the countdown and click-through address, the skip
// panel's commands and the pause advertisement with its reports.
//
// onAdCallBack() runs on the engine's thread; it reads what it needs at once
// and carries the rest to the main thread. Everything else is main thread.
class AdController {
public:
    enum Command { CountDown = 0, SkipOpened = 1, Click = 2, ClickQuery = 3, SkipOpened2 = 7, SkipClosed = 8,
                   SkipPictureClicked = 9, PauseAdReport = 13 };
    enum PauseAction { Shown = 1, Clicked = 2, PictureFailed = 3, EndedByEngine = 4 };
    static constexpr int kUrlBufferSize = 1024;

    struct Hooks {
        std::function<PlayerEngine*()> engine;
        // Queues work to the main thread (dropped when the player is gone).
        std::function<void(std::function<void()>)> toMain;
        std::function<AdOverlayPort*()> overlay;
        std::function<bool()> isFullScreen;
        std::function<int()> videoViewWidth;
        std::function<int()> coreState;
        std::function<void()> togglePause;
        std::function<void()> toggleResume;
        // The zoom chosen in the full-screen tool bar, applied after an advertisement.
        std::function<void()> applyCustomZoom;
        // The playing video may be downloaded.
        std::function<bool()> isDownloadable;
        std::function<void()> announceAdStart;
        std::function<void()> announceAdEnd;
        // Loads a picture off the main thread; `done` runs on the main thread
        // with a null image when it failed.
        std::function<void(const QUrl&, std::function<void(const QImage&)>)> loadPicture;
        // Opens an address in the web browser.
        std::function<void(const QUrl&)> openUrl;
        std::function<void(const QString& key)> showTip;
    };

    explicit AdController(Hooks hooks);
    ~AdController();

    // The engine's callback (engine thread).
    void onAdCallBack(int type, void* param1, void* param2);

    // Remaining advertisement time in whole seconds.
    int getAdCountDownTime();
    // The click-through address; `click` when the user really clicked. Only
    // http and https addresses; empty otherwise.
    QUrl getADClickUrl(bool click);
    // The overlay was clicked: its address opens in the browser.
    void adClicked();
    void skipAdButtonClicked();
    void continueAdWhenCloseSkipAdView();
    void sendPausedAdPingback(int action);
    void sendClickSkipAdViewPingback();
    // The pause advertisement's picture was clicked.
    void pauseAdClicked();
    void showSkipAdTipView();

    QVariantMap adPingbackInfo() const { return m_adPingbackInfo; }
    bool isSkipAdViewHidden() const { return m_isSkipAdViewHidden; }
    bool isPauseAdViewHidden() const { return m_isPauseAdViewHidden; }
    void setIsSkipAdViewHidden(bool hidden) { m_isSkipAdViewHidden = hidden; }
    void setIsPauseAdViewHidden(bool hidden) { m_isPauseAdViewHidden = hidden; }

    // The report of command 13: the entries in their order, up to the first
    // one missing.
    static QByteArray pauseAdReport(const QVariantMap& info, int action);
    // Only web addresses are followed.
    static QUrl webAddress(const QString& text);

private:
    void adStarted(int countDownMs, int slot);
    void adEnded(int slot);
    void clickUrlChanged();
    void pauseAdOffered(const QVariantMap& offered);
    int countDownMs();
    PlayerEngine* engine() const { return m_hooks.engine ? m_hooks.engine() : nullptr; }
    AdOverlayPort* overlay() const;

    Hooks m_hooks;
    std::unique_ptr<AdOverlayPort> m_quietOverlay;
    QVariantMap m_adPingbackInfo;
    bool m_isSkipAdViewHidden = true;
    bool m_isPauseAdViewHidden = true;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
