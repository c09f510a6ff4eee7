/*
 * Holds the play and step logic shared by casting controls, and the control that hands each
 * command to a CastWorker. A queued command passes through run(), which posts it with its own
 * share of the backend; an answer comes back through dispatchMain().
 */
#include "player/CastControl.h"

#include "platform/Dispatch.h"
#include "platform/Numbers.h"
#include "player/CastMessages.h"
#include "player/CastWorker.h"

#include <limits>

void CastControl::togglePlayback(bool online) {
    if (online) {
        sendRavloMessage(CastMessages::click(), CastMessages::kClickCode, {});
        return;
    }
    // The flag is the player's belief, flipped without waiting for the renderer; the online path
    // above leaves it alone.
    if (m_rendererPlaying) {
        pushPause();
    } else {
        pushPlay();
    }
    m_rendererPlaying = !m_rendererPlaying;
}

void CastControl::step(bool forward) {
    const qint64 step = forward ? CastMessages::kStepMs : -CastMessages::kStepMs;
    // A position the television got wrong by a mile stays as far as it goes.
    const qint64 bound = forward ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    // Counts from the last reported position: with a 15-second step, 20000 leads to 35000 forward
    // or 5000 backward.
    seek(Numbers::sum<qint64>(lastPosition(), step).value_or(bound));
}

QueuedCastControl::QueuedCastControl(std::shared_ptr<BlockingCastCommands> commands)
    : m_commands(std::move(commands)), m_worker(std::make_unique<CastWorker>()) {}

// The commands capture their own share of the backend, so a hanging one
// outlives this object safely.
QueuedCastControl::~QueuedCastControl() = default;

void QueuedCastControl::setDestructionWait(int ms) { m_worker->setDestructionWait(ms); }

void QueuedCastControl::run(std::function<void(BlockingCastCommands&)> command) {
    std::shared_ptr<BlockingCastCommands> commands = m_commands;
    // Without a backend the command is dropped, and a message's reply is then never called.
    if (!commands) return;
    m_worker->post([commands, command = std::move(command)] { command(*commands); });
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
        // The reply may run after this object is gone, so it must not rely on it. The play button
        // passes an empty one, hence the test.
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
