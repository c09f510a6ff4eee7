/*
 * Implements small image and text buttons that differ in which events change them and when they
 * send clicked(). In the image buttons a mouse handler gives a look to showLook(), which stores it
 * and requests a paint, and paintEvent later has forLook() choose what to draw. TextButton paints
 * from its text, RadioButton and ArrowButton from their own m_state. CustomControl, ImageButton
 * and KButton send clicked() on release, the others on press. CustomControl and CustomControlEx
 * also report moves and exits as notifications.
 */
#include "ui/CustomButton.h"

#include "foundation/Extensions.h"
#include "ui/Geometry.h"
#include "ui/UiLog.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

// --- CustomButton -----------------------------------------------------------------

CustomButton::CustomButton(QWidget* parent) : MouseFollowingWidget(parent) {
    // Enter and leave follow the current bounds by themselves; moves need tracking.
    setMouseTracking(true);
}

// Both control classes post their moves under this one name, so the name does not tell a listener
// which of them sent it.
void CustomButton::postMouseMoved(const QPointF& localPosition) {
    postMouseNotification(QStringLiteral("CUSTOMCONTROL_MOUSE_MOVED"), localPosition);
}

void CustomButton::postMouseExited() { postMouseNotification(QStringLiteral("CUSTOMCONTROL_MOUSE_EXITED")); }

// Uses the size in points: a 40 x 40 pixel image with a device pixel ratio of 2 is drawn 20 x 20,
// whatever the widget's size. The rectangle is converted from bottom-left coordinates, which takes
// the widget's height. A null image draws nothing.
void CustomButton::drawAtOrigin(QPainter& painter, const QImage& image, qreal opacity) const {
    if (image.isNull()) return;
    const QSizeF size = image.deviceIndependentSize();
    painter.save();
    painter.setOpacity(opacity);
    painter.drawImage(Geometry::fromBottomLeftF(QRectF(QPointF(0, 0), size), height()), image);
    painter.restore();
}

void CustomButton::showLook(quint64 look) {
    m_look = look;
    // update() only schedules the paint, so paintEvent uses the look that is current when it runs.
    update();
}

// --- CustomControl ----------------------------------------------------------------

CustomControl::CustomControl(QWidget* parent) : CustomButton(parent) {}

void CustomControl::enterEvent(QEnterEvent*) {
    showLook(kHover);
    setCursor(Qt::PointingHandCursor);
}

// A move with no button held renews the cursor and posts the position but leaves the look alone,
// so after a release the control stays normal however the pointer moves inside.
void CustomControl::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() != Qt::NoButton) return;
    setCursor(Qt::PointingHandCursor);
    postMouseMoved(e->position());
}

void CustomControl::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    showLook(kPressed);
}

void CustomControl::mouseReleaseEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // Back to normal even with the pointer inside; hover returns with the next entry.
    showLook(kNormal);
    Q_EMIT clicked();
}

void CustomControl::leaveEvent(QEvent*) {
    showLook(kNormal);
    setCursor(Qt::ArrowCursor);
    postMouseExited();
}

void CustomControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawAtOrigin(painter, forLook(m_normalImg, m_mouseEnterImg, m_mouseDownImg));
}

void Minimize::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // Listeners hear of the exit at the press, before the pressed look is set and without waiting
    // for the pointer to leave.
    postMouseExited();
    CustomControl::mousePressEvent(e);
}

// --- CustomControlEx --------------------------------------------------------------

CustomControlEx::CustomControlEx(QWidget* parent) : CustomButton(parent) {}

void CustomControlEx::setImage(const QString& name) { m_image = loadImage(name); }

void CustomControlEx::setAlternateImage(const QString& name) { m_alternateImage = loadImage(name); }

void CustomControlEx::enterEvent(QEnterEvent*) {
    showLook(kHover);
    setCursor(Qt::PointingHandCursor);
}

void CustomControlEx::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() != Qt::NoButton) return;
    setCursor(Qt::PointingHandCursor);
    update();
    postMouseMoved(e->position());
}

void CustomControlEx::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // Its hover image is also its pressed look.
    showLook(kHover);
    Q_EMIT clicked();
}

void CustomControlEx::mouseReleaseEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // Normal means the pointer has left meanwhile.
    if (look() != kNormal) showLook(kHover);
}

void CustomControlEx::leaveEvent(QEvent*) {
    showLook(kNormal);
    setCursor(Qt::ArrowCursor);
    postMouseExited();
}

void CustomControlEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The handlers of this class set only the normal and hover looks, so the empty image in the
    // pressed place is not needed.
    drawAtOrigin(painter, forLook(m_image, m_alternateImage, QImage()));
}

// --- ImageButton ------------------------------------------------------------------

ImageButton::ImageButton(QWidget* parent) : CustomButton(parent) {}

QString ImageButton::currentImageName() const {
    // Disabled wins over whatever look the mouse handlers stored, so the disabled image shows even
    // under the pointer.
    if (!isEnabled()) return m_stateimges.disableimage();
    return forLook(m_stateimges.normalimg(), m_stateimges.hotimage(), m_stateimges.selectedimage());
}

void ImageButton::enterEvent(QEnterEvent*) { showLook(kHover); }

void ImageButton::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    showLook(kPressed);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    showLook(kHover);
    if (isEnabled()) Q_EMIT clicked();
}

void ImageButton::leaveEvent(QEvent*) { showLook(kNormal); }

void ImageButton::paintEvent(QPaintEvent*) {
    const QImage& image = m_images.image(currentImageName());
    if (image.isNull()) return;
    QPainter painter(this);
    // Scales the image to fill the whole widget, unlike drawAtOrigin(), which keeps the image's
    // own size.
    painter.drawImage(QRectF(rect()), image);
}

// --- KButton ----------------------------------------------------------------------

KButton::KButton(QWidget* parent) : CustomButton(parent) {}

void KButton::enterEvent(QEnterEvent*) { showLook(kHover); }

void KButton::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    showLook(kPressed);
}

void KButton::mouseReleaseEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // Goes to hover, not to normal as CustomControl does, so the hot image is back at full opacity
    // right after a click.
    showLook(kHover);
    Q_EMIT clicked();
}

void KButton::leaveEvent(QEvent*) { showLook(kNormal); }

void KButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The pressed look is the hot image, dimmed.
    drawAtOrigin(painter, forLook(m_normalImg, m_hotImg, m_hotImg), look() == kPressed ? 0.8 : 1.0);
}

// --- TextButton -------------------------------------------------------------------

TextButton::TextButton(QWidget* parent) : CustomButton(parent) {}

void TextButton::enterEvent(QEnterEvent*) {
    setCursor(Qt::PointingHandCursor);
    update();
}

void TextButton::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    update();
    Q_EMIT clicked();
}

void TextButton::leaveEvent(QEvent*) {
    setCursor(Qt::ArrowCursor);
    update();
}

void TextButton::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty()) return;
    QPainter painter(this);
    // Attributes not set fall back to the button's font.
    const QFont font = m_attributes.font().resolve(this->font());
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(m_text), metrics.height());
    painter.setFont(font);
    // Without an explicit foreground the text is black, not the palette's text colour.
    painter.setPen(m_attributes.hasProperty(QTextFormat::ForegroundBrush) ? m_attributes.foreground().color()
                                                                          : QColor(Qt::black));
    // The rectangle is exactly as large as the measured text; TextDontClip lets glyphs that reach
    // past it show whole.
    painter.drawText(Geometry::fromBottomLeftF(QRectF(QPointF(0, 0), size), height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, m_text);
}

// --- RadioButton ------------------------------------------------------------------

RadioButton::RadioButton(QWidget* parent) : CustomButton(parent) {}

void RadioButton::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // An invalid button is locked: the press neither selects it nor emits. In other states the
    // press sets 1 before emitting, and pressing a selected button emits again without clearing
    // it.
    if (m_state == kInvalidState) return;
    m_state = 1;
    update();
    Q_EMIT clicked();
}

void RadioButton::paintEvent(QPaintEvent*) {
    QString name;
    if (m_state == 1) name = QStringLiteral("PlayerWindowRadioSelected");
    else if (m_state == 0) name = QStringLiteral("PlayerWindowRadioUnSelected");
    else if (m_state == kInvalidState) name = QStringLiteral("PlayerWindowRadioInvalid");
    // A state other than the three tested above leaves the name empty, and nothing is painted.
    if (name.isEmpty()) return;
    QPainter painter(this);
    drawAtOrigin(painter, m_images.image(name));
}

// --- ArrowButton ------------------------------------------------------------------

ArrowButton::ArrowButton(QWidget* parent) : QWidget(parent) {}

void ArrowButton::setIsEnabled(bool enabled) {
    m_isEnabled = enabled;
    update();
}

void ArrowButton::enterEvent(QEnterEvent*) {
    // Hovering counts only in the active window.
    if (!isActiveWindow()) return;
    // After an entry into an inactive window the state stays 0 while the pointer remains inside,
    // even if the window becomes active; it takes another entry to show the hover image.
    m_state = 1;
    update();
}

void ArrowButton::leaveEvent(QEvent*) {
    m_state = 0;
    update();
}

void ArrowButton::mousePressEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    // noquote() keeps Qt from putting quotation marks around the object name.
    qCInfo(lcUi).noquote() << "m_d!" << objectName();
    update();
    Q_EMIT clicked();
}

void ArrowButton::mouseReleaseEvent(QMouseEvent* e) {
    if (!isLeftButtonEvent(e)) return;
    update();
}

void ArrowButton::paintEvent(QPaintEvent*) {
    const QImage& image = m_state != 0 ? m_imageHover : m_imageNormal;
    if (image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(Geometry::fromBottomLeftF(QRectF(QPointF(0, 0), image.deviceIndependentSize()), height()),
                      image);
}
