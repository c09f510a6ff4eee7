#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One running program per user: a second launch hands its arguments (scheme
// addresses and file paths) to the first over a local socket and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tries to hand `arguments` to a running instance; true when one took them.
    bool handOver(const QStringList& arguments, int timeoutMs = 2000);
    // Becomes the running instance; false when the socket cannot be served.
    bool listen();

    static QString defaultServerName();  // bundle identifier + user id + data folder

Q_SIGNALS:
    void argumentsReceived(const QStringList& arguments);

private:
    QString m_serverName;
    QLocalServer* m_server = nullptr;
};
