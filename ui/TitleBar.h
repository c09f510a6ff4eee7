#pragma once

#include "ui/CustomButton.h"
#include "ui/NamedImageCache.h"
#include "ui/StateImages.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <mutex>

class TitleBarButton;

// What the title bar tells the window that owns it. Every operation is
// optional: the defaults do nothing.
class PlayerTitlebarProtocol {
public:
    virtual ~PlayerTitlebarProtocol() = default;
    virtual void onCloseButtonClicked(QWidget* sender) {}
    virtual void onMinButtonClicked(QWidget* sender) {}
    virtual void onZoomButtonClicked(QWidget* sender) {}
};

// A small title-bar image button: the normal image, or the hover image while
// hovered or pressed (pressed at 0.8 opacity), drawn unscaled at the button's
// lower-left corner. The release sends `clicked` only when it lies inside the
// button.
class TitleBarButton : public CustomButton {
    Q_OBJECT
public:
    explicit TitleBarButton(QWidget* parent = nullptr);

    // Store only; no redraw.
    void setNormalImgeName(const QString& name) { m_stateimges.setNormalimg(name); }
    void setHotImgeName(const QString& name) { m_stateimges.setHotimage(name); }
    QString normalImgeName() const { return m_stateimges.normalimg(); }
    QString hotImgeName() const { return m_stateimges.hotimage(); }
    // 0 normal, 1 hover, 2 pressed.
    quint64 state() const { return m_stateimges.state(); }
    QImage toDrawImg() const { return m_toDrawImg; }

    // Mouse entered / exited without an event, as the button group sends them.
    void mouseEntered();
    void mouseExited();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void setButtonState(quint64 state);

    StateImages m_stateimges;
    QImage m_toDrawImg;
    NamedImageCache m_images;
};

class TitleBarButtonFactory {
public:
    // 0 zoom "max", 1 minimise "min", 2 close "close", 3 full screen
    // "fullscreen"; the hover image is the name followed by "_h".
    // `frame` is in Qt coordinates of the parent.
    static TitleBarButton* createTitleBarButton(const QRect& frame, int type, QWidget* parent = nullptr);
};

// The group of the three title-bar buttons: they hover together.
class TitleBarButtonView : public CustomButton {
    Q_OBJECT
public:
    explicit TitleBarButtonView(QWidget* parent = nullptr);

    // Every button of the group goes to hover, or back to normal.
    void mouseEntered();
    void mouseExited();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override {}
};

// The strip across the top of a self-drawn window: close, minimise and zoom
// at its left end, the title centred, a background image. The window that
// creates it is its delegate. No class here reads the theme: owners push the
// background and the title.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    // `frame` is in Qt coordinates of `parent` (convert given bottom-up
    // frames with Geometry::fromBottomLeft).
    TitleBar(const QRect& frame, float titleSize, PlayerTitlebarProtocol* delegate, QWidget* parent = nullptr);
    ~TitleBar() override;

    // Reads the bar's pictures into the program's picture cache. Safe on a
    // worker: the first picture read also loads Qt's SVG plug-in and library,
    // which the launch would otherwise do on the GUI thread.
    static void preloadPictures();

    float fontSize() const { return m_fontSize; }
    QString titleText() const;
    // No redraw: the caller redraws.
    void setTitleText(const QString& text);
    PlayerTitlebarProtocol* delegate() const { return m_delegate; }
    void setDelegate(PlayerTitlebarProtocol* delegate) { m_delegate = delegate; }
    TitleBarButton* closeButton() const { return m_closeButton; }
    TitleBarButton* minimizeButton() const { return m_minimizeButton; }
    TitleBarButton* zoomButton() const { return m_zoomButton; }
    TitleBarButtonView* titleBarButtonView() const { return m_titleBarButtonView; }
    bool isFullScreen() const { return m_isFullScreen.load(); }
    void setIsFullScreen(bool fullScreen) { m_isFullScreen.store(fullScreen); }
    QImage background() const;
    // No redraw: the caller redraws.
    void setBackground(const QImage& image);

    // Builds and places the three buttons; subclasses replace it.
    virtual void prepareButtons();
    // The three buttons' action.
    void onButtonClicked(QWidget* sender);
    // A hook for subclasses and owners.
    virtual void reLayout() {}
    bool acceptsFirstResponder() const { return true; }
    // Dragging the bar moves the window, except in full screen.
    bool mouseDownCanMoveWindow() const { return !isFullScreen(); }

    // The title as drawn within `maxWidth`: whole when it fits, else cut from
    // its end and followed by "...".
    static QString fittedTitle(const QString& title, const QFont& font, qreal maxWidth);
    // "HiraginoSansGB-W6" at `size`, or the system font when there is none.
    static QFont titleFont(float size);

protected:
    // For subclasses: the construction without the button set, which the
    // subclass's constructor completes with completeConstruction().
    struct DeferredConstruction {};
    TitleBar(const QRect& frame, float titleSize, PlayerTitlebarProtocol* delegate, QWidget* parent,
             DeferredConstruction);
    // prepareButtons() as the most derived class has it, then the background.
    void completeConstruction();

    void setFontSizeValue(float size) { m_fontSize = size; }

    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    float m_fontSize = 0;
    mutable std::mutex m_mutex;
    QString m_titleText;
    QImage m_background;
    PlayerTitlebarProtocol* m_delegate = nullptr;
    QPointer<TitleBarButton> m_closeButton;
    QPointer<TitleBarButton> m_minimizeButton;
    QPointer<TitleBarButton> m_zoomButton;
    QPointer<TitleBarButtonView> m_titleBarButtonView;
    std::atomic<bool> m_isFullScreen{false};
    bool m_dragging = false;
    QPoint m_dragOffset;
};
