#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "NetLab.h"

typedef struct _GUPnPContext GUPnPContext;
typedef struct _GUPnPRootDevice GUPnPRootDevice;
typedef struct _GUPnPServiceAction GUPnPServiceAction;

// A GUPnP root device living on a lab host's thread: its description, its
// services' SCPDs and the extra SSDP headers it announces with. Subclasses
// answer the actions.
class FakeUpnpDevice {
public:
    struct Service {
        QString type;  // "urn:schemas-upnp-org:service:AVTransport:1"
        QString id;
        QString scpd;  // the <actionList> and <serviceStateTable> inside <scpd>
    };
    struct Config {
        QString deviceType;
        QString friendlyName;
        QString serverId;  // the SSDP "Server" header
        QMap<QString, QString> headers;
        QList<Service> services;
    };

    FakeUpnpDevice(NetLab::Host* host, const Config& config);
    virtual ~FakeUpnpDevice();

    QString udn() const { return m_udn; }  // without "uuid:"
    NetLab::Host* host() const { return m_host; }
    // Replaces (or, with an empty value, drops) an announced header.
    void setHeader(const QString& name, const QString& value);
    // The device's HTTP server stops accepting and the device falls silent:
    // no goodbye, and no announcement or search answer that could bring it
    // back from a description a stack kept.
    void stopHttp();
    // Says goodbye.
    void withdraw();
    // Announces itself again after a goodbye.
    void reappear();
    // How often its description was asked for.
    int descriptionRequests() const { return m_descriptionRequests.load(); }
    // The device hangs, as a stopped process does: its connections are still
    // accepted, but nothing answers until it thaws.
    void freeze();
    void thaw();

    // A device that starts says goodbye for each of its resources before its
    // first hello. Waits until every device made so far has been heard saying
    // hello after that, so no goodbye of theirs reaches a stack from here on;
    // false when one was not heard within `timeoutMs`.
    static bool waitForAnnouncements(int timeoutMs = 30000);

protected:
    // Makes the device available; subclasses call it once they are ready.
    void announce();
    // No action is answered from here on; subclasses call it first in their
    // destructors, while they can still answer one that is under way.
    void stopAnswering();
    // On the host thread; answer with gupnp_service_action_return_*.
    virtual void onAction(const QString& serviceType, const QString& action, GUPnPServiceAction* call) = 0;
    GUPnPContext* context() const { return m_context; }
    static QString argument(GUPnPServiceAction* call, const char* name);

private:
    static void actionInvoked(void* service, void* action, void* self);
    bool m_answering = true;
    std::shared_ptr<std::atomic<bool>> m_heard = std::make_shared<std::atomic<bool>>(false);
    NetLab::Host* m_host;
    QString m_udn;
    QTemporaryDir m_folder;
    GUPnPContext* m_context = nullptr;
    GUPnPRootDevice* m_device = nullptr;
    QList<void*> m_services;
    std::atomic<int> m_descriptionRequests{0};
    std::shared_ptr<QSemaphore> m_frozen;
    std::thread m_freezer;
};

// One of the service's own televisions: the private service "SendMessage",
// the private headers, and a TCP listener recording the short-code lines.
class FakeTelevision : public FakeUpnpDevice {
public:
    enum class Reply { Result, Fault, NoResult };
    struct Options {
        QString serverId = QStringLiteral("Linux/6.1 UPnP/1.0 RAVLO/2.0");
        QString deviceType = QStringLiteral("urn:schemas-upnp-org:device:RAVLOMediaRenderer:1");
        QString friendlyName = QStringLiteral("Living room TV");
        QMap<QString, QString> headers{{QStringLiteral("RAVLOPORT"), QStringLiteral("7070")},
                                       {QStringLiteral("RAVLODEVICE"), QStringLiteral("3")},
                                       {QStringLiteral("RAVLOVERSION"), QStringLiteral("12")},
                                       {QStringLiteral("MYNAME"), QStringLiteral("Living room TV")}};
        quint16 listenPort = 7070;  // 0: no listener
    };

    FakeTelevision(NetLab::Host* host, const Options& options);
    ~FakeTelevision() override;

    void setReply(Reply reply, const QString& result = QString());
    QStringList messages() const;      // the "Infor" texts received
    QList<QByteArray> lines() const;   // the lines received on the private port
    int connectionsAccepted() const;
    // Closes every accepted connection (the television went away for a moment).
    void dropConnections();
    // Waits (running nothing) until `count` lines have arrived.
    bool waitForLines(int count, int timeoutMs) const;

protected:
    void onAction(const QString& serviceType, const QString& action, GUPnPServiceAction* call) override;

private:
    class Listener;
    Listener* m_listener = nullptr;
    mutable QMutex m_lock;
    Reply m_reply = Reply::Result;
    QString m_result = QStringLiteral("{\"result\":\"true\"}");
    QStringList m_messages;
};

// A media renderer with AVTransport, ConnectionManager and RenderingControl;
// on SetAVTransportURI it fetches the pushed address with ranged requests,
// as a real renderer does.
class FakeRenderer : public FakeUpnpDevice {
public:
    explicit FakeRenderer(NetLab::Host* host, const QString& name = QStringLiteral("Fake renderer"));
    ~FakeRenderer() override;

    struct Fetch {
        QByteArray range;
        int status = 0;
        qint64 bytes = 0;
    };
    // As real renderers do: after Play it reports "TRANSITIONING" until `ms`
    // have passed, and a Seek before it plays is answered and dropped.
    void setStartDelay(int ms);
    // As the other kind of real renderer does: after Play it says "PLAYING"
    // at once, but for `readyMs` it cannot seek: a Seek is answered 200 OK
    // and dropped, and its track duration reads 0:00:00. Once ready it plays
    // from the start, its position moving on with the time it plays.
    void setEagerStart(int readyMs);
    // The position it reports, text as it stands ("2583333333333:0:0");
    // empty: its own.
    void setReportedPosition(const QString& text);
    QString uri() const;
    QString metadata() const;
    QString state() const;
    qint64 position() const;  // seconds, moved by the seeks it took
    QStringList seekTargets() const;  // the seeks it took
    QStringList droppedSeeks() const;
    QStringList actions() const;  // every action asked, in order
    QList<int> volumes() const;
    QList<Fetch> fetches() const;

protected:
    void onAction(const QString& serviceType, const QString& action, GUPnPServiceAction* call) override;

private:
    void fetch(const QString& uri);
    void settle();  // with the lock held
    qint64 current() const;  // the position now, with the lock held
    void moveTo(qint64 seconds, bool running);  // with the lock held
    bool ready() const;  // can seek, with the lock held
    mutable QMutex m_lock;
    QString m_uri, m_metadata;
    QString m_state = QStringLiteral("NO_MEDIA_PRESENT");
    qint64 m_position = 0;
    int m_startDelayMs = 0;
    int m_readyMs = -1;  // -1: not the eager kind
    bool m_ready = true;
    QElapsedTimer m_playAsked;
    QElapsedTimer m_running;  // valid while its position moves on
    QString m_reportedPosition;
    QStringList m_dropped, m_actions;
    int m_volume = 30;
    QStringList m_seeks;
    QList<int> m_volumes;
    QList<Fetch> m_fetches;
    QList<QObject*> m_managers;  // on the host thread
};
