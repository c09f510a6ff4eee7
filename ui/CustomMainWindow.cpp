/*
 * Keeps a frameless window that may be larger than what it shows: layout works on frameRect(), and
 * m_shadowMargins is what separates that from the window's own rectangle. Showing, window state
 * changes and setHasShadow() lead to updateShadowMargins(), which recomputes the margins and
 * refits the window. resizeEvent() lays out the children and, once awakeFromNib() has run, the
 * title bar. Left presses become a resize in the margin or a move elsewhere. The application hider
 * is process-wide and guarded by a mutex.
 */
#include "ui/CustomMainWindow.h"

#include "ui/Geometry.h"
#include "platform/NotificationCenter.h"
#include "ui/UiLog.h"
#include "ui/WindowEventFilters.h"
#include "ui/WindowShadow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QWindow>

#include <mutex>

namespace {

std::mutex& hiderMutex() {
    static std::mutex m;
    return m;
}

CustomMainWindow::ApplicationHider& hiderSlot() {
    static CustomMainWindow::ApplicationHider hider;
    return hider;
}

// Hidden windows are left out because showMinimized() would bring them up as minimised windows.
void minimiseEveryWindow(QWidget*) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->isMinimized()) w->showMinimized();
    }
}

// An empty rectangle changes nothing. An origin of (0, 0) counts as no position: (0, 0, 800, 600)
// only resizes, while (100, 50, 800, 600) also moves the window to (100, 50).
void applyContentRect(QWidget* window, const QRect& contentRect) {
    if (contentRect.isEmpty()) return;
    window->resize(contentRect.size());
    if (!contentRect.topLeft().isNull()) window->move(contentRect.topLeft());
}

}  // namespace

// --- CustomMainWindow ---------------------------------------------------------------

CustomMainWindow::CustomMainWindow(const QRect& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    applyContentRect(this, contentRect);
    m_contentView = new QWidget(this);
    m_contentView->setGeometry(rect());
    m_sizeGrip = new QSizeGrip(this);
    placeFrameChildren();
}

CustomMainWindow::~CustomMainWindow() { WindowEventFilters::windowDestroying(this); }

void CustomMainWindow::setHasShadow(bool shadow) {
    if (m_hasShadow == shadow) return;
    m_hasShadow = shadow;
    updateShadowMargins();
}

void CustomMainWindow::updateShadowMargins() {
    const bool shown = m_hasShadow && !isFullScreen() && !isMaximized() && WindowShadow::isCompositingActive();
    const QMargins margins = shown ? WindowShadow::margins() : QMargins();
    if (margins == m_shadowMargins) return;
    const bool keepFrame = !isFullScreen() && !isMaximized();
    // Taken before m_shadowMargins changes, since frameRect() subtracts the old margins. With
    // margins going from 0 to 10 on each side, a frame at (100, 100) of 800 x 600 gives a window
    // at (90, 90) of 820 x 620.
    const QRect frame = frameRect().translated(pos());
    m_shadowMargins = margins;
    if (keepFrame) {
        // The frame stays where it is and keeps its size; the window grows
        // or shrinks around it.
        if (m_minimumFrameSize.isValid()) setMinimumSize(m_minimumFrameSize.grownBy(margins));
        // The minimum is set first: when the margins shrink, the old larger minimum would stop the
        // window from shrinking with them.
        setGeometry(frame.marginsAdded(margins));
    }
    placeFrameChildren();
    update();
}

void CustomMainWindow::resizeFrame(const QSize& size) { resize(size.grownBy(m_shadowMargins)); }

void CustomMainWindow::setMinimumFrameSize(const QSize& size) {
    m_minimumFrameSize = size;
    setMinimumSize(size.grownBy(m_shadowMargins));
}

void CustomMainWindow::setShowsResizeIndicator(bool shows) {
    m_showsResizeIndicator = shows;
    placeFrameChildren();
}

void CustomMainWindow::placeFrameChildren() {
    const QRect frame = frameRect();
    if (m_contentView) m_contentView->setGeometry(frame);
    if (m_sizeGrip) {
        m_sizeGrip->setVisible(m_showsResizeIndicator);
        const QSize grip = m_sizeGrip->sizeHint();
        // bottomRight() is the last pixel inside, hence the - 1: a frame of 800 x 600 at (0, 0)
        // and a 16 x 16 grip put the grip at (784, 584), ending on (799, 599).
        m_sizeGrip->setGeometry(QRect(frame.bottomRight() - QPoint(grip.width() - 1, grip.height() - 1), grip));
        m_sizeGrip->raise();
    }
}

// Two edges together mean a corner: with a margin of 10 in a window of 820 x 620, (5, 5) gives
// left and top, (815, 300) only right. Positions inside the frame, or a window without margins,
// give none.
Qt::Edges CustomMainWindow::resizeEdgesAt(const QPoint& pos) const {
    const QRect frame = frameRect();
    if (m_shadowMargins.isNull() || frame.contains(pos)) return {};
    Qt::Edges edges;
    if (pos.x() < frame.left()) edges |= Qt::LeftEdge;
    if (pos.x() > frame.right()) edges |= Qt::RightEdge;
    if (pos.y() < frame.top()) edges |= Qt::TopEdge;
    if (pos.y() > frame.bottom()) edges |= Qt::BottomEdge;
    return edges;
}

void CustomMainWindow::awakeFromNib() {
    createAndAddTitleBar();
    m_followsResize = true;
}

void CustomMainWindow::createAndAddTitleBar() {
    QWidget* content = m_contentView ? m_contentView.data() : this;
    const QSize size = frameSize();
    // The y value counts from the bottom: in a frame 600 high the bar starts at 550 and is 50
    // high, which is the top edge.
    const QRect frame = Geometry::fromBottomLeft(QRectF(0, size.height() - 50, size.width(), 50), content->height());
    auto* bar = new TitleBar(frame, 15, this, content);
    m_titleBar = bar;
    bar->show();
    bar->raise();
}

void CustomMainWindow::windowDidResize() {
    if (!m_titleBar) return;
    QWidget* host = m_titleBar->parentWidget() ? m_titleBar->parentWidget() : this;
    const QSize size = frameSize();
    m_titleBar->setGeometry(Geometry::fromBottomLeft(QRectF(0, size.height() - 50, size.width(), 50), host->height()));
}

QWidget* CustomMainWindow::setContentView(QWidget* view) {
    QWidget* old = m_contentView;
    if (view == old) return nullptr;
    // Without a parent the old view belongs to the caller, and a title bar placed in it goes
    // along.
    if (old) old->setParent(nullptr);
    m_contentView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(frameRect());
        // setParent() hides a widget, so it has to be shown again.
        view->show();
    }
    if (m_sizeGrip) m_sizeGrip->raise();
    return old;
}

void CustomMainWindow::setTitle(const QString& title) {
    setWindowTitle(title);
    if (m_titleBar) {
        m_titleBar->setTitleText(title);
        m_titleBar->update();
    }
}

void CustomMainWindow::onCloseButtonClicked(QWidget*) { hiddleWindow(); }

void CustomMainWindow::hiddleWindow() {
    NotificationCenter::defaultCenter().post(QStringLiteral("MAINWINDOW_WILL_CLOSE"), this);
    ApplicationHider hider;
    {
        std::lock_guard lock(hiderMutex());
        // Copied under the lock and called after it, so a hider may itself call
        // setApplicationHider() without deadlock.
        hider = hiderSlot();
    }
    if (hider) hider(this);
    else minimiseEveryWindow(this);
}

void CustomMainWindow::setApplicationHider(ApplicationHider hider) {
    std::lock_guard lock(hiderMutex());
    hiderSlot() = std::move(hider);
}

// Goes by the real window state, not by m_isFullScreen. showNormal() also drops a maximised state
// from before.
void CustomMainWindow::toggleFullScreen() {
    if (isFullScreen()) showNormal();
    else showFullScreen();
}

void CustomMainWindow::onZoomButtonClicked(QWidget*) { toggleFullScreen(); }
void CustomMainWindow::onFullScreenButtonClicked(QWidget*) { toggleFullScreen(); }
void CustomMainWindow::onMinButtonClicked(QWidget*) { showMinimized(); }

void CustomMainWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The content view gets its new size first, because windowDidResize() places the bar by the
    // height of its parent.
    placeFrameChildren();
    if (m_followsResize) windowDidResize();
}

void CustomMainWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Whether the desktop composes windows is known once the window is on it.
    updateShadowMargins();
}

void CustomMainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) updateShadowMargins();
}

void CustomMainWindow::paintEvent(QPaintEvent*) {
    if (m_shadowMargins.isNull()) return;
    QPainter painter(this);
    WindowShadow::paint(painter, frameRect(), m_frameRadius, m_shadowMargins);
}

void CustomMainWindow::keyPressEvent(QKeyEvent* e) {
    qCInfo(lcUi) << "keydown!";
    QVariantMap value;
    value.insert(QStringLiteral("key"), e->key());
    value.insert(QStringLiteral("modifiers"), int(e->modifiers()));
    value.insert(QStringLiteral("text"), e->text());
    NotificationCenter::defaultCenter().post(QStringLiteral("MAIN_WINDOW_KEYDOWN"), this,
                                             {{QStringLiteral("value"), value}});
    // Handled here: the key goes no further.
    e->accept();
}

void CustomMainWindow::mousePressEvent(QMouseEvent* e) {
    // The shadow's margin is the window's resizing border.
    if (const Qt::Edges edges = resizeEdgesAt(e->position().toPoint()); edges && e->button() == Qt::LeftButton) {
        e->accept();
        if (QWindow* handle = windowHandle()) handle->startSystemResize(edges);
        return;
    }
    if (e->button() != Qt::LeftButton || !m_movableByBackground) return QWidget::mousePressEvent(e);
    e->accept();
    // Where the platform can move the window itself, m_dragging stays false and the move handler
    // has nothing to do; otherwise the drag is done by hand.
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return;
    m_dragging = true;
    // For a press at (300, 200) on a window at (100, 100) the offset is (200, 100); a pointer at
    // (350, 220) then moves the window to (150, 120).
    m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CustomMainWindow::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging || !(e->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(e);
    move(e->globalPosition().toPoint() - m_dragOffset);
}

void CustomMainWindow::mouseReleaseEvent(QMouseEvent* e) {
    m_dragging = false;
    QWidget::mouseReleaseEvent(e);
}

// --- PCWindow -----------------------------------------------------------------------

PCWindow::PCWindow(const QRect& contentRect, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::NoDropShadowWindowHint) {
    applyContentRect(this, contentRect);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// --- CornerRadiusWindow -------------------------------------------------------------

CornerRadiusWindow::CornerRadiusWindow(const QRect& contentRect, QWidget* parent, Qt::WindowFlags)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    applyContentRect(this, contentRect);
    // Set before the first show, as the translucent surface is chosen when the native window is
    // created.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}
