/*
 * Loads its window on first demand, centres it and runs it in a modal loop that closeDialog()
 * ends. The controller is also the window's event filter: a left press records an offset, moves
 * place the window by it, the release ends the drag. Presses pass on to the window; moves during a
 * drag do not.
 */
#include "ui/DialogWindowController.h"

#include "platform/NotificationCenter.h"
#include "ui/WindowPlacement.h"

#include <QMouseEvent>

DialogWindowController::DialogWindowController(QObject* parent) : QObject(parent) {}

DialogWindowController::~DialogWindowController() {
    // The loop ends before its window is deleted.
    m_run.stop(0);
    if (m_window) delete m_window.data();
}

QWidget* DialogWindowController::window() {
    if (!m_window) {
        m_window = loadWindow();
        m_window->installEventFilter(this);
        // m_window is set by now, so a subclass may call window() in windowDidLoad() without
        // loading it again.
        windowDidLoad();
    }
    return m_window;
}

int DialogWindowController::runModal() {
    QWidget* w = window();
    WindowPlacement::centreOn(w, m_owner ? m_owner.data() : WindowPlacement::ownerFor(w));
    return m_run.exec(w, [this] { closeDialog(); });
}

void DialogWindowController::closeDialog() {
    // Ended first, so the window's close does not answer a second time.
    m_run.stop(0);
    if (m_window) m_window->close();
    NotificationCenter::defaultCenter().post(QStringLiteral("modalWindowClosed"));
}

bool DialogWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        // A press at (300, 200) with the window at (100, 100) stores (200, 100).
        m_dragStartPoint = e->globalPosition().toPoint() - m_window->pos();
        m_dragging = true;
        break;
    }
    case QEvent::MouseButtonDblClick:
        // A double click goes no further.
        return true;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_dragging || !(e->buttons() & Qt::LeftButton)) break;
        // The point under the pointer stays under it.
        m_window->move(e->globalPosition().toPoint() - m_dragStartPoint);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
