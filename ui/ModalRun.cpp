#include "ui/ModalRun.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

ModalRun::ModalRun() : m_state(std::make_shared<State>()) {}

ModalRun::~ModalRun() { stop(0); }

bool ModalRun::isRunning() const { return m_state->loop != nullptr; }

int ModalRun::exec(QWidget* window) {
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
    const int code = loop.exec(QEventLoop::DialogExec);
    state->loop = nullptr;
    if (guard) guard->setWindowModality(Qt::NonModal);
    return code;
}

void ModalRun::stop(int code) {
    if (m_state->loop) m_state->loop->exit(code);
}
