#pragma once

// Helpers for the dialog tests: driving a modal run from inside, watching
// notifications and capturing log output.

#include "ui/Geometry.h"
#include "platform/NotificationCenter.h"
#include "tests/support/LogCapture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dialogtest {

// Runs `action` with the application's modal window once one is shown (the
// caller then enters the modal run). Gives up after `timeoutMs`.
inline void whenModal(std::function<void(QWidget*)> action, int timeoutMs = 5000) {
    auto* timer = new QTimer();
    auto elapsed = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action = std::move(action), timeoutMs] {
        *elapsed += 5;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (*elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// A widget's frame stated bottom-up in its parent, as the layouts give it.
inline QRectF bottomUpFrame(const QWidget* w) {
    const qreal parentHeight = w->parentWidget() ? w->parentWidget()->height() : 0;
    return Geometry::toBottomLeft(QRectF(w->geometry()), parentHeight);
}

// Records the notifications of one name while alive.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const QString& name) : m_receiver(std::make_unique<QObject>()) {
        NotificationCenter::defaultCenter().addObserver(name, m_receiver.get(),
                                                        [this](const Notification& n) { m_seen.push_back(n); });
    }
    const std::vector<Notification>& seen() const { return m_seen; }
    int count() const { return int(m_seen.size()); }

private:
    std::unique_ptr<QObject> m_receiver;
    std::vector<Notification> m_seen;
};

using ::LogCapture;

// Mouse events with explicit global positions, for handlers that read them.
inline void sendMouse(QWidget* w, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The same at a fixed screen position (drags, where the widget moves).
inline void sendMouseAt(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace dialogtest
