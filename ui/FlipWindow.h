#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTransform>
#include <QWidget>

#include <memory>

class QAbstractAnimation;
class QPropertyAnimation;

// Told when a flip ends; the default does nothing.
class FlipWindowAnimaitonDelegate {
public:
    virtual ~FlipWindowAnimaitonDelegate() = default;
    virtual void animationDidStop(QAbstractAnimation* animation, bool finished);
};

// A snapshot of a window, turned about its vertical centre line. Its back face
// is invisible: past a quarter turn it is not drawn.
class FlipLayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(qreal rotationY READ rotationY WRITE setRotationY NOTIFY rotationYChanged)
public:
    explicit FlipLayer(const QPixmap& contents, QObject* parent = nullptr);

    QPixmap contents() const { return m_contents; }
    // Where the snapshot lies in the animation window, before turning.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }
    // Radians about the vertical axis.
    qreal rotationY() const { return m_rotationY; }
    void setRotationY(qreal radians);
    bool isDoubleSided() const { return false; }
    bool isFacingViewer() const;

    static constexpr qreal kShadowOpacity = 0.5;
    static constexpr qreal kShadowOffsetDown = 10;  // below the snapshot on screen
    static constexpr qreal kShadowRadius = 15;
    QImage shadow() const;  // the blurred shadow, kShadowRadius larger on every side

Q_SIGNALS:
    void rotationYChanged();

private:
    QPixmap m_contents;
    QRectF m_frame;
    qreal m_rotationY = 0;
    mutable QImage m_shadow;
};

// The transparent window above everything that shows the two turning
// snapshots in perspective.
class FlipAnimationView : public QWidget {
    Q_OBJECT
public:
    explicit FlipAnimationView(const QRect& frame);

    // Perspective seen from `distance` in front of the window's centre.
    void setPerspectiveDistance(qreal distance) { m_distance = distance; }
    qreal perspectiveDistance() const { return m_distance; }
    // Later layers lie above earlier ones; the view owns them.
    void addLayer(FlipLayer* layer);
    QList<FlipLayer*> layers() const { return m_layers; }
    // Maps the layer's own coordinates (origin at its top-left) to the view.
    QTransform transformFor(const FlipLayer* layer) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<FlipLayer*> m_layers;
    qreal m_distance = 0;
};

// Turns one window into another with a card flip: snapshots of both turn in a
// transparent window, the first turning away as the second turns in; at the
// end the second window takes the first one's place.
class FlipWindow : public QObject {
    Q_OBJECT
public:
    explicit FlipWindow(QObject* parent = nullptr);
    ~FlipWindow() override;

    static constexpr qreal kPerspectiveDistance = 2000;
    static constexpr char kAnimationKey[] = "flipWnd";

    // Seconds; each of the two simultaneous turns lasts half of it.
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    bool flipRight() const { return m_flipRight; }
    void setFlipRight(bool right) { m_flipRight = right; }
    FlipWindowAnimaitonDelegate* delegate() const { return m_delegate; }
    void setDelegate(FlipWindowAnimaitonDelegate* delegate) { m_delegate = delegate; }

    // Hides `from`, shows the flip and returns at once; `to` is placed centred
    // on `from` with their top edges aligned and shown when the flip finished.
    void flip(QWidget* from, QWidget* to);

    // Holding Shift when the flip starts slows it down ten times.
    static double effectiveDuration(double duration, Qt::KeyboardModifiers modifiers);

    std::unique_ptr<FlipAnimationView> windowForAnimation(const QRect& rect) const;
    std::unique_ptr<FlipLayer> layerFromView(QWidget* view) const;
    // Turns on "rotationY" for `t` seconds, eased in and out; no target yet.
    std::unique_ptr<QPropertyAnimation> animationWithDuration(double t, bool front, bool right) const;
    // The end of the turn of the snapshot coming into view.
    void animationDidStop(QAbstractAnimation* animation, bool finished);

    // While flipping: the animation window and the window flipped to.
    QWidget* animationWindow() const { return m_animationWindow.get(); }
    QWidget* targetWindow() const { return m_targetWindow; }

private:
    struct DeleteLater {
        void operator()(QObject* object) const;
    };

    double m_duration = 2.0;
    bool m_flipRight = true;
    FlipWindowAnimaitonDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_targetWindow;
    std::unique_ptr<FlipAnimationView, DeleteLater> m_animationWindow;
    QPointer<QPropertyAnimation> m_backAnimation;
};
