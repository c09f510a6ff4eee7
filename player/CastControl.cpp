#include "player/CastControl.h"

#include "platform/Dispatch.h"

#include "player/PlayerLog.h"

#include <QThreadPool>

QueuedCastControl::QueuedCastControl(std::shared_ptr<BlockingCastCommands> commands)
    : m_commands(std::move(commands)), m_worker(new QThreadPool) {
    // One thread: the television hears the commands in order.
    m_worker->setMaxThreadCount(1);
}

QueuedCastControl::~QueuedCastControl() {
    m_worker->clear();
    // The commands capture their own share of the backend, so a hanging one
    // outlives this object safely.
    if (m_worker->waitForDone(m_destructionWaitMs)) {
        delete m_worker;
        return;
    }
    qCWarning(lcPlayer) << "a television command still running after" << m_destructionWaitMs << "ms; left to finish";
    deletePoolWhenDone(m_worker);
}

void QueuedCastControl::run(std::function<void(BlockingCastCommands&)> command) {
    std::shared_ptr<BlockingCastCommands> commands = m_commands;
    if (!commands) return;
    m_worker->start([commands, command = std::move(command)] { command(*commands); });
}

void QueuedCastControl::seek(qint64 ms) {
    run([ms](BlockingCastCommands& c) { c.seek(ms); });
}

void QueuedCastControl::playPause() {
    run([](BlockingCastCommands& c) { c.playPause(); });
}

void QueuedCastControl::setVolume(int volume) {
    run([volume](BlockingCastCommands& c) { c.setVolume(volume); });
}

void QueuedCastControl::sendRavloMessage(const QByteArray& json, int shortCode, Reply reply) {
    run([json, shortCode, reply = std::move(reply)](BlockingCastCommands& c) {
        const QByteArray answer = c.sendRavloMessage(json, shortCode);
        if (reply) dispatchMain([reply, answer] { reply(answer); });
    });
}

void QueuedCastControl::pushPause() {
    run([](BlockingCastCommands& c) { c.pushPause(); });
}

void QueuedCastControl::pushPlay() {
    run([](BlockingCastCommands& c) { c.pushPlay(); });
}

void QueuedCastControl::pushGetPosition() {
    run([](BlockingCastCommands& c) { c.pushGetPosition(); });
}

bool QueuedCastControl::waitForDone(int timeoutMs) {
    return m_worker->waitForDone(timeoutMs);
}
