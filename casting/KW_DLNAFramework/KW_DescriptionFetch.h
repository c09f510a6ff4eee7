#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// The one-shot timer that bounds a fetch's waits; tests hand in their own
// clock's, the fetch otherwise runs a QTimer.
class KW_FetchTimer {
public:
    virtual ~KW_FetchTimer() = default;
    // (Re)arms it to call `onTimeout` once, `ms` from now.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    std::function<void()> onTimeout;
};

// One GET of a device's description: short time-outs, so a device that
// accepts connections but no longer answers is noticed, and a size cap, so
// an endless or huge answer is cut off rather than read whole. Runs on the
// calling thread's event loop and reports once; deleting it ends it without
// a report.
class KW_DescriptionFetch : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int connectMs = 3000;
        int ioMs = 5000;                 // the longest silence once connected
        qint64 maxBytes = 256 * 1024;    // the whole answer, headers included
        std::function<std::unique_ptr<KW_FetchTimer>()> makeTimer;  // none: a QTimer
    };
    // The body of a 200 answer, or none with the reason.
    using Done = std::function<void(const std::optional<QByteArray>& body, const QString& error)>;

    // Starts the fetch; `done` is called on this thread, and the fetch then
    // deletes itself. A `parent` that goes first ends it silently.
    static KW_DescriptionFetch* get(const QUrl& url, const Limits& limits, QObject* parent, Done done);

    // The body of a complete HTTP/1.1 answer in `raw`, or none when it is not
    // one (for tests and the fetch itself). `complete` says whether the peer
    // has closed, which ends a body without a length.
    static std::optional<QByteArray> bodyOf(const QByteArray& raw, bool complete, QString* error);

private:
    KW_DescriptionFetch(const QUrl& url, const Limits& limits, QObject* parent, Done done);
    void finish(const std::optional<QByteArray>& body, const QString& error);
    void readMore();

    QUrl m_url;
    Limits m_limits;
    Done m_done;
    QTcpSocket* m_socket;
    std::unique_ptr<KW_FetchTimer> m_timer;
    QByteArray m_raw;
    bool m_finished = false;
};
