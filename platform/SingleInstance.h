#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running program per user: a second launch hands its arguments (scheme
// addresses and file paths) to the first over a local socket and exits.
// The program is the holder of a lock on a file beside the socket, which the
// kernel releases when the holder ends; only the holder makes or removes the
// socket, so launches at once never start two programs nor take a live
// program's socket away.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What the running program accepts. Each hand-over is one or more
    // messages of at most `maxMessageBytes`; a connection holding more
    // unread bytes than that, or quiet for `idleTimeoutMs`, is dropped; at
    // `maxConnections` a new connection drops the quietest one, so idle
    // connections never keep a real launch out.
    struct Limits {
        int maxConnections = 8;
        qint64 maxMessageBytes = 256 * 1024;
        int idleTimeoutMs = 10000;
    };

    enum class HandOverResult {
        Delivered,  // the running program took every message
        NoProgram,  // nobody is listening: this launch may become the program
        Failed,     // a program is there but did not take it (busy, stopped, refused)
        Closed,     // the program closed the connection unanswered (it is quitting)
    };

    enum class Election {
        Program,                  // this launch is the program and serves the socket
        ProgramWithoutHandOvers,  // the program, but later launches cannot reach it
        HandedOver,               // the running program took the request
        NotTaken,                 // a program is there but did not take it within the wait
    };

    explicit SingleInstance(const QString& serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `arguments` to a running instance: waiting for room in a busy
    // program's queue may take `connectTimeoutMs`, each acknowledgement
    // `ackTimeoutMs`. Arguments too long for one message are left out and
    // named in `refused`; the rest go in as few messages as fit, each with
    // `workingFolder` (the current one when empty). On Closed, `unsent` gets
    // the arguments the program had not taken.
    HandOverResult handOver(const QStringList& arguments, int connectTimeoutMs = 2000, int ackTimeoutMs = 30000,
                            QStringList* refused = nullptr, const QString& workingFolder = QString(),
                            QStringList* unsent = nullptr);
    // Becomes the program when nobody holds the lock, else hands the request
    // over, waiting up to `waitMs` for a program still starting, busy or
    // quitting (one that closes the connection unanswered: the election runs
    // again with what it had not taken). A launch that is not the program
    // never touches the socket.
    Election elect(const QStringList& arguments, const QString& workingFolder, int waitMs = 10000,
                   int ackTimeoutMs = 30000, QStringList* refused = nullptr);
    // Takes the lock and serves the socket; false when another program holds
    // the lock or the socket cannot be served.
    bool listen();
    bool holdsLock() const { return m_lockFd >= 0; }

    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    // Connections being served now.
    int connectionCount() const { return int(m_served.size()); }

    // The messages a hand-over sends: arguments in order, each message within
    // `maxMessageBytes`; arguments that fit no message go to `refused`.
    static QList<QStringList> splitIntoMessages(const QStringList& arguments, qint64 maxMessageBytes,
                                                QStringList* refused, const QString& workingFolder = QString());

    static QString defaultServerName();  // bundle identifier + user id + data folder
    // Where the socket of `serverName` lives, and its lock beside it.
    static QString socketPath(const QString& serverName);
    static QString lockPath(const QString& serverName);

Q_SIGNALS:
    // Emitted from the event loop after the message was acknowledged, never
    // from inside the socket's own signal, so a receiver may run a modal loop.
    // `workingFolder` is the launching one, for relative names.
    void argumentsReceived(const QStringList& arguments, const QString& workingFolder);

private:
    enum class Lock { Taken, HeldElsewhere, Unusable, Replaced };
    Lock takeLock();
    Lock takeLockOnce();
    void admit(QLocalSocket* socket);
    void serve(QLocalSocket* socket);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
    Limits m_limits;
    int m_lockFd = -1;
    // Served connections, the quietest first.
    QList<QLocalSocket*> m_served;
    bool m_droppingQuietest = false;
};
