/*
 * Listens on a free loopback port and gathers the bytes of a request as they come in, so a test
 * can look at the exact request line, headers and body. Every connection adds to the same buffer,
 * and the socket signals need a running event loop.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// Takes one HTTP request as the bytes that came in and answers 200.
class RawHttpSink {
public:
    bool start() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_bytes += socket->readAll();
                if (isComplete()) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                }
            });
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return "http://127.0.0.1:" + QString::number(m_server.serverPort()); }
    // The head ends at a blank line of four bytes: with it at index 100 and a content-length of
    // 20, the request is complete at 124 bytes. Without that header the length reads as 0.
    bool isComplete() const {
        const qsizetype end = m_bytes.indexOf("\r\n\r\n");
        return end >= 0 && m_bytes.size() >= end + 4 + header("content-length").toLongLong();
    }
    // `name` must be given in lower case, since only the received names are lowered.
    QByteArray header(const QByteArray& name) const {
        const qsizetype end = m_bytes.indexOf("\r\n\r\n");
        for (const QByteArray& line : m_bytes.left(end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name) return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    QByteArray requestLine() const { return m_bytes.left(m_bytes.indexOf("\r\n")); }
    QByteArray body() const { return m_bytes.mid(m_bytes.indexOf("\r\n\r\n") + 4); }

private:
    QTcpServer m_server;
    QByteArray m_bytes;
};
