#pragma once

#include "ui/TitleBar.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// The player window: borderless and black, with its own title bar along the
// top (30 high, title size 14). Every key press is posted as
// "PLAYER_WINDOW_KEYDOWN" (user info "value": {"key", "modifiers", "text"})
// and goes no further. Closing posts "PLAYER_CLOSEWINDOW", clears the
// player-window-active flag and tells the owner (which stops the video); the
// window is only hidden and shown again for the next video.
class PlayerWindow : public QWidget, public PlayerTitlebarProtocol {
    Q_OBJECT
public:
    explicit PlayerWindow(QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // Makes the title bar.
    void awakeFromNib();
    void createAndAddTitleBar();
    void windowDidResize();

    TitleBar* titleBar() const { return m_titleBar; }
    bool isFullScreen() const { return m_isFullScreen; }
    void setIsFullScreen(bool fullScreen) { m_isFullScreen = fullScreen; }
    // Above the windows of other applications (the status level) or not; a
    // shown window stays shown.
    void setStatusLevel(bool status);
    bool isAtStatusLevel() const { return windowFlags() & Qt::WindowStaysOnTopHint; }

    // The window title, then the title bar's, redrawn.
    void setTitle(const QString& title);

    // Run when the window closes, before it is hidden.
    void setWillCloseHandler(std::function<void()> handler) { m_willClose = std::move(handler); }
    // Run after the window changed its size.
    void setResizeHandler(std::function<void()> handler) { m_resized = std::move(handler); }
    // What the zoom and full-screen buttons do; by default full screen is
    // toggled.
    void setFullScreenHandler(std::function<void()> handler) { m_fullScreen = std::move(handler); }
    // Every scroll event inside the window (the trackpad gestures).
    void setWheelHandler(std::function<void(QWheelEvent*)> handler) { m_wheel = std::move(handler); }

    void onCloseButtonClicked(QWidget* sender) override;
    void onMinButtonClicked(QWidget* sender) override;
    void onZoomButtonClicked(QWidget* sender) override;
    void onFullScreenButtonClicked(QWidget* sender);

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    QPointer<TitleBar> m_titleBar;
    bool m_isFullScreen = false;
    std::function<void()> m_willClose;
    std::function<void()> m_resized;
    std::function<void()> m_fullScreen;
    std::function<void(QWheelEvent*)> m_wheel;
};
