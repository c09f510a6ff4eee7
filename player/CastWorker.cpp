/*
 * Runs posted work one job at a time on a private pool, whose deletion is put off when the last
 * job outlasts the destructor's wait.
 */
#include "player/CastWorker.h"

#include "platform/Dispatch.h"
#include "player/PlayerLog.h"

#include <QThreadPool>

CastWorker::CastWorker() : m_pool(new QThreadPool) {
    // One thread: the television hears the commands in order.
    m_pool->setMaxThreadCount(1);
}

CastWorker::~CastWorker() {
    // Clearing first leaves only the running job to wait for.
    m_pool->clear();
    if (m_pool->waitForDone(m_destructionWaitMs)) {
        delete m_pool;
        return;
    }
    qCWarning(lcPlayer) << "a television command still running after" << m_destructionWaitMs << "ms; left to finish";
    deletePoolWhenDone(m_pool);
}

void CastWorker::post(std::function<void()> work) { m_pool->start(std::move(work)); }

bool CastWorker::waitForDone(int timeoutMs) { return m_pool->waitForDone(timeoutMs); }
