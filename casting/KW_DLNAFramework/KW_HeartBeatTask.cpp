/*
 * Two timer tasks that call into a KW_ControlPoint on its thread. The heartbeat repeats until
 * stopped, while the resubscription fires once per start and leaves its continuation to Subscribe.
 * Both are children of the control point, so the pointer they keep does not outlive it.
 */
#include "casting/KW_DLNAFramework/KW_HeartBeatTask.h"

#include <QTimer>

#include <cstdio>

#include "casting/KW_DLNAFramework/KW_ControlPoint.h"

KW_HeartBeatTask::KW_HeartBeatTask(KW_ControlPoint* controlPoint, int intervalMs)
    : QObject(controlPoint), m_controlPoint(controlPoint), m_timer(new QTimer(this)) {
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &KW_HeartBeatTask::DoRun);
}

void KW_HeartBeatTask::start() {
    m_timer->start();
}

void KW_HeartBeatTask::stop() {
    // Stopping is final: the object is deleted once control returns to the event loop, and the
    // flag keeps DoRun idle until then.
    m_stop = true;
    m_timer->stop();
    deleteLater();
}

void KW_HeartBeatTask::DoRun() {
    if (m_stop)
        return;
    // Any result other than 0 counts as a failed beat.
    if (m_controlPoint->heartBeat() != 0)
        m_controlPoint->repairCurrentConnection();
}

KW_ResubscribeTask::KW_ResubscribeTask(KW_ControlPoint* controlPoint, const QString& udn,
                                       const QString& serviceType, int intervalMs)
    : QObject(controlPoint), m_controlPoint(controlPoint), m_udn(udn), m_serviceType(serviceType),
      m_timer(new QTimer(this)) {
    m_timer->setInterval(intervalMs);
    // A single shot, so renewals cannot pile up.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &KW_ResubscribeTask::DoRun);
}

void KW_ResubscribeTask::start() {
    m_timer->start();
}

void KW_ResubscribeTask::stop() {
    m_stop = true;
    m_timer->stop();
    deleteLater();
}

void KW_ResubscribeTask::DoRun() {
    if (m_stop)
        return;
    // This branch does not rearm the timer, so the task itself makes no further attempt.
    if (!m_controlPoint->getDevice(m_udn, nullptr)) {
        m_controlPoint->Subscribe(m_udn, m_serviceType, true, false);
        std::printf("[KW_SDK] CHECKPOINT at %s() : %d \n", "DoRun", 38);
        std::fflush(stdout);
        return;
    }
    // Renewing stops this task and starts its successor.
    m_controlPoint->Subscribe(m_udn, m_serviceType, false, true);
}
