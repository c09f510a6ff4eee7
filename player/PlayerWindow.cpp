/*
 * Builds the borderless player window and passes its input and its closing on as notifications and
 * calls to the owner's handlers. The title bar is not made by the constructor but by
 * awakeFromNib(), and follows the window's width on each resize. Closing a shown window posts the
 * notification, clears the active flag and calls the owner, in that order, while the window is
 * still visible.
 */
#include "player/PlayerWindow.h"

#include "foundation/AppGlobals.h"
#include "platform/NotificationCenter.h"
#include "ui/WindowEventFilters.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QWheelEvent>

namespace {
constexpr int kTitleBarHeight = 30;
}

PlayerWindow::PlayerWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    // Closing the player only ends the video, never the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(480, 270);
    resize(800, 500);
}

PlayerWindow::~PlayerWindow() { WindowEventFilters::windowDestroying(this); }

void PlayerWindow::awakeFromNib() {
    createAndAddTitleBar();
}

void PlayerWindow::createAndAddTitleBar() {
    // A second call keeps the bar that is there.
    if (m_titleBar) return;
    auto* bar = new TitleBar(QRect(0, 0, width(), kTitleBarHeight), 14, this, this);
    m_titleBar = bar;
    // Needed when the window is already shown: a child added then stays hidden until it is shown
    // itself.
    bar->show();
    bar->raise();
}

void PlayerWindow::windowDidResize() {
    // A resize can come before awakeFromNib() has made the bar.
    if (m_titleBar) m_titleBar->setGeometry(0, 0, width(), kTitleBarHeight);
}

void PlayerWindow::setStatusLevel(bool status) {
    if (isAtStatusLevel() == status) return;
    // Changing a shown window's flags hides it.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, status);
    if (visible) show();
}

void PlayerWindow::setTitle(const QString& title) {
    setWindowTitle(title);
    if (m_titleBar) {
        m_titleBar->setTitleText(title);
        m_titleBar->update();
    }
}

void PlayerWindow::onCloseButtonClicked(QWidget*) {
    close();
}

void PlayerWindow::onMinButtonClicked(QWidget*) {
    showMinimized();
}

void PlayerWindow::onZoomButtonClicked(QWidget*) {
    // A set handler takes over completely, the full-screen mark included.
    if (m_fullScreen) {
        m_fullScreen();
        return;
    }
    // This is the class's own mark, not QWidget's state, so it has to be set along with each
    // change.
    if (isFullScreen()) {
        setIsFullScreen(false);
        showNormal();
    } else {
        setIsFullScreen(true);
        showFullScreen();
    }
}

void PlayerWindow::onFullScreenButtonClicked(QWidget* sender) {
    onZoomButtonClicked(sender);
}

void PlayerWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    windowDidResize();
    if (m_resized) m_resized();
}

void PlayerWindow::keyPressEvent(QKeyEvent* e) {
    QVariantMap value;
    value.insert(QStringLiteral("key"), e->key());
    value.insert(QStringLiteral("modifiers"), int(e->modifiers()));
    value.insert(QStringLiteral("text"), e->text());
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_WINDOW_KEYDOWN"), this,
                                             {{QStringLiteral("value"), value}});
    e->accept();
}

void PlayerWindow::wheelEvent(QWheelEvent* e) {
    // QWidget's version marks the event ignored, so an accept made by the handler does not last.
    if (m_wheel) m_wheel(e);
    QWidget::wheelEvent(e);
}

void PlayerWindow::closeEvent(QCloseEvent* e) {
    // Closing a window that is not shown has nothing to leave.
    if (!isVisible()) {
        e->accept();
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("PLAYER_CLOSEWINDOW"), this);
    isPlayerWindowActive.store(false);
    if (m_willClose) m_willClose();
    // Accepting makes Qt hide the window. WA_DeleteOnClose is not set here, so the object stays.
    e->accept();
}
