#include "ui/CustomMainWindow.h"

#include "ui/Geometry.h"
#include "platform/NotificationCenter.h"
#include "ui/UiLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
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

void minimiseEveryWindow(QWidget*) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->isMinimized()) w->showMinimized();
    }
}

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
}

CustomMainWindow::~CustomMainWindow() = default;

void CustomMainWindow::awakeFromNib() {
    createAndAddTitleBar();
    m_followsResize = true;
}

void CustomMainWindow::createAndAddTitleBar() {
    QWidget* content = m_contentView ? m_contentView.data() : this;
    const QRect frame = Geometry::fromBottomLeft(QRectF(0, height() - 50, width(), 50), content->height());
    auto* bar = new TitleBar(frame, 15, this, content);
    m_titleBar = bar;
    bar->show();
    bar->raise();
}

void CustomMainWindow::windowDidResize() {
    if (!m_titleBar) return;
    QWidget* host = m_titleBar->parentWidget() ? m_titleBar->parentWidget() : this;
    m_titleBar->setGeometry(Geometry::fromBottomLeft(QRectF(0, height() - 50, width(), 50), host->height()));
}

QWidget* CustomMainWindow::setContentView(QWidget* view) {
    QWidget* old = m_contentView;
    if (view == old) return nullptr;
    if (old) old->setParent(nullptr);
    m_contentView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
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
        hider = hiderSlot();
    }
    if (hider) hider(this);
    else minimiseEveryWindow(this);
}

void CustomMainWindow::setApplicationHider(ApplicationHider hider) {
    std::lock_guard lock(hiderMutex());
    hiderSlot() = std::move(hider);
}

void CustomMainWindow::toggleFullScreen() {
    if (isFullScreen()) showNormal();
    else showFullScreen();
}

void CustomMainWindow::onZoomButtonClicked(QWidget*) { toggleFullScreen(); }
void CustomMainWindow::onFullScreenButtonClicked(QWidget*) { toggleFullScreen(); }
void CustomMainWindow::onMinButtonClicked(QWidget*) { showMinimized(); }

void CustomMainWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (m_contentView) m_contentView->setGeometry(rect());
    if (m_followsResize) windowDidResize();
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
    if (e->button() != Qt::LeftButton || !m_movableByBackground) return QWidget::mousePressEvent(e);
    e->accept();
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return;
    m_dragging = true;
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
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}
