#pragma once

#include <functional>

class QThreadPool;

// One thread of its own that runs the work handed to it in the order given,
// so whatever waits for a television never waits on the main thread.
class CastWorker {
public:
    CastWorker();
    // Drops what has not started; waits for the running work at most the
    // destruction wait, then leaves it to finish on its own (work must hold
    // its own share of what it uses).
    ~CastWorker();
    CastWorker(const CastWorker&) = delete;
    CastWorker& operator=(const CastWorker&) = delete;

    void post(std::function<void()> work);
    // Waits for the work given so far (at most `timeoutMs`).
    bool waitForDone(int timeoutMs);

    static constexpr int kDestructionWaitMs = 2000;
    void setDestructionWait(int ms) { m_destructionWaitMs = ms; }

private:
    QThreadPool* m_pool;  // deleted once its last work is done
    int m_destructionWaitMs = kDestructionWaitMs;
};
