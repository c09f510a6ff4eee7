#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QParallelAnimationGroup;
class QWidget;

// How a dialog comes forward, as an alert panel does: it fades in while it
// grows from a little smaller to its size about its middle. Only where the
// desktop composes windows (the fade needs it); elsewhere the window simply
// appears.
class AlertPanelAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 180;
    static constexpr qreal kStartScale = 0.92;

    // Animates `window`, which owns the animation.
    explicit AlertPanelAnimation(QWidget* window);

    // From the start values to the window's opacity 1 and its geometry now.
    void start();
    void stop();
    bool isRunning() const;
    QParallelAnimationGroup* animation() const { return m_group; }
    void setDuration(int ms) { m_durationMs = ms; }

    // `finalGeometry` scaled by `scale` about its middle.
    static QRect startGeometry(const QRect& finalGeometry, qreal scale = kStartScale);

private:
    QPointer<QWidget> m_window;
    QParallelAnimationGroup* m_group = nullptr;
    int m_durationMs = kDurationMs;
};
