#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One part of a multipart/form-data request.
struct SimFormPart {
    QString name;
    QString fileName;     // empty without a filename parameter
    QString contentType;  // empty without a Content-Type line
    QByteArray data;
};

// A simulator of the service's web APIs on 127.0.0.1. Tests run it in-process
// on a free port; `service-simulator` runs it standalone for the demo.
struct SimRequest {
    QString method;
    QString path;                       // without the query
    QString query;                      // raw query text, without "?"
    QMap<QString, QString> params;      // decoded query and form parameters
    QMap<QString, QString> headers;     // lower-case names
    QByteArray body;
    // The server splits multipart/form-data bodies itself (ordered by part
    // name); `body` is empty for them.
    QList<SimFormPart> formParts;
    QString target() const { return query.isEmpty() ? path : path + "?" + query; }
};

struct SimReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    int delayMs = 0;
    QMap<QByteArray, QByteArray> headers;  // extra reply headers
    // Set by `slice`: what keeps `body`'s bytes alive; such a body is sent
    // from where it lies, a Range answered from it.
    QByteArray owner;
    // For such a body: the connection drops once this many of its bytes went
    // out (-1: never), as when the network fails in the middle of a reply.
    qint64 cutAfter = -1;
    static SimReply json(const QJsonObject& o, int status = 200);
    static SimReply envelope(const QJsonValue& data, const QString& code = "A00000");
    // A script assignment ("var name=") in front of the JSON text.
    static SimReply scriptAssigned(const QString& var, const QJsonObject& o);
    static SimReply text(const QByteArray& body, int status = 200, const QByteArray& type = "text/html");
    // Bytes [offset, offset + size) of `whole`, served without a copy (200, or 206 for a Range).
    static SimReply slice(const QByteArray& whole, qint64 offset, qint64 size, const QByteArray& type);
};

// A request with the reply it got; the body is kept for text replies only
// (not for clips, pictures or segments).
struct SimExchange {
    SimRequest request;
    int status = 0;
    QByteArray body;
};

class ServiceSimulator {
public:
    using Handler = std::function<SimReply(const SimRequest&)>;

    // `clipsDir` holds the generated clips the catalogue points at.
    explicit ServiceSimulator(const QString& clipsDir = QString());
    ~ServiceSimulator();

    // Listens on 127.0.0.1; port 0 picks a free port. False when it cannot bind.
    bool start(int port = 0);
    void stop();
    bool isRunning() const;
    int port() const;
    QString baseUrl() const;            // "http://127.0.0.1:<port>"

    // Requests received so far, in order.
    std::vector<SimRequest> requests() const;
    std::vector<SimRequest> requestsTo(const QString& pathPrefix) const;
    // Requests with their replies, in order.
    std::vector<SimExchange> exchanges() const;
    void clearRequests();

    // A reply set per test wins over the built-in endpoints. `path` matches the
    // request path exactly, or as a prefix when it ends with "*".
    void setReply(const QString& method, const QString& path, const SimReply& reply);
    void setHandler(const QString& method, const QString& path, Handler handler);
    void clearReplies();

    // Every service host of the shipped hosts file, pointed at this simulator,
    // as the text of a hosts file.
    // Every host at the simulator, but those named in `elsewhere` at the given addresses.
    QByteArray hostsFileJson(const QMap<QString, QString>& elsewhere = {}) const;
    bool writeHostsFile(const QString& path, const QMap<QString, QString>& elsewhere = {}) const;
    // The shipped player configuration with its loading pictures served here,
    // for a program a test starts: its first plays then fetch nothing elsewhere.
    bool writePlayerConfigureFile(const QString& path) const;

    // An endpoint module by name (SimModule.h), for tests that inspect its state.
    class SimModule* module(const QString& name) const;

    // The catalogue served by the built-in endpoints.
    const QJsonObject& catalogue() const;
    QString clipsDir() const;
    static QString defaultClipsDir();   // where the build generated the clips

private:
    struct Private;
    std::unique_ptr<Private> d;
};
