/*
 * Sends queued private messages from the stack thread, one at a time and oldest first. PushAction
 * fills the queue under a lock; a repeating timer runs DoRun, which answers expired entries and
 * hands the next fresh one to runOne. runOne either sends the message by SOAP or writes a short
 * line on a TCP connection kept between messages, and respond reports the outcome to the control
 * point's listeners under the stamp given at push time. While a SOAP request or a connect is
 * pending, m_busy holds the next message back.
 */
#include "casting/KW_DLNAFramework/KW_CPInvokeActionAsyncTask.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>

#include "casting/CastingLog.h"
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"
#include "casting/KW_DLNAFramework/KW_PrivateWire.h"
#include "casting/KW_DLNAFramework/KW_SoapClient.h"

namespace {
const char* kLogger = "ravlo.kw_cpinvokeactionasynctask";

void checkpoint(const char* function, int line) {
    std::printf("[KW_SDK] CHECKPOINT at %s() : %d \n", function, line);
    std::fflush(stdout);
}
}  // namespace

KW_CPInvokeActionAsyncTask::KW_CPInvokeActionAsyncTask(KW_ControlPoint* controlPoint, quint32 ioTimeoutMs)
    : m_controlPoint(controlPoint), m_ioTimeout(ioTimeoutMs), m_lastKeepAlive(controlPoint->nowMs()) {
    // The timer, the socket and the SOAP client are created later as children, and Qt wants a
    // child on its parent's thread, so the task joins the control point's thread first.
    moveToThread(controlPoint->thread());
}

KW_CPInvokeActionAsyncTask::~KW_CPInvokeActionAsyncTask() {
    closeConnection();
}

void KW_CPInvokeActionAsyncTask::start() {
    m_http = new KW_SoapClient(this);
    m_timer = new QTimer(this);
    m_timer->setInterval(m_controlPoint->timings().asyncTickMs);
    connect(m_timer, &QTimer::timeout, this, &KW_CPInvokeActionAsyncTask::DoRun);
    m_timer->start();
}

void KW_CPInvokeActionAsyncTask::abort() {
    m_aborted = true;
    if (m_timer)
        m_timer->stop();
    if (m_http)
        m_http->abort();
    closeConnection();
    std::lock_guard<std::mutex> lock(m_queueLock);
    CastingLog::warning(kLogger, QStringLiteral("[KW ERR] ActionAsyncTask::DoRun reached the end!  size:%1  abort:1")
                                     .arg(m_queue.size()));
    // Messages still waiting are dropped without an answer.
    m_queue.clear();
}

// The limit check and the insertion share one lock, so two callers cannot both take the last
// place. With a limit of 3 a fourth waiting message is refused; the one runOne is handling has
// left the queue and does not count.
bool KW_CPInvokeActionAsyncTask::PushAction(const KW_Action& action, qint64 shortCode, const QString& stamp) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_aborted || int(m_queue.size()) >= m_controlPoint->timings().queueLimit) {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] queue full, message refused MC:%1").arg(stamp));
        return false;
    }
    m_queue.push_back({action, shortCode, stamp, m_controlPoint->nowMs()});
    CastingLog::info(kLogger, QStringLiteral("[KW] P aACT MC:%1 qSize:%2").arg(stamp).arg(m_queue.size()));
    return true;
}

int KW_CPInvokeActionAsyncTask::queueSize() const {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return int(m_queue.size());
}

void KW_CPInvokeActionAsyncTask::DoRun() {
    if (m_aborted)
        return;
    const qint64 now = m_controlPoint->nowMs();
    // Comes before the busy check, so a slow SOAP request does not hold up the heartbeat of an
    // open connection.
    DoKeepAlive(now);
    if (m_busy)
        return;
    // Goes round again only for expired entries, each answered with -1. The first fresh entry is
    // sent and the rest wait for a later tick.
    for (;;) {
        KW_Action_Entry entry;
        {
            // The lock covers just the pop. The mutex is not recursive, so a listener that pushes
            // a new message from OnActionResponse would block for good if it were still held in
            // respond.
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_queue.empty())
                return;
            entry = m_queue.front();
            m_queue.pop_front();
        }
        // A message that waited too long is no longer what the user meant.
        if (now - entry.queuedMs > m_controlPoint->timings().queueExpiryMs) {
            CastingLog::warning(kLogger, QStringLiteral("[KW ERR] message expired MC:%1").arg(entry.stamp));
            respond(-1, entry.action, entry.stamp);
            continue;
        }
        runOne(entry);
        return;
    }
}

void KW_CPInvokeActionAsyncTask::runOne(KW_Action_Entry entry) {
    KW_Action action = entry.action;
    KW_DeviceData device;
    // Address and port may have changed while the message waited, so the device's current values
    // replace those in the action. If the device is no longer listed, the action's own values
    // stand.
    if (m_controlPoint->getDevice(action.deviceUdn, &device)) {
        action.privatePort = device.m_PrivatePort;
        action.deviceAddress = device.address;
    }
    const QString stamp = entry.stamp;
    // Short code -1 marks a message without a one-byte form. It goes by SOAP, as does a message
    // with any other code when the device has no private port.
    if (entry.shortCode == -1 || action.privatePort <= 0) {
        CastingLog::info(kLogger, QStringLiteral("[KW] S aACT 2-(%1, %2)  MC:%3")
                                      .arg(QUrl(action.controlUrl).host(),
                                           KW_PrivateWire::redactAuth(action.input(QStringLiteral("Infor"))), stamp));
        m_busy = true;
        m_http->send(action, int(m_ioTimeout), [this, stamp](int result, const KW_Action& answered) {
            m_busy = false;
            if (result != 0 && result != -1) {
                CastingLog::severe(kLogger, QStringLiteral("[KW ERR] aAction invocation ERROR.  reason:%1   L:%2")
                                                .arg(QStringLiteral("SendRequest failed!"))
                                                .arg(187));
                CastingLog::severe(kLogger, QStringLiteral("[KW ERR] ActionName[%1]  stamp:%2")
                                                .arg(KW_PrivateWire::redactAuth(answered.input(QStringLiteral("Infor"))),
                                                     stamp));
            } else {
                CastingLog::info(kLogger, QStringLiteral("[KW] R aACT 2-(%1) MC:%2")
                                              .arg(result == 0 ? QStringLiteral("OK") : QStringLiteral("BAD"), stamp));
            }
            respond(result, answered, stamp);
        });
        return;
    }
    const auto byte = KW_PrivateWire::shortCodeByte(entry.shortCode);
    // A code without a wire byte is answered with -20000 and nothing is written. m_busy is still
    // false, so the next message can go on the next tick.
    if (!byte) {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] short code %1 refused MC:%2").arg(entry.shortCode).arg(stamp));
        respond(-20000, action, stamp);
        return;
    }
    // Remembered beyond this message, because DoKeepAlive puts the same device into its heartbeat
    // lines.
    m_lastDeviceUdn = action.deviceUdn;
    const QByteArray line = KW_PrivateWire::line(m_lastDeviceUdn, m_controlPoint->nowMs(), *byte);
    const QHostAddress target = action.deviceAddress;
    const quint16 port = quint16(action.privatePort);
    // This connection follows address and port.
    if (m_connection && (!m_connection->peerAddress().isEqual(target) || m_connection->peerPort() != port))
        closeConnection();
    // A socket the peer has closed is still non-null here, so its state decides whether it can be
    // used again.
    if (m_connection && m_connection->state() != QAbstractSocket::ConnectedState)
        closeConnection();
    auto write = [this, line, action, stamp, byte] {
        CastingLog::info(kLogger, QStringLiteral("[KW] S aACT 1-[%1, 0X%2] MC:%3")
                                      .arg(action.deviceAddress.toString())
                                      .arg(uchar(*byte), 0, 16)
                                      .arg(stamp));
        // A line not taken whole counts as a broken connection; closing it makes the next message
        // start on a fresh one.
        if (!m_connection || m_connection->write(line) != line.size()) {
            CastingLog::severe(kLogger, QStringLiteral("[KW ERR] aAction invocation ERROR.  reason:WriteFully failed   L:131"));
            closeConnection();
            respond(-1, action, stamp);
            return;
        }
        m_connection->flush();
        CastingLog::info(kLogger, QStringLiteral("[KW] R aACT 1 MC:%1").arg(stamp));
        KW_Action answered = action;
        // No answer is read from the device on this path. The result is filled in here, so
        // listeners find the output "Result" as they would look for it in a SOAP answer.
        answered.outputs[QStringLiteral("Result")] = QStringLiteral("Successful");
        respond(0, answered, stamp);
    };
    if (m_connection) {
        write();
        return;
    }
    m_busy = true;
    m_connection = new QTcpSocket(this);
    m_connection->setProxy(QNetworkProxy::NoProxy);
    QTcpSocket* socket = m_connection;
    // The connect, an error and the time-out can each come first. The shared flag lets the first
    // one settle the message and makes the others return.
    auto settled = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::connected, this, [this, settled, write] {
        if (*settled)
            return;
        *settled = true;
        m_busy = false;
        write();
    });
    auto fail = [this, socket, settled, target, port, action, stamp] {
        if (*settled)
            return;
        *settled = true;
        m_busy = false;
        CastingLog::severe(kLogger, QStringLiteral("[KW ERR] aAction invocation ERROR.  reason:Action socket failed   L:99"));
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] IP[%1], port[%2]").arg(target.toString()).arg(port));
        if (m_connection == socket)
            closeConnection();
        respond(-1, action, stamp);
    };
    connect(socket, &QTcpSocket::errorOccurred, this, fail);
    // The socket is the timer's context, so the time-out is dropped once the socket is deleted.
    QTimer::singleShot(int(m_ioTimeout), socket, [socket, fail] {
        if (socket->state() != QAbstractSocket::ConnectedState)
            fail();
    });
    socket->connectToHost(target, port);
}

// Runs each tick but writes once per I/O time-out. With 30000 ms and a last heartbeat at 100000, a
// tick at 129900 does nothing and one at 130000 or later writes. Messages sent in between do not
// move the time of the next heartbeat.
void KW_CPInvokeActionAsyncTask::DoKeepAlive(qint64 nowMs) {
    if (!m_connection || m_connection->state() != QAbstractSocket::ConnectedState)
        return;
    if (nowMs - m_lastKeepAlive < qint64(m_ioTimeout))
        return;
    m_lastKeepAlive = nowMs;
    const QByteArray line = KW_PrivateWire::line(m_lastDeviceUdn, nowMs, KW_PrivateWire::kHeartBeatByte);
    if (m_connection->write(line) != line.size()) {
        closeConnection();
        checkpoint("DoKeepAlive", 245);
        return;
    }
    m_connection->flush();
}

void KW_CPInvokeActionAsyncTask::respond(int result, const KW_Action& action, const QString& stamp) {
    m_controlPoint->notify([&](KW_ControlPointListener* l) { l->OnActionResponse(result, action, stamp); });
}

void KW_CPInvokeActionAsyncTask::closeConnection() {
    if (!m_connection)
        return;
    QTcpSocket* socket = m_connection;
    m_connection = nullptr;
    // Handlers are cut before abort(), so nothing the socket emits while closing comes back as a
    // failure. Deletion is deferred because this can run inside one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
