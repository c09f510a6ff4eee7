/*
 * Plays UPnP devices on a lab host through GUPnP, so that a control point has something to find,
 * command and lose. The base class writes the description files, serves them, announces the device
 * and hands invoked actions to onAction(), where the television and the renderer supply the
 * behaviour. GUPnP objects and sockets are created, used and destroyed inside the host's call(),
 * which waits for its job; records that tests read from outside are guarded by mutexes. A derived
 * constructor announces once it is set up, and a derived destructor calls stopAnswering() before
 * anything else, so no action reaches a half-destroyed object.
 */
#include "FakeUpnpDevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <vector>

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>

// ---- the device ------------------------------------------------------------

FakeUpnpDevice::FakeUpnpDevice(NetLab::Host* host, const Config& config)
    : m_host(host), m_udn(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    QString services;
    int n = 0;
    for (const Service& s : config.services) {
        // The services are named s1, s2 and so on. The name links the description file in the
        // folder with the control and event paths, so it must be the same in all of them.
        const QString name = QStringLiteral("s%1").arg(++n);
        services += QStringLiteral("<service><serviceType>%1</serviceType><serviceId>%2</serviceId>"
                                   "<SCPDURL>/%3.xml</SCPDURL><controlURL>/%3/control</controlURL>"
                                   "<eventSubURL>/%3/event</eventSubURL></service>")
                        .arg(s.type, s.id, name);
        QFile scpd(m_folder.path() + QStringLiteral("/%1.xml").arg(name));
        scpd.open(QIODevice::WriteOnly);
        scpd.write(("<?xml version=\"1.0\"?><scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">"
                    "<specVersion><major>1</major><minor>0</minor></specVersion>" +
                    s.scpd + "</scpd>")
                       .toUtf8());
    }
    QFile description(m_folder.path() + QStringLiteral("/device.xml"));
    description.open(QIODevice::WriteOnly);
    // Passing the four values to one arg() call fills the places in a single pass, so a percent
    // sign inside a value is left alone. Only the friendly name is escaped; the other values have
    // to be valid XML text already.
    description.write(QStringLiteral("<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                                     "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
                                     "<deviceType>%1</deviceType><friendlyName>%2</friendlyName>"
                                     "<manufacturer>Test</manufacturer><modelName>Fake</modelName>"
                                     "<UDN>uuid:%3</UDN><serviceList>%4</serviceList></device></root>")
                          .arg(config.deviceType, config.friendlyName.toHtmlEscaped(), m_udn, services)
                          .toUtf8());
    // GUPnP reads this file further down, while this object still exists, so the buffered text has
    // to be flushed now. The service files were closed at the end of their loop pass.
    description.close();
    host->call([&] {
        GError* error = nullptr;
        GInetAddress* address = g_inet_address_new_from_string(host->address().toString().toUtf8().constData());
        // Port 0 lets the system pick a free port, so several devices can share a host.
        m_context = gupnp_context_new_full("eth0", address, 0, GSSDP_UDA_VERSION_1_0, &error);
        g_object_unref(address);
        // The failure is logged and m_context stays null, which is why stopAnswering() and the
        // destructor test it.
        if (!m_context) {
            qWarning("fake device: no context: %s", error ? error->message : "");
            g_clear_error(&error);
            return;
        }
        // Its event notices go straight to the subscriber, as the stack's
        // requests do, so the proxy modules' loading stays the stack's own.
        soup_session_set_proxy_resolver(gupnp_context_get_session(m_context), nullptr);
        gssdp_client_set_server_id(GSSDP_CLIENT(m_context), config.serverId.toUtf8().constData());
        // Extra headers go out with the SSDP messages. They are set before announce(), so the
        // first announcement carries them already.
        for (auto it = config.headers.begin(); it != config.headers.end(); ++it)
            gssdp_client_append_header(GSSDP_CLIENT(m_context), it.key().toUtf8().constData(),
                                       it.value().toUtf8().constData());
        g_signal_connect(gupnp_context_get_server(m_context), "request-read",
                         G_CALLBACK(+[](SoupServer*, SoupServerMessage* message, gpointer self) {
                             const char* path = g_uri_get_path(soup_server_message_get_uri(message));
                             auto* me = static_cast<FakeUpnpDevice*>(self);
                             // The description is requested under the device's UDN, not under the
                             // file name device.xml, so that is the path to count.
                             if (path && QString::fromUtf8(path) == QStringLiteral("/%1.xml").arg(me->m_udn))
                                 ++me->m_descriptionRequests;
                         }),
                         this);
        m_device = gupnp_root_device_new(m_context, "device.xml", m_folder.path().toUtf8().constData(), &error);
        if (!m_device) {
            qWarning("fake device: no device: %s", error ? error->message : "");
            g_clear_error(&error);
            return;
        }
        for (const Service& s : config.services) {
            // The lookup goes by type, so the services of one config need different types. The
            // reference it returns belongs to this object; m_services keeps it, with the handlers
            // attached to it, until the destructor.
            GUPnPServiceInfo* service =
                gupnp_device_info_get_service(GUPNP_DEVICE_INFO(m_device), s.type.toUtf8().constData());
            if (!service)
                continue;
            // GUPnP answers an action only when a handler waits for its name.
            static const QRegularExpression action(QStringLiteral("<action><name>([A-Za-z]+)</name>"));
            // The pattern wants the name tag directly after the action tag and nothing but letters
            // in the name. An action written with white space between them, or with a digit in its
            // name, would get no handler.
            for (auto m = action.globalMatch(s.scpd); m.hasNext();)
                g_signal_connect(service, ("action-invoked::" + m.next().captured(1)).toUtf8().constData(),
                                 G_CALLBACK(actionInvoked), this);
            m_services << service;
        }
    });
}

namespace {
// The device's own first "ssdp:alive", which GSSDP sends only once every
// start-up "ssdp:byebye" of the device has gone out.
struct HelloWatch {
    QByteArray usn;  // "uuid:<udn>", the start of each of its USNs
    // Shared with the device's m_heard, so setting it here is what waitForAnnouncements() sees.
    std::shared_ptr<std::atomic<bool>> heard;
    // Kept so that the callback can disconnect itself after the first match.
    gulong handler = 0;
};

// Runs for the SSDP messages this context receives, those of other devices included, hence the
// check of the USN. A device announces itself under several USNs that all begin with its uuid, so
// the prefix accepts whichever arrives first.
void ownMessage(GSSDPClient* client, const char*, guint, int, SoupMessageHeaders* headers, gpointer data) {
    auto* watch = static_cast<HelloWatch*>(data);
    const char* nts = soup_message_headers_get_one(headers, "NTS");
    const char* usn = soup_message_headers_get_one(headers, "USN");
    if (!nts || !usn || qstrcmp(nts, "ssdp:alive") != 0 || !QByteArray(usn).startsWith(watch->usn))
        return;
    // Set before the disconnect, because the watch that leads to the flag belongs to the handler
    // and must not be used after it.
    watch->heard->store(true);
    g_signal_handler_disconnect(client, watch->handler);  // frees the watch
}

// Every device's flag, kept past the device.
QMutex helloLock;
// Weak references, so a device destroyed before it was heard drops out of the list and does not
// hold up waitForAnnouncements().
std::vector<std::weak_ptr<std::atomic<bool>>> hellos;
}  // namespace

void FakeUpnpDevice::announce() {
    {
        // Listed before the device goes on the air, so that a wait begun meanwhile already counts
        // it as outstanding.
        QMutexLocker l(&helloLock);
        hellos.push_back(m_heard);
    }
    m_host->call([&] {
        auto* watch = new HelloWatch{"uuid:" + m_udn.toUtf8(), m_heard};
        // Connected before the device is made available, or its first announcement could be
        // missed. The closure owns the watch and deletes it when the handler goes, whether by
        // disconnect or with the context.
        watch->handler = g_signal_connect_data(
            m_context, "message-received", G_CALLBACK(ownMessage), watch,
            +[](gpointer data, GClosure*) { delete static_cast<HelloWatch*>(data); }, GConnectFlags(0));
        gupnp_root_device_set_available(m_device, TRUE);
    });
}

// Waits for all announced devices, not for one. Heard and destroyed devices are struck from the
// list; those still silent at the timeout stay in it for the next call. The list is looked at
// before the clock, so a timeout of 0 still gives a true answer when nothing is outstanding.
bool FakeUpnpDevice::waitForAnnouncements(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool all = true;
        {
            QMutexLocker l(&helloLock);
            std::erase_if(hellos, [&](const std::weak_ptr<std::atomic<bool>>& w) {
                const auto heard = w.lock();
                return !heard || heard->load();
            });
            all = hellos.empty();
        }
        if (all)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        // The lock is released by now, so other devices can be announced during the wait.
        QThread::msleep(10);
    }
}

// Hangs the device by blocking the host's thread on a semaphore. call() does not return before its
// job ends, so it runs on a helper thread. Until thaw(), any other call() to this host waits as
// well, so methods such as setHeader() or withdraw() must not be used in between.
void FakeUpnpDevice::freeze() {
    if (m_frozen)
        return;
    m_frozen = std::make_shared<QSemaphore>();
    // The blocked job keeps its own references to both semaphores and so depends on no member of
    // the device.
    auto frozen = m_frozen;
    auto entered = std::make_shared<QSemaphore>();
    NetLab::Host* host = m_host;
    m_freezer = std::thread([host, frozen, entered] {
        host->call([frozen, entered] {
            entered->release();
            frozen->acquire();
        });
    });
    // Hung from here on.
    entered->acquire();
}

void FakeUpnpDevice::thaw() {
    if (!m_frozen)
        return;
    m_frozen->release();
    // Joined before m_frozen is cleared, because a null m_frozen permits another freeze(), and
    // assigning to a thread that is still joinable would end the program.
    m_freezer.join();
    m_frozen.reset();
}

// Derived destructors call this first, while their onAction() and its members still exist. The
// base destructor calls it again, and m_answering turns that second call into nothing. The thaw
// also matters for the call() below, which would otherwise wait for a blocked thread without end.
void FakeUpnpDevice::stopAnswering() {
    if (!m_answering)
        return;
    m_answering = false;
    // Requests that came while it hung are answered first, on the host
    // thread, before this runs there.
    thaw();
    m_host->call([&] {
        // Matches on the data pointer given at connect time, which is this object. The watch made
        // in announce() has a pointer of its own and is not touched.
        for (void* s : m_services)
            g_signal_handlers_disconnect_by_data(s, this);
        if (m_context)
            g_signal_handlers_disconnect_by_data(gupnp_context_get_server(m_context), this);
    });
}

// Releases in the reverse order of creation, on the host's thread: the services belong to the
// device, and the device uses the context. stopAnswering() has thawed the host by then, so the
// call can go through.
FakeUpnpDevice::~FakeUpnpDevice() {
    stopAnswering();
    m_host->call([&] {
        for (void* s : m_services)
            g_object_unref(s);
        if (m_device)
            g_object_unref(m_device);
        if (m_context)
            g_object_unref(m_context);
    });
}

// Replaces the header for messages sent from now on. It is removed first because appending alone
// would send it twice; an empty value leaves it removed.
void FakeUpnpDevice::setHeader(const QString& name, const QString& value) {
    m_host->call([&] {
        gssdp_client_remove_header(GSSDP_CLIENT(m_context), name.toUtf8().constData());
        if (!value.isEmpty())
            gssdp_client_append_header(GSSDP_CLIENT(m_context), name.toUtf8().constData(), value.toUtf8().constData());
    });
}

// Plays a device that drops off the network: its HTTP server takes no new connections, and the
// control point has to notice by itself. withdraw() is the polite counterpart.
void FakeUpnpDevice::stopHttp() {
    m_host->call([&] {
        soup_server_disconnect(gupnp_context_get_server(m_context));
        // A passive SSDP client sends nothing, and no goodbye is said.
        g_object_set(m_context, "active", FALSE, nullptr);
    });
}

// Going unavailable sends "ssdp:byebye" while the HTTP server keeps running, so reappear() can
// bring back the same device at the same address.
void FakeUpnpDevice::withdraw() {
    m_host->call([&] { gupnp_root_device_set_available(m_device, FALSE); });
}

// Announces again under the same UDN. The device is not put back on the list of
// waitForAnnouncements(), so that function does not wait for this second announcement.
void FakeUpnpDevice::reappear() {
    m_host->call([&] { gupnp_root_device_set_available(m_device, TRUE); });
}

// Bridges the C signal to the virtual onAction(). An implementation must finish the action on
// every path, with a success or an error, or the caller's request stays open.
void FakeUpnpDevice::actionInvoked(void* service, void* action, void* self) {
    auto* me = static_cast<FakeUpnpDevice*>(self);
    auto* call = static_cast<GUPnPServiceAction*>(action);
    me->onAction(QString::fromUtf8(gupnp_service_info_get_service_type(GUPNP_SERVICE_INFO(service))),
                 QString::fromUtf8(gupnp_service_action_get_name(call)), call);
}

// GUPnP hands out an allocated copy, which is freed here. A missing argument comes back as empty
// text, so callers cannot tell it from an empty one.
QString FakeUpnpDevice::argument(GUPnPServiceAction* call, const char* name) {
    char* value = nullptr;
    gupnp_service_action_get(call, name, G_TYPE_STRING, &value, nullptr);
    const QString out = QString::fromUtf8(value ? value : "");
    g_free(value);
    return out;
}

// ---- the television --------------------------------------------------------

class FakeTelevision::Listener : public QTcpServer {
public:
    // Guards the three fields below: the host's thread changes them while the television's getters
    // copy them from other threads.
    mutable QMutex lock;
    QList<QByteArray> lines;
    QList<QTcpSocket*> sockets;
    // A running total that is not lowered when a connection ends, unlike the size of sockets.
    int accepted = 0;

    // Takes the connection over itself, so nothing enters the server's queue of pending
    // connections. The socket is a child of the listener and is deleted with it at the latest.
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        {
            QMutexLocker l(&lock);
            ++accepted;
            sockets << socket;
        }
        // One buffer per connection, held by the handler below, because TCP may split a line at
        // any point or deliver several at once.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // A line is "<uuid>#<ms>#<byte>\n": the byte may itself be anything,
            // so the end is the line feed after the second "#" and one byte.
            for (;;) {
                const int first = buffer->indexOf('#');
                const int second = first < 0 ? -1 : buffer->indexOf('#', first + 1);
                // For "ab#12#X" and a line feed, the second "#" is at index 5, so 8 bytes are
                // needed and taken. A shorter buffer waits for the next read.
                if (second < 0 || buffer->size() < second + 3)
                    return;
                QMutexLocker l(&lock);
                lines << buffer->left(second + 3);
                buffer->remove(0, second + 3);
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            QMutexLocker l(&lock);
            // Taken off the list before deletion, so dropConnections() does not pick up a dead
            // socket. Deletion is deferred because the socket is still emitting this signal.
            sockets.removeAll(socket);
            socket->deleteLater();
        });
    }
};

namespace {
// Written without white space between the tags, since the device constructor finds the action
// names by that exact sequence.
const char* kPrivateScpd =
    "<actionList><action><name>SendMessage</name><argumentList>"
    "<argument><name>InstanceID</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>"
    "<argument><name>Infor</name><direction>in</direction><relatedStateVariable>A_ARG_TYPE_Infor</relatedStateVariable></argument>"
    "<argument><name>Result</name><direction>out</direction><relatedStateVariable>A_ARG_TYPE_Result</relatedStateVariable></argument>"
    "</argumentList></action></actionList><serviceStateTable>"
    "<stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_InstanceID</name><dataType>ui4</dataType></stateVariable>"
    "<stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_Infor</name><dataType>string</dataType></stateVariable>"
    "<stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_Result</name><dataType>string</dataType></stateVariable>"
    "<stateVariable sendEvents=\"yes\"><name>State</name><dataType>string</dataType></stateVariable>"
    "</serviceStateTable>";

// The base constructor needs the complete config, so it is put together by a free function before
// any member of the television exists.
FakeUpnpDevice::Config televisionConfig(const FakeTelevision::Options& o) {
    FakeUpnpDevice::Config c;
    c.deviceType = o.deviceType;
    c.friendlyName = o.friendlyName;
    c.serverId = o.serverId;
    c.headers = o.headers;
    c.services = {{QStringLiteral("urn:schemas-upnp-org:service:PrivateServer:1"),
                   QStringLiteral("urn:upnp-org:serviceId:PrivateServer"), QString::fromLatin1(kPrivateScpd)}};
    return c;
}
}  // namespace

// Port 0 makes a television without a listener. lines(), connectionsAccepted(), dropConnections()
// and waitForLines() read the listener directly and therefore need one made with a port.
FakeTelevision::FakeTelevision(NetLab::Host* host, const Options& options)
    : FakeUpnpDevice(host, televisionConfig(options)) {
    // Listening before the first announcement, as a television does.
    if (options.listenPort == 0) {
        announce();
        return;
    }
    host->call([&] {
        // Created on the host's thread, so that its connections and their signals are handled
        // there.
        m_listener = new Listener;
        m_listener->setProxy(QNetworkProxy::NoProxy);
        if (!m_listener->listen(host->address(), options.listenPort))
            qWarning("fake television: cannot listen: %s", qPrintable(m_listener->errorString()));
    });
    announce();
}

// Actions are cut off first, as they write to the members about to go. The listener is deleted on
// the thread it lives in; with no listener the delete does nothing.
FakeTelevision::~FakeTelevision() {
    stopAnswering();
    host()->call([&] { delete m_listener; });
}

// Takes effect from the next message on. A null result keeps the previous text, while an empty but
// non-null one replaces it.
void FakeTelevision::setReply(Reply reply, const QString& result) {
    QMutexLocker l(&m_lock);
    m_reply = reply;
    if (!result.isNull())
        m_result = result;
}

QStringList FakeTelevision::messages() const {
    QMutexLocker l(&m_lock);
    return m_messages;
}

QList<QByteArray> FakeTelevision::lines() const {
    QMutexLocker l(&m_listener->lock);
    return m_listener->lines;
}

int FakeTelevision::connectionsAccepted() const {
    QMutexLocker l(&m_listener->lock);
    return m_listener->accepted;
}

void FakeTelevision::dropConnections() {
    host()->call([&] {
        // Works on a copy because abort() emits disconnected at once, and that handler takes the
        // same lock and edits the same list. Looping under the lock would deadlock.
        QList<QTcpSocket*> sockets;
        {
            QMutexLocker l(&m_listener->lock);
            sockets = m_listener->sockets;
        }
        for (QTcpSocket* s : sockets)
            s->abort();
    });
}

// count is the total since the television was made, not the number of new lines, so a test waiting
// for one more has to ask for the old size plus one.
bool FakeTelevision::waitForLines(int count, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    while (lines().size() < count) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

void FakeTelevision::onAction(const QString&, const QString& action, GUPnPServiceAction* call) {
    if (action != QLatin1String("SendMessage")) {
        gupnp_service_action_return_error(call, 401, "Invalid Action");
        return;
    }
    Reply reply;
    QString result;
    {
        QMutexLocker l(&m_lock);
        // Recorded whichever reply is set, so messages() also lists those answered with a fault or
        // without a result.
        m_messages << argument(call, "Infor");
        reply = m_reply;
        result = m_result;
    }
    switch (reply) {
    case Reply::Fault: gupnp_service_action_return_error(call, 501, "Action Failed"); return;
    // Succeeds without setting the Result argument, which differs from a Result with empty text.
    case Reply::NoResult: gupnp_service_action_return_success(call); return;
    case Reply::Result:
        gupnp_service_action_set(call, "Result", G_TYPE_STRING, result.toUtf8().constData(), nullptr);
        gupnp_service_action_return_success(call);
        return;
    }
}

// ---- the renderer ----------------------------------------------------------

namespace {
// Builds a service description from action names and their arguments, where true marks an input.
// All arguments share one string variable, so volumes and ids also travel as text. Like the
// television's description it has no white space between tags, which the search for action names
// relies on.
QString actions(std::initializer_list<std::pair<const char*, std::vector<std::pair<const char*, bool>>>> list) {
    QString out = QStringLiteral("<actionList>");
    for (const auto& [name, args] : list) {
        out += QStringLiteral("<action><name>%1</name><argumentList>").arg(QLatin1String(name));
        for (const auto& [arg, in] : args)
            out += QStringLiteral("<argument><name>%1</name><direction>%2</direction>"
                                  "<relatedStateVariable>A_ARG_TYPE_String</relatedStateVariable></argument>")
                       .arg(QLatin1String(arg), QLatin1String(in ? "in" : "out"));
        out += QStringLiteral("</argumentList></action>");
    }
    return out + QStringLiteral("</actionList><serviceStateTable><stateVariable sendEvents=\"no\">"
                                "<name>A_ARG_TYPE_String</name><dataType>string</dataType></stateVariable>"
                                "<stateVariable sendEvents=\"yes\"><name>LastChange</name><dataType>string</dataType>"
                                "</stateVariable></serviceStateTable>");
}

// The actions listed here are the ones that get a handler. Each needs its branch in
// FakeRenderer::onAction(), or it is answered with error 401.
FakeUpnpDevice::Config rendererConfig(const QString& name) {
    FakeUpnpDevice::Config c;
    c.deviceType = QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1");
    c.friendlyName = name;
    c.serverId = QStringLiteral("Linux/6.1 UPnP/1.0 MediaRenderer/1.0");
    c.services = {
        {QStringLiteral("urn:schemas-upnp-org:service:AVTransport:1"), QStringLiteral("urn:upnp-org:serviceId:AVTransport"),
         actions({{"SetAVTransportURI", {{"InstanceID", true}, {"CurrentURI", true}, {"CurrentURIMetaData", true}}},
                  {"Play", {{"InstanceID", true}, {"Speed", true}}},
                  {"Pause", {{"InstanceID", true}}},
                  {"Stop", {{"InstanceID", true}}},
                  {"Seek", {{"InstanceID", true}, {"Unit", true}, {"Target", true}}},
                  {"GetPositionInfo",
                   {{"InstanceID", true}, {"Track", false}, {"TrackDuration", false}, {"TrackMetaData", false},
                    {"TrackURI", false}, {"RelTime", false}, {"AbsTime", false}, {"RelCount", false}, {"AbsCount", false}}},
                  {"GetTransportInfo",
                   {{"InstanceID", true}, {"CurrentTransportState", false}, {"CurrentTransportStatus", false},
                    {"CurrentSpeed", false}}}})},
        {QStringLiteral("urn:schemas-upnp-org:service:ConnectionManager:1"),
         QStringLiteral("urn:upnp-org:serviceId:ConnectionManager"),
         actions({{"GetProtocolInfo", {{"Source", false}, {"Sink", false}}}})},
        {QStringLiteral("urn:schemas-upnp-org:service:RenderingControl:1"),
         QStringLiteral("urn:upnp-org:serviceId:RenderingControl"),
         actions({{"SetVolume", {{"InstanceID", true}, {"Channel", true}, {"DesiredVolume", true}}},
                  {"GetVolume", {{"InstanceID", true}, {"Channel", true}, {"CurrentVolume", false}}}})},
    };
    return c;
}

// Hours are not padded, minutes and seconds are: 3785 gives "1:03:05".
QString hms(qint64 s) {
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

FakeRenderer::FakeRenderer(NetLab::Host* host, const QString& name) : FakeUpnpDevice(host, rendererConfig(name)) {
    announce();
}

FakeRenderer::~FakeRenderer() {
    // Comes first, so that no further SetAVTransportURI can start a fetch once the managers are
    // deleted.
    stopAnswering();
    // Fetches still on their way would report to a renderer that is gone.
    host()->call([&] {
        qDeleteAll(m_managers);
        m_managers.clear();
    });
}

QString FakeRenderer::uri() const { QMutexLocker l(&m_lock); return m_uri; }
QString FakeRenderer::metadata() const { QMutexLocker l(&m_lock); return m_metadata; }
QString FakeRenderer::state() const {
    QMutexLocker l(&m_lock);
    // There is no timer behind the state: it moves on when somebody looks. The cast lets a const
    // getter bring it up to date first.
    const_cast<FakeRenderer*>(this)->settle();
    return m_state;
}
qint64 FakeRenderer::position() const {
    QMutexLocker l(&m_lock);
    const_cast<FakeRenderer*>(this)->settle();
    return current();
}
QStringList FakeRenderer::seekTargets() const { QMutexLocker l(&m_lock); return m_seeks; }
QStringList FakeRenderer::droppedSeeks() const { QMutexLocker l(&m_lock); return m_dropped; }
QStringList FakeRenderer::actions() const { QMutexLocker l(&m_lock); return m_actions; }
void FakeRenderer::setStartDelay(int ms) { QMutexLocker l(&m_lock); m_startDelayMs = ms; }
// With 0 or more, the renderer reports PLAYING at once but is not ready until readyMs after Play.
// Until then seeks are dropped and the duration reads "0:00:00".
void FakeRenderer::setEagerStart(int readyMs) {
    QMutexLocker l(&m_lock);
    m_readyMs = readyMs;
    m_ready = false;
}
void FakeRenderer::setReportedPosition(const QString& text) { QMutexLocker l(&m_lock); m_reportedPosition = text; }

// Applies what the passage of time has changed since the last look; the caller holds m_lock. The
// state comes first, because becoming ready reads it to decide whether the position starts to run.
// With a start delay of 300 ms and 200 ms to readiness, a look after 400 ms does both.
void FakeRenderer::settle() {
    if (m_state == QLatin1String("TRANSITIONING") && m_playAsked.isValid() && m_playAsked.elapsed() >= m_startDelayMs)
        m_state = QStringLiteral("PLAYING");
    if (!m_ready && m_playAsked.isValid() && m_playAsked.elapsed() >= m_readyMs) {
        // Ready now: it plays from the start, whatever it was asked before.
        m_ready = true;
        moveTo(0, m_state == QLatin1String("PLAYING"));
    }
}

bool FakeRenderer::ready() const { return m_ready; }

// Whole seconds: a position of 90 with the clock at 2500 ms gives 92. While the clock is invalid
// the position stands still. The caller holds m_lock.
qint64 FakeRenderer::current() const {
    return m_position + (m_running.isValid() ? m_running.elapsed() / 1000 : 0);
}

// Sets position and clock together, so that time already counted is not added twice. Passing
// current() therefore keeps the place and only starts or stops the clock.
void FakeRenderer::moveTo(qint64 seconds, bool running) {
    m_position = seconds;
    // Only the eager kind's position moves with time; the other stays where it was put.
    if (running && m_readyMs >= 0 && m_ready) {
        m_running.start();
    } else {
        m_running.invalidate();
    }
}
QList<int> FakeRenderer::volumes() const { QMutexLocker l(&m_lock); return m_volumes; }
QList<FakeRenderer::Fetch> FakeRenderer::fetches() const { QMutexLocker l(&m_lock); return m_fetches; }

// Runs on the host's thread and holds m_lock almost throughout, so it uses current() and ready(),
// which take no lock, instead of the public getters. Branches that only change or report something
// fall through to the one success answer at the end; those that answer themselves return.
void FakeRenderer::onAction(const QString&, const QString& action, GUPnPServiceAction* call) {
    QMutexLocker l(&m_lock);
    m_actions << action;
    // Done before any branch, so that the decisions below see the state as of now and not as of
    // the last request.
    settle();
    if (action == QLatin1String("SetAVTransportURI")) {
        m_uri = argument(call, "CurrentURI");
        m_metadata = argument(call, "CurrentURIMetaData");
        m_state = QStringLiteral("STOPPED");
        // A new file: the eager kind is not ready to seek in it again.
        if (m_readyMs >= 0) {
            m_ready = false;
            // Otherwise the old file's Play could make the new one count as ready in the next
            // settle().
            m_playAsked.invalidate();
            moveTo(0, false);
        }
        // Copied so that the lock can be released before the requests start. The action is
        // answered without waiting for them.
        const QString uri = m_uri;
        l.unlock();
        fetch(uri);
        gupnp_service_action_return_success(call);
        return;
    }
    // Paused counts as playing: a Play then resumes without the start delay, and a Seek is not
    // refused on account of that delay.
    const bool playing = m_state == QLatin1String("PLAYING") || m_state == QLatin1String("PAUSED_PLAYBACK");
    if (action == QLatin1String("Play")) {
        if (m_startDelayMs > 0 && !playing) {
            m_state = QStringLiteral("TRANSITIONING");
            // settle() turns this into PLAYING once the delay has passed. Another Play before then
            // starts the wait afresh.
            m_playAsked.start();
        } else {
            // The time to readiness runs from the first Play; repeating Play while it is already
            // playing does not prolong it.
            if (!m_ready && !playing) m_playAsked.start();
            m_state = QStringLiteral("PLAYING");
            moveTo(current(), true);
        }
    } else if (action == QLatin1String("Seek") && ((m_startDelayMs > 0 && !playing) || !ready())) {
        // The sender still gets a success, as from a renderer that accepts a seek and ignores it.
        // This branch has to stay ahead of the ordinary Seek, which would otherwise move the
        // position.
        m_dropped << argument(call, "Target");
    } else if (action == QLatin1String("Pause")) {
        m_state = QStringLiteral("PAUSED_PLAYBACK");
        moveTo(current(), false);
    } else if (action == QLatin1String("Stop")) {
        m_state = QStringLiteral("STOPPED");
        // Stop keeps the place reached, just as Pause does; it does not go back to 0.
        moveTo(current(), false);
    } else if (action == QLatin1String("Seek")) {
        const QString target = argument(call, "Target");
        m_seeks << target;
        // "0:01:30" moves to second 90. A target without exactly three parts is recorded in
        // m_seeks but leaves the position alone.
        const QStringList parts = target.split(QLatin1Char(':'));
        if (parts.size() == 3)
            moveTo(parts[0].toLongLong() * 3600 + parts[1].toLongLong() * 60 + parts[2].toLongLong(),
                   m_state == QLatin1String("PLAYING"));
    } else if (action == QLatin1String("GetPositionInfo")) {
        // A text set by setReportedPosition() is sent word for word, even if it is no time at all,
        // while position() goes on giving the real one.
        const QByteArray at = (m_reportedPosition.isEmpty() ? hms(current()) : m_reportedPosition).toUtf8();
        // 3785 seconds, so a ready renderer reports "1:03:05".
        const QByteArray duration = ready() ? hms(3725 + 60).toUtf8() : QByteArray("0:00:00");
        gupnp_service_action_set(call, "Track", G_TYPE_STRING, "1", "TrackDuration", G_TYPE_STRING,
                                 duration.constData(), "RelTime", G_TYPE_STRING,
                                 at.constData(), "AbsTime", G_TYPE_STRING,
                                 at.constData(), "TrackURI", G_TYPE_STRING,
                                 m_uri.toUtf8().constData(), "TrackMetaData", G_TYPE_STRING, "", "RelCount",
                                 G_TYPE_STRING, "0", "AbsCount", G_TYPE_STRING, "0", nullptr);
    } else if (action == QLatin1String("GetTransportInfo")) {
        gupnp_service_action_set(call, "CurrentTransportState", G_TYPE_STRING, m_state.toUtf8().constData(),
                                 "CurrentTransportStatus", G_TYPE_STRING, "OK", "CurrentSpeed", G_TYPE_STRING, "1",
                                 nullptr);
    } else if (action == QLatin1String("SetVolume")) {
        // Text that is not a number counts as volume 0.
        m_volume = argument(call, "DesiredVolume").toInt();
        m_volumes << m_volume;
    } else if (action == QLatin1String("GetVolume")) {
        gupnp_service_action_set(call, "CurrentVolume", G_TYPE_STRING, QByteArray::number(m_volume).constData(), nullptr);
    } else if (action == QLatin1String("GetProtocolInfo")) {
        gupnp_service_action_set(call, "Source", G_TYPE_STRING, "", "Sink", G_TYPE_STRING, "http-get:*:video/mp4:*", nullptr);
    } else {
        gupnp_service_action_return_error(call, 401, "Invalid Action");
        return;
    }
    gupnp_service_action_return_success(call);
}

// Requests the first and the last 100 bytes at the same time, with a manager of its own for each
// file. Called on the host's thread, which is also where the answers arrive, so m_managers needs
// no lock.
void FakeRenderer::fetch(const QString& uri) {
    // A renderer reads the start, then the end (where an MP4 may keep its index).
    auto* manager = new QNetworkAccessManager;
    m_managers << manager;
    // Counts the open requests, so that whichever ends last disposes of the manager.
    auto left = std::make_shared<int>(2);
    manager->setProxy(QNetworkProxy::NoProxy);
    for (const QByteArray& range : {QByteArray("bytes=0-99"), QByteArray("bytes=-100")}) {
        QNetworkRequest request{QUrl(uri)};
        request.setRawHeader("Range", range);
        QNetworkReply* reply = manager->get(request);
        // The manager is the context of the connection, so deleting it in the destructor also
        // cancels this handler and its use of the renderer.
        QObject::connect(reply, &QNetworkReply::finished, manager, [this, reply, range, manager, left] {
            Fetch f;
            f.range = range;
            // Stays 0 when no HTTP answer came, so a failed connection is recorded too. Entries
            // are added in the order the requests finish.
            f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            f.bytes = reply->readAll().size();
            {
                QMutexLocker l(&m_lock);
                m_fetches << f;
            }
            reply->deleteLater();
            if (--*left == 0) {
                // Off the list before its deletion, or the destructor would delete it a second
                // time. deleteLater() is used because one of its replies is still emitting the
                // signal.
                m_managers.removeAll(manager);
                manager->deleteLater();
            }
        });
    }
}
