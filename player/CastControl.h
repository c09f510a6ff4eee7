#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class CastWorker;

// The television being cast to, as the player window drives it. Every call
// returns at once; the work with the television runs elsewhere.
class CastControl {
public:
    virtual ~CastControl() = default;
    // The casting screen is shown instead of the video.
    virtual bool isCasting() const = 0;
    virtual void seek(qint64 ms) = 0;
    virtual void playPause() = 0;
    virtual void setVolume(int volume) = 0;
    // A message to the service's own television (an online video); the
    // answer, empty when none came, reaches `reply` on the main thread.
    using Reply = std::function<void(const QByteArray& answer)>;
    virtual void sendRavloMessage(const QByteArray& json, int shortCode, Reply reply) = 0;
    // The renderer of a local file: pause, play, and ask for its position
    // (the answer completes the step the player keeps waiting).
    virtual void pushPause() = 0;
    virtual void pushPlay() = 0;
    virtual void pushGetPosition() = 0;
    // Where the television last said it was, in ms; never waits for it.
    virtual qint64 lastPosition() const = 0;
    // One 15-second step; by default a seek from the last known position.
    virtual void step(bool forward);

    // The play button and the space key: a click for the service's
    // television, play or pause for the renderer of a local file, which
    // flips what the player believes the renderer does.
    void togglePlayback(bool online);
    bool isRendererPlaying() const { return m_rendererPlaying; }
    void setRendererPlaying(bool playing) { m_rendererPlaying = playing; }

private:
    bool m_rendererPlaying = false;
};

// The commands as a casting backend carries them out, waiting for the
// television's answer.
class BlockingCastCommands {
public:
    virtual ~BlockingCastCommands() = default;
    virtual void seek(qint64 ms) = 0;
    virtual void playPause() = 0;
    virtual void setVolume(int volume) = 0;
    virtual QByteArray sendRavloMessage(const QByteArray& json, int shortCode) {
        (void)json;
        (void)shortCode;
        return {};
    }
    virtual void pushPause() {}
    virtual void pushPlay() {}
    virtual void pushGetPosition() {}
};

// Runs a waiting backend's commands on one worker thread of its own, in the
// order given, so the main thread never waits for a television.
class QueuedCastControl : public CastControl {
public:
    explicit QueuedCastControl(std::shared_ptr<BlockingCastCommands> commands);
    ~QueuedCastControl() override;

    void setCasting(bool casting) { m_casting.store(casting); }
    bool isCasting() const override { return m_casting.load(); }
    void seek(qint64 ms) override;
    void playPause() override;
    void setVolume(int volume) override;
    void sendRavloMessage(const QByteArray& json, int shortCode, Reply reply) override;
    void pushPause() override;
    void pushPlay() override;
    void pushGetPosition() override;
    qint64 lastPosition() const override { return m_position.load(); }
    // The backend heard where the television is (any thread).
    void reportPosition(qint64 ms) { m_position.store(ms); }
    // Waits for the commands given so far (at most `timeoutMs`).
    bool waitForDone(int timeoutMs);
    // How long going away waits for a command still with the television; one
    // that hangs longer is left to finish on its own.
    void setDestructionWait(int ms);

private:
    void run(std::function<void(BlockingCastCommands&)> command);

    std::shared_ptr<BlockingCastCommands> m_commands;
    std::unique_ptr<CastWorker> m_worker;
    std::atomic<bool> m_casting{false};
    std::atomic<qint64> m_position{0};
};
