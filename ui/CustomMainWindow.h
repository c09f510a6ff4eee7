#pragma once

#include "ui/TitleBar.h"

#include <QMargins>
#include <QPointer>
#include <QSizeGrip>
#include <QWidget>

#include <functional>

// The main window's frame: a frameless, see-through window with its own
// TitleBar along the top edge, whose delegate it is. Its close button hides
// the application, zoom toggles full screen, minimise miniaturises. Key
// presses that reach the window itself are posted as "MAIN_WINDOW_KEYDOWN"
// (user info "value": {"key", "modifiers", "text"}).
//
// A window built as an interface description would be: construct it, then
// call awakeFromNib(), which makes the title bar and follows resizes.
//
// With a shadow (setHasShadow) on a desktop that composes windows, the window
// is larger than its frame by the shadow's margin: the frame (frameRect(),
// where the content view lies) is what the window shows as itself, and the
// margin around it takes the shadow and resizing drags. Without a shadow the
// frame is the whole window.
class CustomMainWindow : public QWidget, public PlayerTitlebarProtocol {
    Q_OBJECT
public:
    // `contentRect` is the window's size (and position, when not empty).
    explicit CustomMainWindow(const QRect& contentRect = QRect(), QWidget* parent = nullptr);
    ~CustomMainWindow() override;

    virtual void awakeFromNib();
    // A 50-high bar across the top, title size 15, above the other subviews.
    virtual void createAndAddTitleBar();
    // The bar spans the top edge at the new size.
    virtual void windowDidResize();

    // The window's own content view, filling its frame.
    QWidget* contentView() const { return m_contentView; }
    // Makes `view` the content view (the window owns it); the old one is
    // returned to the caller, unparented.
    QWidget* setContentView(QWidget* view);

    TitleBar* titleBar() const { return m_titleBar; }
    void setTitleBar(TitleBar* bar) { m_titleBar = bar; }
    // The owner's full-screen flag; the window never changes it itself.
    bool isFullScreenMode() const { return m_isFullScreen; }
    void setIsFullScreen(bool fullScreen) { m_isFullScreen = fullScreen; }

    // The window title, then the bar's title, redrawn.
    void setTitle(const QString& title);

    void onCloseButtonClicked(QWidget* sender) override;
    void onMinButtonClicked(QWidget* sender) override;
    void onZoomButtonClicked(QWidget* sender) override;
    void onFullScreenButtonClicked(QWidget* sender);
    // Posts "MAINWINDOW_WILL_CLOSE", then hides the application.
    void hiddleWindow();
    void toggleFullScreen();

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }

    // The shadow around the frame; shown only where the desktop composes
    // windows, and never in full screen or maximised.
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool shadow);
    // The margin the shadow takes now (none without a shown shadow).
    QMargins shadowMargins() const { return m_shadowMargins; }
    // The part of the window that shows as the window: all of it but the
    // shadow's margin.
    QRect frameRect() const { return rect().marginsRemoved(m_shadowMargins); }
    QSize frameSize() const { return frameRect().size(); }
    // Resizes the window so that its frame gets `size`.
    void resizeFrame(const QSize& size);
    void setMinimumFrameSize(const QSize& size);

    // The resize indicator in the frame's lower-right corner.
    bool showsResizeIndicator() const { return m_showsResizeIndicator; }
    void setShowsResizeIndicator(bool shows);
    QSizeGrip* resizeIndicator() const { return m_sizeGrip; }

    // How the application is hidden; by default every visible top-level
    // window is minimised (they stay open and come back when shown again).
    using ApplicationHider = std::function<void(QWidget* sender)>;
    static void setApplicationHider(ApplicationHider hider);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

    bool followsResize() const { return m_followsResize; }
    void setFollowsResize(bool follows) { m_followsResize = follows; }
    bool movableByWindowBackground() const { return m_movableByBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByBackground = movable; }
    // The corner radius of the frame the shadow follows.
    void setFrameCornerRadius(qreal radius) { m_frameRadius = radius; }

private:
    // Lays the frame's children out again after the shadow margin changed.
    void updateShadowMargins();
    void placeFrameChildren();
    // The window edges a press at `pos` in the shadow margin resizes.
    Qt::Edges resizeEdgesAt(const QPoint& pos) const;

    QPointer<QWidget> m_contentView;
    QPointer<TitleBar> m_titleBar;
    bool m_isFullScreen = false;
    bool m_followsResize = false;
    bool m_movableByBackground = true;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_hasShadow = false;
    QMargins m_shadowMargins;
    qreal m_frameRadius = 0;
    QSize m_minimumFrameSize;
    bool m_showsResizeIndicator = true;
    QPointer<QSizeGrip> m_sizeGrip;
};

// An opaque black window without shadow.
class PCWindow : public QWidget {
    Q_OBJECT
public:
    explicit PCWindow(const QRect& contentRect = QRect(), QWidget* parent = nullptr);
};

// A borderless, see-through window that can become key, whatever style it
// was asked for: only its content shows.
class CornerRadiusWindow : public QWidget {
    Q_OBJECT
public:
    explicit CornerRadiusWindow(const QRect& contentRect = QRect(), QWidget* parent = nullptr,
                                Qt::WindowFlags ignoredStyle = {});
    bool canBecomeKeyWindow() const { return true; }
};
