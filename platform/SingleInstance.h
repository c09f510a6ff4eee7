#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running program per user: a second launch hands its arguments (scheme
// addresses and file paths) to the first over a local socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What the running program accepts. Each hand-over is one or more
    // messages of at most `maxMessageBytes`; a connection holding more
    // unread bytes than that, or quiet for `idleTimeoutMs`, is dropped, and
    // connections beyond `maxConnections` are refused.
    struct Limits {
        int maxConnections = 8;
        qint64 maxMessageBytes = 256 * 1024;
        int idleTimeoutMs = 10000;
    };

    enum class HandOverResult {
        Delivered,  // the running program took every message
        NoProgram,  // nobody is listening: this launch may become the program
        Failed,     // a program is there but did not take it (busy, refused)
    };

    explicit SingleInstance(const QString& serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `arguments` to a running instance: connecting may take
    // `connectTimeoutMs`, each acknowledgement `ackTimeoutMs` (a busy program
    // is given time). Arguments too long for one message are left out and
    // named in `refused`; the rest go in as few messages as fit.
    HandOverResult handOver(const QStringList& arguments, int connectTimeoutMs = 2000, int ackTimeoutMs = 30000,
                            QStringList* refused = nullptr);
    // Becomes the running instance; false when the socket cannot be served.
    bool listen();

    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    // Connections being served now.
    int connectionCount() const { return m_connections; }

    // The messages a hand-over sends: arguments in order, each message within
    // `maxMessageBytes`; arguments that fit no message go to `refused`.
    static QList<QStringList> splitIntoMessages(const QStringList& arguments, qint64 maxMessageBytes,
                                                QStringList* refused);

    static QString defaultServerName();  // bundle identifier + user id + data folder

Q_SIGNALS:
    // Emitted from the event loop after the message was acknowledged, never
    // from inside the socket's own signal, so a receiver may run a modal loop.
    void argumentsReceived(const QStringList& arguments);

private:
    void serve(QLocalSocket* socket);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
    Limits m_limits;
    int m_connections = 0;
    bool m_refusingConnections = false;
};
