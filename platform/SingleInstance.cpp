#include "platform/SingleInstance.h"

#include "platform/Bundle.h"
#include "platform/HandOverClient.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kAck = handover::kAck;
constexpr qsizetype kPrefixSize = qsizetype(handover::kPrefixBytes);

std::string toStd(const QString& text) { return text.toStdString(); }

std::vector<std::string> toStd(const QStringList& texts) {
    std::vector<std::string> out;
    out.reserve(size_t(texts.size()));
    for (const QString& t : texts) out.push_back(t.toStdString());
    return out;
}

QStringList fromStd(const std::vector<std::string>& texts) {
    QStringList out;
    out.reserve(qsizetype(texts.size()));
    for (const std::string& t : texts) out << QString::fromStdString(t);
    return out;
}

QString resolveServerName(const QString& name) {
    return QString::fromStdString(handover::socketPath(toStd(name), toStd(QDir::tempPath())));
}

// True when a file is present and belongs to someone else.
bool ownedByAnotherUser(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return st.st_uid != ::getuid();
}

quint32 readBigEndian(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// A message's texts: the working folder first, then the arguments.
std::optional<QStringList> decodePayload(const QByteArray& payload) {
    if (payload.size() < 4) return std::nullopt;
    const quint32 count = readBigEndian(payload, 0);
    // Each text takes at least its length field: a claimed count is checked
    // against the bytes before anything is reserved.
    if (count < 1 || count > quint32((payload.size() - 4) / 4)) return std::nullopt;
    QStringList texts;
    texts.reserve(qsizetype(count));
    qsizetype at = 4;
    for (quint32 i = 0; i < count; ++i) {
        if (payload.size() - at < 4) return std::nullopt;
        const quint32 length = readBigEndian(payload, at);
        at += 4;
        if (quint64(length) > quint64(payload.size() - at)) return std::nullopt;
        texts << QString::fromUtf8(payload.constData() + at, qsizetype(length));
        at += qsizetype(length);
    }
    if (at != payload.size()) return std::nullopt;
    return texts;
}

}  // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), m_serverName(resolveServerName(serverName)) {}

SingleInstance::~SingleInstance() {
    // The socket goes first: once the lock is let go, the next program may
    // make its own socket at the same place.
    delete m_server;
    m_server = nullptr;
    if (m_lockFd >= 0) {
        // Removed while still held; a launch waiting on this file finds it
        // gone once it gets the lock, and tries the new one.
        ::unlink(QFile::encodeName(lockPath(m_serverName)).constData());
        ::close(m_lockFd);
    }
}

QString SingleInstance::socketPath(const QString& serverName) { return resolveServerName(serverName); }

QString SingleInstance::lockPath(const QString& serverName) { return resolveServerName(serverName) + ".lock"; }

QString SingleInstance::defaultServerName() {
    // One running program per user and data folder: a demo with its own data
    // folder never hands over to an installed program.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QString::fromStdString(handover::serverName(toStd(Bundle::main().bundleIdentifier()), ::getuid(), toStd(data)));
}

QList<QStringList> SingleInstance::splitIntoMessages(const QStringList& arguments, qint64 maxMessageBytes,
                                                     QStringList* refused, const QString& workingFolder) {
    std::vector<std::string> left;
    QList<QStringList> messages;
    for (const auto& m : handover::splitIntoMessages(toStd(workingFolder), toStd(arguments),
                                                     size_t(std::max<qint64>(0, maxMessageBytes)), &left))
        messages << fromStd(m);
    if (refused) *refused << fromStd(left);
    return messages;
}

SingleInstance::HandOverResult SingleInstance::handOver(const QStringList& arguments, int connectTimeoutMs,
                                                        int ackTimeoutMs, QStringList* refused,
                                                        const QString& workingFolder, QStringList* unsent) {
    if (ownedByAnotherUser(m_serverName)) {
        qCWarning(lcPlatform) << "single instance: socket belongs to another user; not handing over";
        return HandOverResult::NoProgram;
    }
    std::vector<std::string> left;
    std::vector<std::string> notTaken;
    const QString folder = workingFolder.isEmpty() ? QDir::currentPath() : workingFolder;
    const handover::Result result =
        handover::handOver(toStd(m_serverName), toStd(folder), toStd(arguments), {connectTimeoutMs, ackTimeoutMs},
                           size_t(std::max<qint64>(0, m_limits.maxMessageBytes)), &left, &notTaken);
    if (refused) *refused << fromStd(left);
    if (unsent) *unsent << fromStd(notTaken);
    switch (result) {
    case handover::Result::Delivered: return HandOverResult::Delivered;
    case handover::Result::NoProgram: return HandOverResult::NoProgram;
    case handover::Result::Closed: return HandOverResult::Closed;
    case handover::Result::Failed: break;
    }
    return HandOverResult::Failed;
}

SingleInstance::Lock SingleInstance::takeLock() {
    if (m_lockFd >= 0) return Lock::Taken;
    // A program that ends removes its lock file; a lock taken on a file that
    // is no longer the one at the path is worth nothing, so try the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const Lock lock = takeLockOnce();
        if (lock != Lock::Replaced) return lock;
    }
    return Lock::HeldElsewhere;
}

SingleInstance::Lock SingleInstance::takeLockOnce() {
    const QByteArray path = QFile::encodeName(lockPath(m_serverName));
    // Close-on-exec: a child (the web engine's processes, a player) must not
    // keep the program's lock after the program ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcPlatform).noquote() << "single instance: cannot open the lock:" << qt_error_string(errno);
        return Lock::Unusable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        qCWarning(lcPlatform) << "single instance: the lock belongs to another user";
        ::close(fd);
        return Lock::Unusable;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Lock::HeldElsewhere : Lock::Unusable;
    }
    struct stat onDisk {};
    if (::stat(path.constData(), &onDisk) != 0 || onDisk.st_ino != st.st_ino || onDisk.st_dev != st.st_dev) {
        ::close(fd);
        return Lock::Replaced;
    }
    m_lockFd = fd;
    return Lock::Taken;
}

SingleInstance::Election SingleInstance::elect(const QStringList& arguments, const QString& workingFolder, int waitMs,
                                               int ackTimeoutMs, QStringList* refused) {
    const QDeadlineTimer deadline(waitMs);
    QStringList pending = arguments;
    for (;;) {
        const Lock lock = takeLock();
        if (lock == Lock::Taken) return listen() ? Election::Program : Election::ProgramWithoutHandOvers;
        const int connectWait = int(std::max<qint64>(1, deadline.remainingTime()));
        QStringList unsent;
        switch (handOver(pending, connectWait, ackTimeoutMs, refused, workingFolder, &unsent)) {
        case HandOverResult::Delivered: return Election::HandedOver;
        case HandOverResult::Failed: return Election::NotTaken;
        case HandOverResult::Closed:
            // A quitting program: what it took stays taken, the rest goes to the next one.
            pending = unsent;
            break;
        case HandOverResult::NoProgram: break;
        }
        // Without a usable lock there is nothing to wait for.
        if (lock == Lock::Unusable) return Election::ProgramWithoutHandOvers;
        // The holder is still starting, or has just ended and left its lock.
        if (deadline.hasExpired()) return Election::NotTaken;
        QThread::msleep(10);
    }
}

bool SingleInstance::listen() {
    if (m_server && m_server->isListening()) return true;
    if (takeLock() != Lock::Taken) return false;
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);

    QFileInfo socketFile(m_serverName);
    if (socketFile.exists() || socketFile.isSymLink()) {
        if (ownedByAnotherUser(m_serverName)) {
            qCWarning(lcPlatform) << "single instance: socket belongs to another user";
            return false;
        }
        // Whoever made it has ended: the lock would be held otherwise.
        QLocalServer::removeServer(m_serverName);
    }
    if (!m_server->listen(m_serverName)) {
        qCWarning(lcPlatform) << "single instance: cannot listen:" << m_server->errorString();
        return false;
    }

    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) admit(socket);
    });
    return true;
}

void SingleInstance::admit(QLocalSocket* socket) {
    if (m_served.size() >= m_limits.maxConnections && !m_served.isEmpty()) {
        if (!m_droppingQuietest) {
            qCInfo(lcPlatform) << "single instance: too many connections; dropping the quietest";
            m_droppingQuietest = true;
        }
        QLocalSocket* quietest = m_served.takeFirst();
        quietest->abort();
        quietest->deleteLater();
    }
    serve(socket);
}

void SingleInstance::serve(QLocalSocket* socket) {
    m_served.append(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] {
        m_served.removeAll(socket);
        if (m_served.size() < m_limits.maxConnections) m_droppingQuietest = false;
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() != QLocalSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }

    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(m_limits.idleTimeoutMs);
    connect(idle, &QTimer::timeout, socket, [socket] {
        qCInfo(lcPlatform) << "single instance: idle connection dropped";
        socket->abort();
    });
    idle->start();

    const qint64 maxMessage = m_limits.maxMessageBytes;
    auto buffer = std::make_shared<QByteArray>();
    // The message acknowledged and waiting for the launch's confirmation.
    auto unconfirmed = std::make_shared<std::optional<QStringList>>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, unconfirmed, idle, maxMessage] {
        idle->start();
        // The latest to speak is the last to be dropped.
        if (m_served.removeAll(socket) > 0) m_served.append(socket);
        buffer->append(socket->readAll());
        for (;;) {
            if (*unconfirmed) {
                if (buffer->isEmpty()) return;
                if (buffer->at(0) != handover::kConfirm) {
                    qCWarning(lcPlatform) << "single instance: malformed confirmation; dropped";
                    buffer->clear();
                    socket->abort();
                    return;
                }
                buffer->remove(0, 1);
                const QStringList texts = **unconfirmed;
                unconfirmed->reset();
                // Delivered from the loop: a receiver that runs a modal loop must
                // not do it inside this socket's signal, which may go meanwhile.
                QMetaObject::invokeMethod(
                    this, [this, folder = texts.first(), received = texts.mid(1)] { Q_EMIT argumentsReceived(received, folder); },
                    Qt::QueuedConnection);
                continue;
            }
            if (buffer->size() < kPrefixSize) return;
            const quint32 size = qFromBigEndian<quint32>(buffer->constData());
            if (qint64(size) > maxMessage) {
                qCWarning(lcPlatform) << "single instance: message too large; dropped";
                buffer->clear();
                socket->abort();
                return;
            }
            if (quint32(buffer->size() - kPrefixSize) < size) return;
            const QByteArray payload = buffer->mid(kPrefixSize, size);
            buffer->remove(0, kPrefixSize + qsizetype(size));
            const std::optional<QStringList> texts = decodePayload(payload);
            if (!texts) {
                qCWarning(lcPlatform) << "single instance: malformed message; dropped";
                buffer->clear();
                socket->abort();
                return;
            }
            socket->putChar(kAck);
            socket->flush();
            // Acted on only once the launch confirms: a launch that gave up
            // waiting (a stopped program) has said it was not taken.
            *unconfirmed = *texts;
        }
    });
    // Data may have arrived with the connection itself.
    if (socket->bytesAvailable() > 0) QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
}
