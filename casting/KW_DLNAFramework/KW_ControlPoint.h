#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "casting/CastingStack.h"
#include "casting/KW_DLNAFramework/KW_Action.h"
#include "casting/KW_DLNAFramework/KW_DeviceData.h"

class QTcpSocket;
class QTimer;
class KW_CPInvokeActionAsyncTask;
class KW_HeartBeatTask;
class KW_ResubscribeTask;
class KW_SoapClient;
typedef struct _GUPnPControlPoint GUPnPControlPoint;
typedef struct _GUPnPDeviceProxy GUPnPDeviceProxy;
typedef struct _GUPnPServiceProxy GUPnPServiceProxy;
typedef struct _GSSDPClient GSSDPClient;
typedef struct _GSSDPResourceBrowser GSSDPResourceBrowser;

// Hears the casting control point; called on the stack thread.
class KW_ControlPointListener {
public:
    virtual ~KW_ControlPointListener() = default;
    virtual void OnDeviceAdded(const KW_DeviceData& device) = 0;
    virtual void OnDeviceRemoved(const KW_DeviceData& device) = 0;
    virtual void OnDeviceInfoUpdated(const KW_DeviceData& device) = 0;
    // An asynchronous private message ended; `stamp` is the one it was given.
    virtual void OnActionResponse(int result, const KW_Action& action, const QString& stamp) = 0;
    virtual void OnEventNotify(const QString& udn, const QString& serviceId,
                               const QMap<QString, QString>& vars) {}
};

// The control point that finds the service's own televisions (mode 0) or any
// media renderer (mode 1), reads their private SSDP headers, probes them, and
// carries private messages to them. It lives on the stack thread; the calls
// marked "any thread" hand their work there.
class KW_ControlPoint : public QObject, public CastingStack::ContextListener {
    Q_OBJECT
public:
    struct Timings {
        int houseKeepingMs = 5000;
        int probeTimeoutMs = 5000;
        int heartBeatMs = 59000;
        int asyncTickMs = 300;
        int searchPeriodMs = 5000;
        int queueExpiryMs = 30000;   // a queued message older than this is answered -1
        int queueLimit = 64;         // more waiting messages are refused
    };

    explicit KW_ControlPoint(CastingStack* stack, const QString& searchTarget = QStringLiteral("upnp:rootdevice"));
    ~KW_ControlPoint() override;

    // Any thread. 0 or 1; other values keep the mode.
    void setFindDeviceType(int mode);
    int findDeviceType() const { return m_mode.load(); }
    void setTimings(const Timings& timings);  // before Start
    void setClock(std::function<qint64()> nowMs);
    std::atomic<quint32> m_IoTimeout{10000};

    // Stack thread (the stack calls them as it starts and stops).
    int Start();
    int Stop();
    bool isStarted() const { return m_started.load(); }
    // Restarts the one periodic search, to `address` ("http://host:port") or
    // to the multicast group when empty. Any thread.
    void Search(const QString& address = QString());

    // Any thread; listeners are called on the stack thread.
    void addListener(KW_ControlPointListener* listener);
    void removeListener(KW_ControlPointListener* listener);
    bool getDevice(const QString& udn, KW_DeviceData* out) const;
    std::vector<KW_DeviceData> devices() const;

    // The private action of a known device; empty when it has none.
    std::optional<KW_Action> CreateAction(const QString& udn) const;
    // Delivers the message (by the short-code line when it has a code and the
    // device a private port, otherwise by SOAP) and calls `done` on the stack
    // thread with 0 or the failure. Any thread.
    void invokeAction_VeLmCustomized(const KW_Action& action, qint64 shortCode,
                                     std::function<void(int, const KW_Action&)> done);
    // Queues the message; its end reaches the listeners with `stamp`. Any thread.
    int invokeAction_VeLmAsync(const KW_Action& action, qint64 shortCode, QString* stamp);
    // Stack thread.
    int heartBeat();
    QString currentDeviceUdn() const;
    int repairCurrentConnection();
    int Subscribe(const QString& udn, const QString& serviceType, bool cancel, bool resubscribe);
    int subscriptionsInFlight() const { return m_subscriptionsInFlight; }

    // Stack thread: one house-keeping pass (the timer calls it).
    void DoHouseKeeping();

    // For tests: the private connection's peer, and whether a heartbeat runs.
    QHostAddress privateConnectionPeer() const;
    bool heartBeatRunning() const { return m_heartBeat != nullptr; }
    int houseKeepingPasses() const { return m_houseKeepingPasses.load(); }
    int searchesSent() const { return m_searchesSent; }

    // CastingStack::ContextListener
    void contextAvailable(GUPnPContext* context) override;
    void contextUnavailable(GUPnPContext* context) override;

    qint64 nowMs() const;
    const Timings& timings() const { return m_timings; }
    CastingStack* stack() const { return m_stack; }

private:
    struct Context;
    struct Device;
    friend class KW_CPInvokeActionAsyncTask;
    friend class KW_HeartBeatTask;
    friend class KW_ResubscribeTask;

    static void onMessageReceived(GSSDPClient* client, const char* from, unsigned short port, int type,
                                  void* headers, void* self);
    static void onProxyAvailable(GUPnPControlPoint* cp, GUPnPDeviceProxy* proxy, void* self);
    static void onProxyUnavailable(GUPnPControlPoint* cp, GUPnPDeviceProxy* proxy, void* self);
    struct Probe {
        QString udn;
        QUrl description;  // at the address it answered from
    };
    void handleSsdp(Context* context, const QHostAddress& from, const QMap<QString, QString>& headers);
    void proxyAvailable(Context* context, GUPnPDeviceProxy* proxy);
    void proxyUnavailable(GUPnPDeviceProxy* proxy);
    // `forget`: GUPnP dropped it too; otherwise its next announcement brings it back.
    void removeDevice(const QString& udn, bool forget);
    void notify(const std::function<void(KW_ControlPointListener*)>& call);
    void probeNext(std::shared_ptr<std::vector<Probe>> pending, std::shared_ptr<std::vector<QString>> failed);
    void probe(const QUrl& description, int attempt, std::function<void(bool)> done);
    void finishHouseKeeping(std::shared_ptr<std::vector<QString>> failed);
    void openConnection(const QHostAddress& target, quint16 port);
    void closeConnection();
    void stopConnectionTasks();
    void sendSearch();
    void sendLine(const KW_Action& action, char byte, std::function<void(int, const KW_Action&)> done);
    void subscriptionEnded(GUPnPServiceProxy* proxy);

    CastingStack* m_stack;
    QString m_searchTarget;
    Timings m_timings;
    std::function<qint64()> m_clock;
    std::atomic<int> m_mode{0};
    std::atomic<bool> m_started{false};
    std::atomic<int> m_stopFlag{0};

    mutable std::recursive_mutex m_lock;  // devices, listeners, current UUID
    std::vector<std::unique_ptr<Context>> m_contexts;
    QHash<QString, std::shared_ptr<Device>> m_devices;
    // The headers of the latest announcement of each UDN not yet known.
    struct Announcement {
        QMap<QString, QString> collected;
        QHostAddress from;
        bool ravlo = false;
        Context* context = nullptr;
    };
    static constexpr int kAnnouncementLimit = 256;
    bool m_headersReadable = true;
    QHash<QString, Announcement> m_announcements;
    std::vector<KW_ControlPointListener*> m_listeners;
    QString m_currentDeviceUdn;

    QTimer* m_houseKeeping = nullptr;
    bool m_houseKeepingRunning = false;
    QTimer* m_searchTimer = nullptr;
    QString m_searchAddress;
    std::atomic<int> m_houseKeepingPasses{0};  // read by tests on another thread
    int m_searchesSent = 0;
    int m_subscriptionsInFlight = 0;
    QHash<GUPnPServiceProxy*, std::function<void()>> m_subscriptionEnds;
    std::vector<GUPnPServiceProxy*> m_subscribed;
    qint64 m_lastStamp = 0;

    QTcpSocket* m_connection = nullptr;  // the private connection
    QHostAddress m_connectionPeer;
    quint16 m_connectionPort = 0;
    QHostAddress m_lastPeer;  // kept for repairing a failed connection
    quint16 m_lastPort = 0;
    KW_HeartBeatTask* m_heartBeat = nullptr;
    KW_ResubscribeTask* m_resubscribe = nullptr;
    KW_CPInvokeActionAsyncTask* m_asyncTask = nullptr;
    KW_SoapClient* m_soap = nullptr;
};
