#pragma once

#include <functional>
#include <memory>

class QEventLoop;
class QObject;
class QWidget;

// One modal run of a window on the main thread: shows the window modal for
// the whole application and blocks in a nested event loop until stop() ends
// the run with its code. The owner may be destroyed during the run (the run
// then ends with 0). A window that closes during the run by any other way
// (the window manager, close()) answers as its close button does: `closeButton` runs, and the run ends with 0 when it did not end it.
class ModalRun {
public:
    ModalRun();
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;
    ~ModalRun();

    int exec(QWidget* window, std::function<void()> closeButton = {});
    // Ends the run with `code`; does nothing when no run is in progress or
    // the run has already been ended.
    void stop(int code);
    bool isRunning() const;

    // Modal runs in progress on the main thread, nested ones included.
    static int runsInProgress();
    // Runs `work` from the main event loop once no modal run is in progress
    // (at the next turn when none is), so that work which may start a run of
    // its own never nests it inside one that is ending. Dropped when
    // `context` is gone by then.
    static void afterRuns(QObject* context, std::function<void()> work);

private:
    struct State {
        QEventLoop* loop = nullptr;
        bool ended = false;
    };
    std::shared_ptr<State> m_state;
};
