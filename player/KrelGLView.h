#pragma once

#include "engines/krelsdk/KrelPlayerView.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <optional>

// The picture of the player window: the engine's view plus the player's own
// pointer handling. Clicks, double clicks and pointer movement are posted as
// notifications ("PLAYER_VIEW_SINGLECLICKED", "PLAYER_VIEW_DOUBLECLICKED",
// "PLAYER_VIEW_MOUSE_ENTERED", "PLAYER_VIEW_MOUSE_EXITED",
// "PLAYER_VIEW_MOUSE_MOVED", each with the view as object); dragging the
// picture moves the window outside full screen (a drag is not a click); a
// dropped ".srt" file is posted as "DRAG_SUBTITLE_FILE", any other file is
// offered for playback after a confirmation.
class KrelGLView : public KrelPlayerView {
    Q_OBJECT
public:
    explicit KrelGLView(QWidget* parent = nullptr);

    // Whether the picture is shown. Where there is no display (the offscreen
    // platform) the GL surface stays off screen whatever it is asked: the
    // picture cannot be drawn there and a shown surface brings the platform
    // down; isPictureShown() still follows show() and hide().
    void setVisible(bool visible) override;
    bool isPictureShown() const { return m_pictureShown; }
    static bool hasVideoOutput();

    bool isFullScreen() const { return m_isFullScreen; }
    void setIsFullScreen(bool fullScreen) { m_isFullScreen = fullScreen; }

    // Who plays a dropped video that the user confirmed (path, source "02").
    using DropHandler = std::function<void(const QString& path, const QString& source)>;
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }

    // The wait before a single click counts (the system's double-click
    // interval by default).
    void setDoubleClickInterval(int ms) { m_doubleClickMs = ms; }
    int doubleClickInterval() const;
    bool isSingleClickPending() const { return m_singleClickTimer.isActive(); }

    // What a drop does with the first of `paths`; answers whether it was
    // taken (a subtitle or a confirmed video).
    bool handleDroppedPaths(const QStringList& paths);
    // The confirmation text for a dropped video.
    static QString dropConfirmationText(const QString& path);

    void postSingleMouseClickEvent();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void pressed(QMouseEvent* e, int clickCount);
    bool isInKeyWindow() const;

    bool m_pictureShown = false;
    bool m_isFullScreen = false;
    // The pointer's offset inside the window at the last press.
    std::optional<QPoint> m_dragStartPoint;
    QPoint m_pressGlobal;
    bool m_dragged = false;
    int m_clickCount = 0;
    QElapsedTimer m_lastPress;
    int m_doubleClickMs = -1;
    QTimer m_singleClickTimer;
    DropHandler m_dropHandler;
};
