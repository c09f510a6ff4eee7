/*
 * Implements a button that keeps its title, colours, images and mouse state in a ColorButtonCell.
 * The mouse handlers write the state into the cell and request a repaint; paintEvent passes on the
 * enabled state and lets the cell draw. The setters use the cell unchecked, so init() must install
 * one before other calls, and setCell() refuses null. The derived buttons reuse these handlers to
 * fit their width to the title, drop reactions or switch the underline, while PlayButton is just a
 * checkable push button.
 */
#include "ui/ColorTextButton.h"

#include "platform/NotificationCenter.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The parameter type fixes what is stored: the variant holds a QObject*, not a ColorTextButton*,
// so a receiver has to unpack it as QObject*.
QVariant objectValue(QObject* object) { return QVariant::fromValue(object); }

}  // namespace

ColorTextButton::ColorTextButton(QWidget* parent) : MouseFollowingWidget(parent) { init(QString()); }

ColorTextButton::ColorTextButton(const QString& title, QWidget* parent) : MouseFollowingWidget(parent) { init(title); }

ColorTextButton::~ColorTextButton() = default;

void ColorTextButton::init(const QString& title) {
    auto cell = std::make_unique<ColorButtonCell>();
    cell->setTitle(title);
    cell->setFont(font());
    cell->setInnerSpace(m_innerSpace);
    cell->setEnabled(isEnabled());
    m_cell = std::move(cell);
    // Moves without a button pressed are reported for the move notification.
    setMouseTracking(true);
    // Like the platform's buttons, a click does not take the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
}

// The new cell brings its own title, font, colours and inner space; only the enabled state is
// passed to it. The old cell is destroyed here, so pointers taken from cell() before the call no
// longer hold.
void ColorTextButton::setCell(std::unique_ptr<ColorButtonCell> cell) {
    if (!cell) return;
    cell->setEnabled(isEnabled());
    m_cell = std::move(cell);
    update();
}

QString ColorTextButton::title() const { return m_cell->title(); }

void ColorTextButton::setTitle(const QString& title) {
    m_cell->setTitle(title);
    updateGeometry();
    update();
}

QString ColorTextButton::alternateTitle() const { return m_cell->alternateTitle(); }

void ColorTextButton::setAlternateTitle(const QString& title) {
    m_cell->setAlternateTitle(title);
    update();
}

QImage ColorTextButton::image() const { return m_cell->image(); }

void ColorTextButton::setImage(const QImage& icon) {
    m_cell->setImage(icon);
    update();
}

int ColorTextButton::state() const { return m_cell->buttonstate(); }

void ColorTextButton::setNormalColor(const QColor& c) { m_cell->setNormalColor(c); update(); }
void ColorTextButton::setHoverColor(const QColor& c) { m_cell->setHoverColor(c); update(); }
void ColorTextButton::setPushColor(const QColor& c) { m_cell->setPushColor(c); }
void ColorTextButton::setDisableColor(const QColor& c) { m_cell->setDisableColor(c); }
void ColorTextButton::setUnderline(bool underline) { m_cell->setBUnderline(underline); update(); }
void ColorTextButton::setNormalBackgroundColor(const QColor& c) { m_cell->setNormalBackgroundColor(c); update(); }
void ColorTextButton::setHoverBackgroundColor(const QColor& c) { m_cell->setHoverBackgroundColor(c); update(); }
void ColorTextButton::setDisableBackgroundColor(const QColor& c) { m_cell->setDisableBackgroundColor(c); update(); }
// What the button calls push is stored under the cell's selected colours, here and in
// setPushBorderColor().
void ColorTextButton::setPushBackgroundColor(const QColor& c) { m_cell->setSelectedBackgroundColor(c); update(); }
void ColorTextButton::setNormalBorderColor(const QColor& c) { m_cell->setNormalBorderColor(c); update(); }
void ColorTextButton::setHoverBorderColor(const QColor& c) { m_cell->setHoverBorderColor(c); update(); }
void ColorTextButton::setDisableBorderColor(const QColor& c) { m_cell->setDisableBorderColor(c); update(); }
void ColorTextButton::setPushBorderColor(const QColor& c) { m_cell->setSelectedBorderColor(c); update(); }
void ColorTextButton::setNormalImageName(const QString& name) { m_cell->setNormalImageName(name); update(); }
void ColorTextButton::setHoverImageName(const QString& name) { m_cell->setHoverImageName(name); update(); }
void ColorTextButton::setSelectImageName(const QString& name) { m_cell->setSelectImageName(name); update(); }
void ColorTextButton::setDisableImageName(const QString& name) { m_cell->setDisableImageName(name); update(); }

void ColorTextButton::setImage(const QImage& image, const QRectF& normalRect, const QRectF& hoverRect) {
    m_cell->setImage(image, normalRect, hoverRect);
    update();
}

void ColorTextButton::setHeightLight(bool highlight) {
    m_heightLight = highlight;
    // setSelected() writes the same cell flag, so the later of the two calls decides the look,
    // while m_heightLight changes only here.
    m_cell->setBClick(highlight);
    update();
}

void ColorTextButton::setSelected(bool selected) {
    m_cell->setBClick(selected);
    update();
}

void ColorTextButton::setInnerSpace(float space) {
    m_innerSpace = space;
    m_cell->setInnerSpace(space);
    update();
}

void ColorTextButton::setTextLeftPadding(double x) {
    m_cell->setTextLeftPadding(x);
    update();
}

void ColorTextButton::setThreePartImage(const QRectF& startCap, const QRectF& centerFill, const QRectF& endCap) {
    m_cell->setThreePartImage(startCap, centerFill, endCap);
    update();
}

void ColorTextButton::resizableImageWithCapInsets(const EdgeInsets& insets) {
    m_cell->resizableImageWithCapInsets(insets);
}

QSize ColorTextButton::sizeHint() const {
    const QFontMetricsF metrics(m_cell->titleFont());
    qreal w = metrics.horizontalAdvance(m_cell->title());
    qreal h = metrics.height();
    if (!m_cell->image().isNull()) {
        // The icon counts as a square whose side is its width in points, fraction dropped. With a
        // title 50.2 wide, an icon 16.5 wide and an inner space of 4, the width is 50.2 + 16 + 4 =
        // 70.2, rounded up to 71.
        const qreal icon = std::trunc(m_cell->image().deviceIndependentSize().width());
        w += icon + m_cell->innerSpace();
        h = std::max(h, icon);
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

bool ColorTextButton::containsPoint(const QPointF& p) const {
    // The right and bottom edges are outside: in a button 80 wide, x = 79.5 is inside and x = 80
    // is not.
    return p.x() >= 0 && p.y() >= 0 && p.x() < width() && p.y() < height();
}

void ColorTextButton::enterEvent(QEnterEvent*) {
    m_cell->setButtonstate(1);
    if (m_useHandStyle) setCursor(Qt::PointingHandCursor);
    update();
}

void ColorTextButton::mouseMoveEvent(QMouseEvent* e) {
    // Drags are not moves.
    if (e->buttons() != Qt::NoButton) return;
    if (!m_notify.load()) return;
    postMouseNotification(QStringLiteral("COLORTEXTBUTTON_MOUSE_MOVED"), e->position());
}

void ColorTextButton::leaveEvent(QEvent*) {
    m_cell->setButtonstate(0);
    // The arrow returns even when m_useHandStyle is false, so a cursor set from outside lasts only
    // until the mouse leaves.
    setCursor(Qt::ArrowCursor);
    update();
    if (m_notify.load()) postMouseNotification(QStringLiteral("COLORTEXTBUTTON_MOUSE_EXITED"));
}

void ColorTextButton::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    m_cell->setButtonstate(2);
    update();
    // The action follows the change to state 2, so a slot that reads state() sees the button
    // pressed. A disabled button that gets here changes its state but sends nothing.
    if (isEnabled()) Q_EMIT clicked();
}

void ColorTextButton::mouseReleaseEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // Outside the bounds the pressed state stays until the mouse exits.
    if (!containsPoint(e->position())) return;
    m_cell->setButtonstate(1);
    update();
}

// Only Return and Tab are given a name; other keys leave it empty and nothing is posted. The
// keypad's Enter is Qt::Key_Enter, so it counts among the others.
void ColorTextButton::keyReleaseEvent(QKeyEvent* e) {
    QString name;
    if (e->key() == Qt::Key_Return) name = QStringLiteral("ENTERKEYUP");
    else if (e->key() == Qt::Key_Tab) name = QStringLiteral("TABKEYUP");
    if (name.isEmpty()) return;
    QVariantMap info;
    info.insert(QStringLiteral("control"), objectValue(this));
    NotificationCenter::defaultCenter().post(name, nullptr, info);
}

void ColorTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_cell->setEnabled(isEnabled());
    m_cell->drawWithFrame(painter, QRectF(rect()), this);
}

void ColorTextButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) {
        m_cell->setFont(font());
        updateGeometry();
    } else if (e->type() == QEvent::EnabledChange) {
        m_cell->setEnabled(isEnabled());
    }
    // QWidget's handler requests the repaint for font and enabled changes, so neither branch needs
    // its own update().
    QWidget::changeEvent(e);
}

// --- ContentSelectButton --------------------------------------------------------

ContentSelectButton::ContentSelectButton(QWidget* parent) : ColorTextButton(parent) {
    setTextLeftPadding(10);
    setThreePartImage(QRectF(0, 0, 10, 20), QRectF(10, 0, 46, 20), QRectF(56, 0, 10, 20));
}

void ContentSelectButton::setTitle(const QString& title) {
    ColorTextButton::setTitle(title);
    // Title from x = 10 leaves 8 points after it.
    const qreal titleWidth = QFontMetricsF(cell()->titleFont()).horizontalAdvance(title);
    // A title 41.3 wide gives 59.3, rounded up to 60 so that no fraction is lost; the height stays
    // as it was. setStringValue() calls the virtual setTitle() and therefore resizes the button
    // too.
    resize(int(std::ceil(titleWidth + 18)), height());
    update();
}

void ContentSelectButton::setIsSelected(bool selected) {
    m_isSelected = selected;
    setHeightLight(selected);
    update();
}

// --- TipView ----------------------------------------------------------------------

void TipView::enterEvent(QEnterEvent*) {}

// The base handler is where clicked() is emitted, so leaving it out means a press does not trigger
// the action.
void TipView::mousePressEvent(QMouseEvent*) {}

// --- HoverUnderlineButton ---------------------------------------------------------

void HoverUnderlineButton::enterEvent(QEnterEvent* e) {
    ColorTextButton::enterEvent(e);
    cell()->setBUnderline(true);
    update();
}

void HoverUnderlineButton::leaveEvent(QEvent* e) {
    ColorTextButton::leaveEvent(e);
    // Clears the cell's underline whatever set it, so one from setUnderline() ends with the next
    // exit.
    cell()->setBUnderline(false);
    update();
}

// --- PlayButton -------------------------------------------------------------------

PlayButton::PlayButton(QWidget* parent) : QPushButton(parent) { setCheckable(true); }
