#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <deque>
#include <mutex>

#include "casting/KW_DLNAFramework/KW_Action.h"

class QTcpSocket;
class QTimer;
class KW_ControlPoint;
class KW_SoapClient;

// The queue of asynchronous private messages: one message per tick (300 ms),
// in the order given, on a connection of its own kept alive every I/O
// time-out. Lives on the stack thread; PushAction may be called from any.
class KW_CPInvokeActionAsyncTask : public QObject {
    Q_OBJECT
public:
    struct KW_Action_Entry {
        KW_Action action;
        qint64 shortCode = -1;
        QString stamp;
        qint64 queuedMs = 0;
    };

    KW_CPInvokeActionAsyncTask(KW_ControlPoint* controlPoint, quint32 ioTimeoutMs);
    ~KW_CPInvokeActionAsyncTask() override;

    // Stack thread.
    void start();
    void abort();
    // Any thread; false when the queue is full.
    bool PushAction(const KW_Action& action, qint64 shortCode, const QString& stamp);
    int queueSize() const;

private:
    void DoRun();
    void DoKeepAlive(qint64 nowMs);
    void respond(int result, const KW_Action& action, const QString& stamp);
    void closeConnection();
    void runOne(KW_Action_Entry entry);

    KW_ControlPoint* m_controlPoint;
    quint32 m_ioTimeout;
    mutable std::mutex m_queueLock;
    std::deque<KW_Action_Entry> m_queue;
    QTimer* m_timer = nullptr;
    QTcpSocket* m_connection = nullptr;
    KW_SoapClient* m_http = nullptr;
    qint64 m_lastKeepAlive = 0;
    QString m_lastDeviceUdn;
    bool m_busy = false;  // a message is on its way; the next waits for it
    bool m_aborted = false;
};
