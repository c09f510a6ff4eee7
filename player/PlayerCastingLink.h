#pragma once

#include <QByteArray>

#include <functional>

// What the player asks of the casting layer while a video is shown on a
// television. The casting subsystem implements it; without one nothing is
// cast. Main thread.
class PlayerCastingLink {
public:
    virtual ~PlayerCastingLink() = default;

    // The casting screen is shown.
    virtual bool isCasting() const = 0;
    // Sends a message to the service's own television. Never waits: the
    // answer (empty when none came) is handed to `reply` on the main thread.
    virtual void sendRavloMessage(const QByteArray& json, int shortCode,
                                  std::function<void(const QByteArray& answer)> reply) = 0;
    // The renderer of a local file being cast.
    virtual void pushPause() = 0;
    virtual void pushPlay() = 0;
    // Asks for the renderer's position; the answer completes the pending step.
    virtual void pushGetPosition() = 0;
};
