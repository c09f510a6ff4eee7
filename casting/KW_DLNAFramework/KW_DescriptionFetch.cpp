/*
 * Fetches one document over plain HTTP on a raw socket without blocking the thread. The
 * constructor arms the connect timer and opens the connection; once connected, the request goes
 * out and the timer bounds each silence between arrivals. Received bytes gather in m_raw, and
 * bodyOf parses that whole buffer again on each arrival until it gives a body or an error.
 * Success, time-out, socket error, size cap and close all end in finish, which lets only the first
 * of them report.
 */
#include "casting/KW_DLNAFramework/KW_DescriptionFetch.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace {
class QtFetchTimer : public KW_FetchTimer {
public:
    QtFetchTimer() {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

// A chunked body, or none while it is not complete or when it is malformed.
std::optional<QByteArray> dechunk(const QByteArray& data, bool* malformed) {
    // For "5\r\nhello\r\n0\r\n\r\n" the first size line ends at 1, so the data starts at 3 and the
    // next size line at 3 + 5 + 2 = 10; its 0 ends the body as "hello".
    QByteArray out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        QByteArray sizeText = data.mid(at, lineEnd - at);
        // A size may carry an extension: "1a;x=y" is cut to "1a", which is 26 in hexadecimal.
        const qsizetype extension = sizeText.indexOf(';');
        if (extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || size > data.size()) {
            *malformed = true;
            return std::nullopt;
        }
        at = lineEnd + 2;
        // The zero chunk is enough to finish; trailer fields after it are neither awaited nor
        // read.
        if (size == 0)
            return out;
        // The two extra bytes are the line end that follows the chunk's data.
        if (data.size() - at < size + 2)
            return std::nullopt;
        out += data.mid(at, size);
        at += size + 2;
    }
}
}  // namespace

KW_DescriptionFetch* KW_DescriptionFetch::get(const QUrl& url, const Limits& limits, QObject* parent, Done done) {
    return new KW_DescriptionFetch(url, limits, parent, std::move(done));
}

KW_DescriptionFetch::KW_DescriptionFetch(const QUrl& url, const Limits& limits, QObject* parent, Done done)
    : QObject(parent), m_url(url), m_limits(limits), m_done(std::move(done)), m_socket(new QTcpSocket(this)),
      m_timer(limits.makeTimer ? limits.makeTimer() : std::make_unique<QtFetchTimer>()) {
    // Devices are on the local network: no proxy of the environment applies.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // One timer serves both phases, so the socket's state tells which wait ran out.
    m_timer->onTimeout = [this] {
        finish(std::nullopt, m_socket->state() == QAbstractSocket::ConnectedState ? QStringLiteral("no answer")
                                                                                  : QStringLiteral("no connection"));
    };
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        QByteArray path = m_url.path(QUrl::FullyEncoded).toUtf8();
        if (path.isEmpty())
            path = "/";
        if (m_url.hasQuery())
            path += "?" + m_url.query(QUrl::FullyEncoded).toUtf8();
        m_socket->write("GET " + path + " HTTP/1.1\r\nHost: " + m_url.host().toUtf8() + ":" +
                        QByteArray::number(m_url.port(80)) + "\r\nConnection: close\r\n\r\n");
        // Replaces the connect time-out, which is still running at this point.
        m_timer->start(m_limits.ioMs);
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &KW_DescriptionFetch::readMore);
    // The last parse: with complete set, bodyOf takes a body without a length as it stands, and
    // turns an unfinished answer into an error instead of asking for more.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_raw += m_socket->readAll();
        QString error;
        const auto body = bodyOf(m_raw, true, &error);
        finish(body, error);
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError code) {
        // The peer closing after its answer is the end of a body without a length.
        if (code == QAbstractSocket::RemoteHostClosedError)
            return;
        finish(std::nullopt, m_socket->errorString());
    });
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        // Put off to the event loop so that the caller has the pointer from get before done runs;
        // with this as context, deleting the fetch first cancels the report.
        QTimer::singleShot(0, this, [this] { finish(std::nullopt, QStringLiteral("not an http address")); });
        return;
    }
    m_timer->start(m_limits.connectMs);
    m_socket->connectToHost(url.host(), quint16(url.port(80)));
}

void KW_DescriptionFetch::readMore() {
    m_raw += m_socket->readAll();
    // Exactly maxBytes still pass: with the default, 262144 bytes are parsed and one more ends the
    // fetch.
    if (m_raw.size() > m_limits.maxBytes) {
        finish(std::nullopt, QStringLiteral("larger than %1 bytes").arg(m_limits.maxBytes));
        return;
    }
    QString error;
    const auto body = bodyOf(m_raw, false, &error);
    // A body known to be whole is reported without waiting for the peer to close. Neither body nor
    // error means that more bytes are needed.
    if (body || !error.isEmpty()) {
        finish(body, error);
        return;
    }
    m_timer->start(m_limits.ioMs);
}

std::optional<QByteArray> KW_DescriptionFetch::bodyOf(const QByteArray& raw, bool complete, QString* error) {
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (complete)
            *error = QStringLiteral("no answer");
        return std::nullopt;
    }
    // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes off
    // below.
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.")) {
        *error = QStringLiteral("not an HTTP answer");
        return std::nullopt;
    }
    // Redirects are not followed: a 301 ends as "status 301".
    if (status[1] != "200") {
        *error = QStringLiteral("status %1").arg(QString::fromLatin1(status[1]));
        return std::nullopt;
    }
    // -1 stands for no length given, since 0 is a valid one and gives an empty body at once, not
    // none.
    qint64 length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                *error = QStringLiteral("bad length");
                return std::nullopt;
            }
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            chunked = true;
        }
    }
    const QByteArray rest = raw.mid(headEnd + 4);
    // Chunking wins over a length when the answer names both.
    if (chunked) {
        bool malformed = false;
        const auto body = dechunk(rest, &malformed);
        if (malformed || (!body && complete))
            *error = QStringLiteral("bad chunks");
        return malformed ? std::nullopt : body;
    }
    if (length >= 0) {
        if (rest.size() >= length)
            return rest.left(length);
        if (complete)
            *error = QStringLiteral("cut short");
        return std::nullopt;
    }
    if (complete)
        return rest;
    return std::nullopt;
}

void KW_DescriptionFetch::finish(const std::optional<QByteArray>& body, const QString& error) {
    if (m_finished)
        return;
    m_finished = true;
    m_timer->stop();
    // Must come before abort(), which can emit disconnected and would run the handler above for a
    // fetch that is already over.
    m_socket->disconnect(this);
    m_socket->abort();
    // Held in a local because done may delete this object; no member is touched after the call.
    Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(body, error);
}
