#include "ui/ModalRun.h"

#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

int g_runsInProgress = 0;

struct PendingWork {
    QPointer<QObject> context;
    std::function<void()> work;
};
QList<PendingWork>& pendingWork() {
    static QList<PendingWork> pending;
    return pending;
}

void postPendingWork() {
    QList<PendingWork> pending = std::exchange(pendingWork(), {});
    for (PendingWork& p : pending) {
        if (p.context) QTimer::singleShot(0, p.context.data(), std::move(p.work));
    }
}

// Ends the run when its window closes by a way other than stop(): a close
// request that was not refused is followed by the window's hide. A plain
// hide (a window flip) is not a close.
class CloseWatcher : public QObject {
public:
    explicit CloseWatcher(std::function<void()> onClosed) : m_onClosed(std::move(onClosed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Close: m_closing = true; break;
        case QEvent::Show: m_closing = false; break;
        case QEvent::Hide:
            if (m_closing && m_onClosed) m_onClosed();
            m_closing = false;
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClosed;
    bool m_closing = false;
};

}  // namespace

ModalRun::ModalRun() : m_state(std::make_shared<State>()) {}

ModalRun::~ModalRun() { stop(0); }

bool ModalRun::isRunning() const { return m_state->loop != nullptr; }

int ModalRun::runsInProgress() { return g_runsInProgress; }

void ModalRun::afterRuns(QObject* context, std::function<void()> work) {
    if (!context || !work) return;
    if (g_runsInProgress == 0) {
        QTimer::singleShot(0, context, std::move(work));
        return;
    }
    pendingWork().append({context, std::move(work)});
}

int ModalRun::exec(QWidget* window, std::function<void()> closeButton) {
    if (!window || m_state->loop) return 0;
    // Kept alive by this frame even when the owner goes away during the run.
    const std::shared_ptr<State> state = m_state;
    QPointer<QWidget> guard = window;
    if (window->isVisible()) window->hide();  // modality applies from the next show
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();

    QEventLoop loop;
    state->loop = &loop;
    state->ended = false;
    // Read only while the run has not ended, so never once the owner is gone.
    CloseWatcher watcher([state, closeButton] {
        if (state->ended || !state->loop) return;
        if (closeButton) closeButton();
        if (!state->ended && state->loop) {
            state->ended = true;
            state->loop->exit(0);
        }
    });
    window->installEventFilter(&watcher);
    ++g_runsInProgress;
    const int code = loop.exec(QEventLoop::DialogExec);
    --g_runsInProgress;
    state->loop = nullptr;
    if (guard) {
        guard->removeEventFilter(&watcher);
        guard->setWindowModality(Qt::NonModal);
    }
    if (g_runsInProgress == 0) postPendingWork();
    return code;
}

void ModalRun::stop(int code) {
    if (!m_state->loop || m_state->ended) return;
    m_state->ended = true;
    m_state->loop->exit(code);
}
