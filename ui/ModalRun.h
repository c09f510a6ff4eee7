#pragma once

#include <memory>

class QEventLoop;
class QWidget;

// One modal run of a window on the main thread: shows the window modal for
// the whole application and blocks in a nested event loop until stop() ends
// the run with its code. The owner may be destroyed during the run (the run
// then ends with 0).
class ModalRun {
public:
    ModalRun();
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;
    ~ModalRun();

    int exec(QWidget* window);
    // Ends the run with `code`; does nothing when no run is in progress.
    void stop(int code);
    bool isRunning() const;

private:
    struct State {
        QEventLoop* loop = nullptr;
    };
    std::shared_ptr<State> m_state;
};
