/*
 * Paints a bar with a centred title and three window buttons, and moves the window when the bar is
 * dragged. prepareButtons puts the buttons in one group that switches their hover look together; a
 * click runs from the button through onButtonClicked to the delegate. The title and background lie
 * behind m_mutex, and painting works on copies taken under it; neither setter asks for a repaint.
 * The deferred constructor stops after the geometry, so completeConstruction must run before the
 * bar has its buttons.
 */
#include "ui/TitleBar.h"

#include "ui/TextCut.h"

#include "foundation/Extensions.h"
#include "ui/Geometry.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {
// The index is the button type: the literals in prepareButtons and preloadPictures depend on this
// order, 2 being "close".
const char* const kButtonNames[] = {"max", "min", "close", "fullscreen"};
const char kBackgroundName[] = "playertitlebar_bg";
}  // namespace

// --- TitleBarButton ---------------------------------------------------------------

TitleBarButton::TitleBarButton(QWidget* parent) : CustomButton(parent) {}

void TitleBarButton::setButtonState(quint64 state) {
    m_stateimges.setState(state);
    update();
}

void TitleBarButton::mouseEntered() { setButtonState(1); }
void TitleBarButton::mouseExited() { setButtonState(0); }
void TitleBarButton::enterEvent(QEnterEvent*) { mouseEntered(); }
void TitleBarButton::leaveEvent(QEvent*) { mouseExited(); }

void TitleBarButton::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    setButtonState(2);
}

void TitleBarButton::mouseReleaseEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // Normal again before the signal, even with the pointer still inside; the next move over the
    // group brings the hover look back.
    setButtonState(0);
    // Released outside the button: no click.
    const QPointF inGroup = parentWidget() ? mapToParent(e->position()) : e->position();
    const QRectF frame = parentWidget() ? QRectF(geometry()) : QRectF(rect());
    if (frame.contains(inGroup)) Q_EMIT clicked();
}

void TitleBarButton::paintEvent(QPaintEvent*) {
    const quint64 state = m_stateimges.state();
    // Hover and pressed share one picture; pressed differs only by the 0.8 passed to the drawing.
    const QString name = (state == 1 || state == 2) ? m_stateimges.hotimage() : m_stateimges.normalimg();
    m_toDrawImg = m_images.image(name);
    if (m_toDrawImg.isNull()) return;
    QPainter painter(this);
    drawAtOrigin(painter, m_toDrawImg, state == 2 ? 0.8 : 1.0);
}

// --- TitleBarButtonFactory --------------------------------------------------------

TitleBarButton* TitleBarButtonFactory::createTitleBarButton(const QRect& frame, int type, QWidget* parent) {
    auto* button = new TitleBarButton(parent);
    button->setGeometry(frame);
    // Another type gives a button with no picture names; type 2 gets "close" and "close_h".
    if (type >= 0 && type < 4) {
        const QString name = QString::fromLatin1(kButtonNames[type]);
        button->setNormalImgeName(name);
        button->setHotImgeName(QStringLiteral("%1_h").arg(name));
    }
    return button;
}

// --- TitleBarButtonView -----------------------------------------------------------

TitleBarButtonView::TitleBarButtonView(QWidget* parent) : CustomButton(parent) {}

void TitleBarButtonView::mouseEntered() {
    for (QObject* child : children()) {
        if (auto* b = qobject_cast<TitleBarButton*>(child)) b->mouseEntered();
    }
}

void TitleBarButtonView::mouseExited() {
    for (QObject* child : children()) {
        if (auto* b = qobject_cast<TitleBarButton*>(child)) b->mouseExited();
    }
}

void TitleBarButtonView::enterEvent(QEnterEvent*) { mouseEntered(); }
void TitleBarButtonView::leaveEvent(QEvent*) { mouseExited(); }

// Moves over the buttons reach the group too (the buttons leave them to
// their parent), so a button the pointer just left goes back to hover.
void TitleBarButtonView::mouseMoveEvent(QMouseEvent*) { mouseEntered(); }

// --- TitleBar ---------------------------------------------------------------------

TitleBar::TitleBar(const QRect& frame, float titleSize, PlayerTitlebarProtocol* delegate, QWidget* parent)
    : TitleBar(frame, titleSize, delegate, parent, DeferredConstruction{}) {
    completeConstruction();
}

TitleBar::TitleBar(const QRect& frame, float titleSize, PlayerTitlebarProtocol* delegate, QWidget* parent,
                   DeferredConstruction)
    : QWidget(parent), m_fontSize(titleSize), m_delegate(delegate) {
    setGeometry(frame);
}

TitleBar::~TitleBar() = default;

void TitleBar::completeConstruction() {
    prepareButtons();
    setBackground(loadImage(QString::fromLatin1(kBackgroundName)));
}

void TitleBar::preloadPictures() {
    loadImage(QString::fromLatin1(kBackgroundName));
    // The three buttons prepareButtons makes: zoom, minimise, close.
    for (int type : {0, 1, 2}) loadImage(QString::fromLatin1(kButtonNames[type]));
}

QString TitleBar::titleText() const {
    std::lock_guard lock(m_mutex);
    return m_titleText;
}

void TitleBar::setTitleText(const QString& text) {
    std::lock_guard lock(m_mutex);
    m_titleText = text;
}

QImage TitleBar::background() const {
    std::lock_guard lock(m_mutex);
    return m_background;
}

void TitleBar::setBackground(const QImage& image) {
    std::lock_guard lock(m_mutex);
    m_background = image;
}

void TitleBar::prepareButtons() {
    // Placed once, by the height the bar has now.
    QRectF groupFrame(6, 7, 56, 16);
    // The frames count y from the bottom: at height 40 the 16 high group has 12 below and 12
    // above, at height 50 it has 28 below and 50 - 28 - 16 = 6 above.
    if (height() == 40) groupFrame = QRectF(6, 12, 56, 16);
    else if (height() == 50) groupFrame = QRectF(10, 28, 56, 16);

    auto* group = new TitleBarButtonView(this);
    group->setGeometry(Geometry::fromBottomLeft(groupFrame, height()));
    const qreal gh = groupFrame.height();
    // The buttons stand at x 0, 20 and 40, each 16 wide: the last ends at 56, the group's width.
    m_closeButton = TitleBarButtonFactory::createTitleBarButton(
        Geometry::fromBottomLeft(QRectF(0, 0, 16, 16), gh), 2, group);
    m_minimizeButton = TitleBarButtonFactory::createTitleBarButton(
        Geometry::fromBottomLeft(QRectF(20, 0, 16, 16), gh), 1, group);
    m_zoomButton = TitleBarButtonFactory::createTitleBarButton(
        Geometry::fromBottomLeft(QRectF(40, 0, 16, 16), gh), 0, group);
    m_titleBarButtonView = group;
    for (TitleBarButton* b : {m_closeButton.data(), m_minimizeButton.data(), m_zoomButton.data()}) {
        connect(b, &TitleBarButton::clicked, this, [this, b] { onButtonClicked(b); });
    }
}

void TitleBar::onButtonClicked(QWidget* sender) {
    // Done first, because the delegate may close or hide the window, and the buttons may then get
    // no leave event.
    if (m_titleBarButtonView) m_titleBarButtonView->mouseExited();
    if (!sender || !m_delegate) return;
    if (sender == m_closeButton) m_delegate->onCloseButtonClicked(sender);
    else if (sender == m_minimizeButton) m_delegate->onMinButtonClicked(sender);
    else if (sender == m_zoomButton) m_delegate->onZoomButtonClicked(sender);
}

QFont TitleBar::titleFont(float size) {
    QFont font(QStringLiteral("HiraginoSansGB-W6"));
    // QFont takes any name; QFontInfo gives the family really found, so a difference means the
    // wanted one was not matched.
    if (QFontInfo(font).family() != QLatin1String("HiraginoSansGB-W6")) font = QApplication::font();
    // Set after the fallback, which replaces the whole font. Qt wants a pixel size above 0, so
    // 0.3, rounded to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(size)));
    return font;
}

QString TitleBar::fittedTitle(const QString& title, const QFont& font, qreal maxWidth) {
    const QFontMetricsF metrics(font);
    // The metrics can be captured by reference, as elided is done with the function when it
    // returns.
    return TextCut::elided(title, maxWidth, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
}

void TitleBar::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    if (height() == 40) {
        painter.fillRect(e->rect(), QColor(34, 34, 34));
    } else {
        // The whole image spans the whole bar; a repaint of a strip only
        // clips it there, it never squeezes the image into the strip.
        const QImage bg = background();
        // With no picture the bar paints nothing behind the title.
        if (!bg.isNull()) painter.drawImage(QRectF(rect()), bg);
    }
    const QString title = titleText();
    if (title.isEmpty()) return;
    const QFont font = titleFont(m_fontSize);
    // At most 0.6 of the width: 480 on an 800 wide bar, leaving 160 on each side, while the
    // buttons end by x 66.
    const QString shown = fittedTitle(title, font, width() * 0.6);
    const QFontMetricsF metrics(font);
    // Measured after the cut, so the shortened title is what gets centred.
    const qreal tw = metrics.horizontalAdvance(shown);
    const qreal th = metrics.height();
    const QRectF bottomUp((width() - tw) / 2, (height() - th) * 0.5, tw, th);
    painter.setFont(font);
    painter.setPen(QColor(216, 216, 216));
    painter.drawText(Geometry::fromBottomLeftF(bottomUp, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void TitleBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    e->accept();
    if (!mouseDownCanMoveWindow()) return;
    QWidget* w = window();
    // A bar that is its own window has no other window to move.
    if (w == this) return;
    // The window system moves the window where it can; elsewhere follow the drags.
    if (QWindow* handle = w->windowHandle(); handle && handle->startSystemMove()) return;
    m_dragging = true;
    // Keeps the pointer at the same spot of the window: pressed at (500, 320) with the window at
    // (400, 300) gives (100, 20), and a drag to (510, 325) moves the window to (410, 305).
    m_dragOffset = e->globalPosition().toPoint() - w->frameGeometry().topLeft();
}

void TitleBar::mouseMoveEvent(QMouseEvent* e) {
    // Tests buttons(), as the button() of a move event names none.
    if (!m_dragging || !(e->buttons() & Qt::LeftButton)) return e->ignore();
    if (!mouseDownCanMoveWindow()) return;
    window()->move(e->globalPosition().toPoint() - m_dragOffset);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* e) {
    m_dragging = false;
    e->accept();
}
