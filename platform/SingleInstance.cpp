#include "platform/SingleInstance.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kAck = '\x06';
constexpr int kPrefixSize = 4;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
// A string list as the stream writes it: a count, then per text its byte
// length and UTF-16 code units.
constexpr qint64 kListHeaderBytes = 4;
qint64 encodedSize(const QString& argument) { return 4 + 2 * qint64(argument.size()); }

// A bare name would live in the world-writable temporary folder, where another
// user could occupy it first; the per-user runtime folder is private to us.
QString resolveServerName(const QString& name) {
    if (name.contains(QLatin1Char('/'))) return name;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir()) return runtimeDir + "/" + name;
    return name;
}

QString socketFilePath(const QString& resolvedName) {
    return resolvedName.startsWith(QLatin1Char('/')) ? resolvedName : QDir::tempPath() + "/" + resolvedName;
}

// True when a socket file is present and belongs to someone else.
bool ownedByAnotherUser(const QString& resolvedName) {
    struct stat st {};
    if (::lstat(QFile::encodeName(socketFilePath(resolvedName)).constData(), &st) != 0) return false;
    return st.st_uid != ::getuid();
}

QByteArray encodeMessage(const QStringList& arguments) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << arguments;
    QByteArray message(kPrefixSize, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), message.data());
    return message + payload;
}

std::optional<QStringList> decodePayload(const QByteArray& payload) {
    QDataStream in(payload);
    in.setVersion(kStreamVersion);
    // Read by hand: the stock list operator reserves whatever count the sender claims.
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > quint32(payload.size() / 4)) return std::nullopt;
    QStringList arguments;
    arguments.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString argument;
        in >> argument;
        if (in.status() != QDataStream::Ok) return std::nullopt;
        arguments.append(argument);
    }
    if (!in.atEnd()) return std::nullopt;
    return arguments;
}

}  // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), m_serverName(resolveServerName(serverName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName() {
    // One running program per user and data folder: a demo with its own data
    // folder never hands over to an installed program.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QByteArray tag = QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Md5).toHex().left(8);
    return Bundle::main().bundleIdentifier() + "-" + QString::number(::getuid()) + "-" + QString::fromLatin1(tag);
}

QList<QStringList> SingleInstance::splitIntoMessages(const QStringList& arguments, qint64 maxMessageBytes,
                                                     QStringList* refused) {
    QList<QStringList> messages;
    QStringList current;
    qint64 currentBytes = kListHeaderBytes;
    bool anyFitted = false;
    for (const QString& argument : arguments) {
        const qint64 bytes = encodedSize(argument);
        if (kListHeaderBytes + bytes > maxMessageBytes) {
            if (refused) refused->append(argument);
            continue;
        }
        if (currentBytes + bytes > maxMessageBytes) {
            messages.append(current);
            current.clear();
            currentBytes = kListHeaderBytes;
        }
        current.append(argument);
        currentBytes += bytes;
        anyFitted = true;
    }
    // A launch without arguments is handed over too: it brings the program forward.
    if (anyFitted || arguments.isEmpty()) messages.append(current);
    return messages;
}

SingleInstance::HandOverResult SingleInstance::handOver(const QStringList& arguments, int connectTimeoutMs,
                                                        int ackTimeoutMs, QStringList* refused) {
    if (ownedByAnotherUser(m_serverName)) {
        qCWarning(lcPlatform) << "single instance: socket belongs to another user; not handing over";
        return HandOverResult::NoProgram;
    }
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        // A program too busy to accept is still a program.
        return socket.error() == QLocalSocket::SocketTimeoutError ? HandOverResult::Failed
                                                                  : HandOverResult::NoProgram;
    }
    for (const QStringList& message : splitIntoMessages(arguments, m_limits.maxMessageBytes, refused)) {
        QDeadlineTimer deadline(ackTimeoutMs);
        socket.write(encodeMessage(message));
        while (socket.bytesToWrite() > 0) {
            if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
                return HandOverResult::Failed;
        }
        while (socket.bytesAvailable() < 1) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
                return HandOverResult::Failed;
        }
        char ack = 0;
        if (!socket.getChar(&ack) || ack != kAck) return HandOverResult::Failed;
    }
    socket.disconnectFromServer();
    return HandOverResult::Delivered;
}

bool SingleInstance::listen() {
    if (m_server && m_server->isListening()) return true;
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);

    const QString socketPath = socketFilePath(m_serverName);
    QFileInfo socketFile(socketPath);
    if (socketFile.exists() || socketFile.isSymLink()) {
        if (ownedByAnotherUser(m_serverName)) {
            qCWarning(lcPlatform) << "single instance: socket belongs to another user";
            return false;
        }
        // Only a socket nobody answers on is stale; a live one is the running instance.
        // Checked first: with access options set, listen() would rename over a live socket.
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
        QLocalServer::removeServer(m_serverName);
    }
    if (!m_server->listen(m_serverName)) {
        qCWarning(lcPlatform) << "single instance: cannot listen:" << m_server->errorString();
        return false;
    }

    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            if (m_connections >= m_limits.maxConnections) {
                if (!m_refusingConnections) {
                    qCInfo(lcPlatform) << "single instance: too many connections; refusing new ones";
                    m_refusingConnections = true;
                }
                socket->abort();
                socket->deleteLater();
                continue;
            }
            serve(socket);
        }
    });
    return true;
}

void SingleInstance::serve(QLocalSocket* socket) {
    ++m_connections;
    connect(socket, &QObject::destroyed, this, [this] {
        --m_connections;
        if (m_connections < m_limits.maxConnections) m_refusingConnections = false;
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
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, idle, maxMessage] {
        idle->start();
        buffer->append(socket->readAll());
        while (buffer->size() >= kPrefixSize) {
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
            const std::optional<QStringList> arguments = decodePayload(payload);
            if (!arguments) {
                qCWarning(lcPlatform) << "single instance: malformed message; dropped";
                buffer->clear();
                socket->abort();
                return;
            }
            socket->putChar(kAck);
            socket->flush();
            // Delivered from the loop: a receiver that runs a modal loop must
            // not do it inside this socket's signal, which may go meanwhile.
            QMetaObject::invokeMethod(
                this, [this, received = *arguments] { Q_EMIT argumentsReceived(received); }, Qt::QueuedConnection);
        }
    });
    // Data may have arrived with the connection itself.
    if (socket->bytesAvailable() > 0) QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
}
