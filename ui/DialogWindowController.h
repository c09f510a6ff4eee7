#pragma once

#include "ui/ModalRun.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

// What the about and feedback windows share: a frameless window built in
// code on first use (windowDidLoad), moved by dragging its background, run
// as the application's modal window; closing it ends the modal loop and
// posts "modalWindowClosed" (no object, no user info).
class DialogWindowController : public QObject {
    Q_OBJECT
public:
    explicit DialogWindowController(QObject* parent = nullptr);
    ~DialogWindowController() override;

    // The window, built and set up on the first call.
    QWidget* window();
    bool isWindowLoaded() const { return m_window != nullptr; }

    // Centres the window on the window it belongs to and runs it modally
    // until it is closed.
    int runModal();
    // The window it belongs to: the one given, else the window active when
    // it is run (see WindowPlacement).
    void setOwnerWindow(QWidget* owner) { m_owner = owner; }
    bool isRunningModal() const { return m_run.isRunning(); }

    // Offset of the last press from the window's origin, in screen units.
    QPoint dragStartPoint() const { return m_dragStartPoint; }

protected:
    // Builds the window's controls; the window is `window` (already sized by
    // the subclass in loadWindow).
    virtual QWidget* loadWindow() = 0;
    virtual void windowDidLoad() {}

    // Closes the window, aborts the modal loop, posts "modalWindowClosed".
    void closeDialog();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_owner;
    ModalRun m_run;
    QPoint m_dragStartPoint;
    bool m_dragging = false;
};
