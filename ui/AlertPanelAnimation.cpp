/*
 * Fades a window in and, except on Wayland, grows it about its middle. start() fills one parallel
 * group with fresh animations for each run, and stop() ends a run at its final values.
 */
#include "ui/AlertPanelAnimation.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWidget>

AlertPanelAnimation::AlertPanelAnimation(QWidget* window) : QObject(window), m_window(window) {
    m_group = new QParallelAnimationGroup(this);
}

QRect AlertPanelAnimation::startGeometry(const QRect& finalGeometry, qreal scale) {
    const int width = qRound(finalGeometry.width() * scale);
    const int height = qRound(finalGeometry.height() * scale);
    // Half of the lost size goes to each side: 400 x 300 at (100, 100) with scale 0.92 gives 368 x
    // 276 at (116, 112).
    return QRect(finalGeometry.x() + (finalGeometry.width() - width) / 2,
                 finalGeometry.y() + (finalGeometry.height() - height) / 2, width, height);
}

void AlertPanelAnimation::start() {
    if (!m_window) return;
    // A run in progress must finish first, because geometry() is read below as the final size and
    // would otherwise be a half-grown one. clear() then deletes the old animations, which the
    // group owns.
    stop();
    m_group->clear();
    auto* fade = new QPropertyAnimation(m_window, "windowOpacity");
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(m_durationMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    m_group->addAnimation(fade);
    // Wayland places windows itself: there only the size could change, off
    // the middle, so the window only fades.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        const QRect finalGeometry = m_window->geometry();
        auto* grow = new QPropertyAnimation(m_window, "geometry");
        grow->setStartValue(startGeometry(finalGeometry));
        grow->setEndValue(finalGeometry);
        grow->setDuration(m_durationMs);
        // OutBack overshoots, so the window is briefly larger than its final size before it
        // settles.
        grow->setEasingCurve(QEasingCurve::OutBack);
        m_group->addAnimation(grow);
    }
    m_window->setWindowOpacity(0.0);
    m_group->start();
}

void AlertPanelAnimation::stop() {
    if (m_group->state() == QAbstractAnimation::Stopped) return;
    // Jump to the end: the window keeps its full size and opacity.
    m_group->setCurrentTime(m_group->totalDuration());
    m_group->stop();
}

bool AlertPanelAnimation::isRunning() const { return m_group->state() == QAbstractAnimation::Running; }
