/*
 * Turns one window into another by rotating two snapshots about their vertical centre lines inside
 * a temporary see-through window. A flip grabs both widgets, hides the first, and starts two
 * property animations that change the layers' angles. Each change schedules a repaint, which
 * projects the layers and skips those turned away. The end of the back animation shows the real
 * target window, drops the temporary one and tells the delegate. The temporary window owns the
 * layers and each layer owns its animation, so deleting the window frees the whole flip.
 */
#include "ui/FlipWindow.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The standard ease-in-ease-out timing curve.
QEasingCurve easeInEaseOut() {
    // The two control points mirror each other, so half the time gives half the turn and both
    // snapshots stand edge-on at the same moment.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// One pass of a running-sum box blur along rows (or columns) of an alpha mask.
void boxBlurPass(QImage& mask, int radius, bool alongRows) {
    const int lines = alongRows ? mask.height() : mask.width();
    const int length = alongRows ? mask.width() : mask.height();
    // Averages must come from unblurred values, but results are written into the mask itself, so
    // the line is copied first.
    std::vector<int> source(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> uchar& {
            return alongRows ? mask.scanLine(line)[i] : mask.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i) source[size_t(i)] = at(i);
        const int window = 2 * radius + 1;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? source[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0) sum -= source[size_t(leaving)];
            if (entering < length) sum += source[size_t(entering)];
        }
    }
}

// Three box passes each way come close to a gaussian of the given radius.
QImage blurred(QImage mask, qreal radius) {
    // Three passes of a third of the radius reach about the full radius: 9 gives passes of 3,
    // which spread 9 pixels. The minimum of 1 keeps a small radius from giving no blur.
    const int pass = std::max(1, int(std::lround(radius / 3)));
    for (int i = 0; i < 3; ++i) {
        boxBlurPass(mask, pass, true);
        boxBlurPass(mask, pass, false);
    }
    return mask;
}

}  // namespace

void FlipWindowAnimaitonDelegate::animationDidStop(QAbstractAnimation*, bool) {}

// ---------------------------------------------------------------------------

FlipLayer::FlipLayer(const QPixmap& contents, QObject* parent) : QObject(parent), m_contents(contents) {}

void FlipLayer::setRotationY(qreal radians) {
    // An unchanged angle emits nothing and so costs no repaint.
    if (radians == m_rotationY) return;
    m_rotationY = radians;
    Q_EMIT rotationYChanged();
}

// The cosine of a quarter turn comes out near 6e-17 rather than 0, so the small threshold makes an
// edge-on layer count as turned away.
bool FlipLayer::isFacingViewer() const { return std::cos(m_rotationY) > 1e-9; }

// Built on the first call that finds a non-empty frame, then reused for every repaint of the turn.
// Before that the result is a null image, which the painting code skips.
QImage FlipLayer::shadow() const {
    if (m_shadow.isNull() && !m_frame.isEmpty()) {
        // The blur spreads outwards, so the picture gets this border on every side; paintEvent
        // shifts it back by the same amount.
        const int margin = int(std::ceil(kShadowRadius));
        const QSize size = m_frame.size().toSize();
        QImage picture(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.drawPixmap(QRect(QPoint(margin, margin), size), m_contents);
        painter.end();
        // An alpha-only image draws as black of that alpha.
        QImage mask = picture.convertToFormat(QImage::Format_Alpha8);
        for (int y = 0; y < mask.height(); ++y) {
            uchar* line = mask.scanLine(y);
            for (int x = 0; x < mask.width(); ++x) line[x] = uchar(line[x] * kShadowOpacity);
        }
        m_shadow = blurred(mask, kShadowRadius);
    }
    return m_shadow;
}

// ---------------------------------------------------------------------------

FlipAnimationView::FlipAnimationView(const QRect& frame)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Clicks pass through, and the window takes no focus; activation waits for the target window
    // at the end of the flip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(frame);
}

// Takes ownership of the layer. Layers are painted in the order they were added, so a later one
// lies on top.
void FlipAnimationView::addLayer(FlipLayer* layer) {
    layer->setParent(this);
    m_layers.append(layer);
    connect(layer, &FlipLayer::rotationYChanged, this, qOverload<>(&QWidget::update));
    update();
}

// Maps layer coordinates, with the origin at the top left, to the window. A point x right of the
// centre line lands at (x·cos + offset) / (1 + x·sin / distance). With no offset, distance 1000
// and a 30 degree turn, x = 100 goes to about 82 and x = -100 to about -91, so one edge recedes
// while the other comes nearer.
QTransform FlipAnimationView::transformFor(const FlipLayer* layer) const {
    // Turn about the layer's vertical centre line, then project with the eye
    // `m_distance` in front of the window's centre.
    const QRectF frame = layer->frame();
    const QPointF centre = QRectF(rect()).center();
    const QPointF offset = frame.center() - centre;
    const qreal angle = layer->rotationY();
    // A distance of zero or less turns the perspective off and avoids the division.
    const qreal perspective = m_distance > 0 ? std::sin(angle) / m_distance : 0;
    const QTransform turn(std::cos(angle), 0, perspective, 0, 1, 0, offset.x(), offset.y(), 1);
    return QTransform::fromTranslate(-frame.width() / 2, -frame.height() / 2) * turn *
           QTransform::fromTranslate(centre.x(), centre.y());
}

void FlipAnimationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const FlipLayer* layer : m_layers) {
        if (!layer->isFacingViewer()) continue;
        const QSizeF size = layer->frame().size();
        painter.setTransform(transformFor(layer));
        const QImage shadow = layer->shadow();
        if (!shadow.isNull()) {
            const qreal margin = std::ceil(FlipLayer::kShadowRadius);
            painter.drawImage(QPointF(-margin, -margin + FlipLayer::kShadowOffsetDown), shadow);
        }
        painter.drawPixmap(QRectF(QPointF(0, 0), size), layer->contents(), QRectF(layer->contents().rect()));
    }
}

// ---------------------------------------------------------------------------

void FlipWindow::DeleteLater::operator()(QObject* object) const {
    // Deletion waits for the event loop because the window is released from inside a signal of an
    // animation it owns.
    if (object) object->deleteLater();
}

FlipWindow::FlipWindow(QObject* parent) : QObject(parent) {}

FlipWindow::~FlipWindow() {
    // The window goes away with this object; its end must not reach us half-destroyed.
    if (m_backAnimation) QObject::disconnect(m_backAnimation, nullptr, this, nullptr);
}

// Shift slows the flip tenfold: 0.5 becomes 5.
double FlipWindow::effectiveDuration(double duration, Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ShiftModifier) ? duration * 10 : duration;
}

void FlipWindow::flip(QWidget* from, QWidget* to) {
    // One flip at a time; a flip that stopped short may be replaced.
    if (!from || !to || (m_backAnimation && m_backAnimation->state() == QAbstractAnimation::Running)) return;
    // Destroying an animation that is not stopped emits a state change, so the old one is cut off
    // before its window is replaced.
    if (m_backAnimation) QObject::disconnect(m_backAnimation, nullptr, this, nullptr);

    const double d = effectiveDuration(m_duration, QGuiApplication::keyboardModifiers());

    // Both windows as drawn, in screen coordinates.
    const QRect fromFrame = from->geometry();
    const QSize toSize = to->size();

    // Room for the perspective and the shadows, centred on the from-window.
    const QSizeF size(std::max(fromFrame.width(), toSize.width()) + 50,
                      std::max(fromFrame.height(), toSize.height()) + 100);
    const QPointF fromCentre(fromFrame.x() + fromFrame.width() * 0.5, fromFrame.y() + fromFrame.height() * 0.5);
    // A 400x300 window at (100, 100) flipping to a 600x200 one gives a 650x400 area at (-25, 50),
    // and the target is placed at (0, 100).
    const QRectF animationFrame(fromCentre.x() - size.width() / 2, fromCentre.y() - size.height() / 2,
                                size.width(), size.height());
    m_animationWindow.reset(windowForAnimation(animationFrame.toRect()).release());
    m_animationWindow->setPerspectiveDistance(kPerspectiveDistance);

    // Centred horizontally on the from-window, top edges aligned.
    const QRectF targetFrame(fromCentre.x() - toSize.width() / 2.0, fromFrame.y(), toSize.width(),
                             toSize.height());
    // The target gets its final geometry before its snapshot is taken, and its layer frame below
    // is computed from it.
    to->setGeometry(targetFrame.toRect());
    m_targetWindow = to;

    std::unique_ptr<FlipLayer> fromLayer = layerFromView(from);
    std::unique_ptr<FlipLayer> toLayer = layerFromView(to);
    const QPoint origin = m_animationWindow->geometry().topLeft();
    fromLayer->setFrame(QRectF(from->geometry().translated(-origin)));
    toLayer->setFrame(QRectF(to->geometry().translated(-origin)));

    // Both animations run at the same time, so the visible flip lasts half of d: a d of 1 gives
    // 500 ms.
    std::unique_ptr<QPropertyAnimation> front = animationWithDuration(d * 0.5, true, m_flipRight);
    std::unique_ptr<QPropertyAnimation> back = animationWithDuration(d * 0.5, false, m_flipRight);
    // Until its turn starts, each snapshot shows its starting face.
    fromLayer->setRotationY(front->startValue().toReal());
    toLayer->setRotationY(back->startValue().toReal());

    FlipLayer* fromTarget = fromLayer.get();
    FlipLayer* toTarget = toLayer.get();
    m_animationWindow->addLayer(fromLayer.release());
    m_animationWindow->addLayer(toLayer.release());  // above the from-snapshot

    m_backAnimation = back.get();
    // Reaching the total duration tells a completed turn from one stopped early. The back
    // animation alone reports the end, and it is connected before it starts so that no stop is
    // missed.
    connect(back.get(), &QAbstractAnimation::stateChanged, this,
            [this, animation = back.get()](QAbstractAnimation::State state) {
                if (state != QAbstractAnimation::Stopped) return;
                animationDidStop(animation, animation->currentTime() >= animation->totalDuration());
            });

    from->hide();
    m_animationWindow->show();
    m_animationWindow->raise();

    front->setTargetObject(fromTarget);
    // The layer becomes the owner, which is why the unique pointers can be released below.
    front->setParent(fromTarget);
    back->setTargetObject(toTarget);
    back->setParent(toTarget);
    front.release()->start();
    back.release()->start();
}

std::unique_ptr<FlipAnimationView> FlipWindow::windowForAnimation(const QRect& rect) const {
    return std::make_unique<FlipAnimationView>(rect);
}

std::unique_ptr<FlipLayer> FlipWindow::layerFromView(QWidget* view) const {
    return std::make_unique<FlipLayer>(view->grab());
}

// Turning right, the front goes from 0 to π while the back goes from -π to 0; turning left flips
// the signs. The front therefore faces the viewer in the first half and the back in the second,
// and the back ends flat at 0.
std::unique_ptr<QPropertyAnimation> FlipWindow::animationWithDuration(double t, bool front, bool right) const {
    qreal from = 0;
    qreal to = 0;
    if (right) {
        from = front ? 0 : -M_PI;
        to = front ? M_PI : 0;
    } else {
        from = front ? 0 : M_PI;
        to = front ? -M_PI : 0;
    }
    auto animation = std::make_unique<QPropertyAnimation>();
    animation->setObjectName(QLatin1String(kAnimationKey));
    animation->setPropertyName("rotationY");
    animation->setStartValue(from);
    animation->setEndValue(to);
    // Seconds become whole milliseconds; a negative duration, which Qt rejects, becomes 0.
    animation->setDuration(std::max(0, int(std::lround(t * 1000))));
    animation->setEasingCurve(easeInEaseOut());
    return animation;
}

// A turn that stopped early keeps the temporary window and the target, and the next flip replaces
// them. The delegate hears of both outcomes.
void FlipWindow::animationDidStop(QAbstractAnimation* animation, bool finished) {
    if (finished) {
        if (m_targetWindow) {
            // The target appears before the temporary window is hidden, so no gap shows between
            // them.
            m_targetWindow->show();
            m_targetWindow->raise();
            m_targetWindow->activateWindow();
        }
        if (m_animationWindow) m_animationWindow->hide();
        m_backAnimation = nullptr;
        m_animationWindow.reset();
        m_targetWindow = nullptr;
    }
    // The animation pointer is still valid here because its window is deleted later, but a
    // delegate must not keep it.
    if (m_delegate) m_delegate->animationDidStop(animation, finished);
}
