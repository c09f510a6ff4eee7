/*
 * Follows UPnP devices on the network, tells listeners when they come, change or go, and carries
 * private messages to them. For each network context it pairs raw SSDP headers, kept as
 * announcements, with the device proxies GUPnP makes; when headers are readable, a device is
 * listed once both are there. Periodic probes unlist devices whose description cannot be fetched.
 * Messages go by SOAP, as a line on one kept TCP connection, or through the async task's queue.
 * Sockets, timers and GUPnP objects belong to the stack thread, while m_lock guards the device,
 * listener and stamp data shared between threads.
 */
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"

#include <QDateTime>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <libgupnp/gupnp.h>

#include <chrono>
#include <cstdio>

#include "casting/CastingLog.h"
#include "casting/KW_DLNAFramework/KW_CPInvokeActionAsyncTask.h"
#include "casting/KW_DLNAFramework/KW_DescriptionFetch.h"
#include "casting/KW_DLNAFramework/KW_DescriptionGate.h"
#include "casting/KW_DLNAFramework/KW_HeartBeatTask.h"
#include "casting/KW_DLNAFramework/KW_PrivateWire.h"
#include "casting/KW_DLNAFramework/KW_SoapClient.h"
#include "casting/KW_DLNAFramework/KW_SsdpRules.h"

namespace {
const char* kLogger = "kw_ctrlpoint";

// A USN may carry a type after the UDN: "uuid:abc::upnp:rootdevice" is cut to "uuid:abc" before
// KW_StripUuid, and a USN without "::" is used whole.
QString udnOfUsn(const QString& usn) {
    const int end = usn.indexOf(QLatin1String("::"));
    return KW_StripUuid(end < 0 ? usn : usn.left(end)).trimmed();
}

// For strings the caller owns: the text is copied and then freed, and null gives an empty string.
// Text that GUPnP keeps for itself, such as the result of gupnp_device_info_get_udn, must not be
// passed here.
QString takeString(char* text) {
    const QString out = QString::fromUtf8(text ? text : "");
    g_free(text);
    return out;
}

void checkpoint(const char* function, int line) {
    std::printf("[KW_SDK] CHECKPOINT at %s() : %d \n", function, line);
    std::fflush(stdout);
}
}  // namespace

// What is set up for one network context. The context pointer is borrowed without a reference,
// while the control point is owned here and released in contextUnavailable.
struct KW_ControlPoint::Context {
    GUPnPContext* context = nullptr;
    GUPnPControlPoint* controlPoint = nullptr;
    gulong messageHandler = 0;
    KW_DescriptionCache descriptions;
};

// One device, keyed in m_devices by its UDN. The entry can outlast its listing: after failed
// probes listed becomes false but the proxy stays, ready for the device's next announcement.
struct KW_ControlPoint::Device {
    KW_DeviceData data;
    Context* context = nullptr;
    GUPnPDeviceProxy* proxy = nullptr;  // owned reference
    bool listed = false;                // the listeners know it
};

KW_ControlPoint::KW_ControlPoint(CastingStack* stack, const QString& searchTarget)
    : m_stack(stack), m_searchTarget(searchTarget) {
    // Search and invokeAction_VeLmCustomized rely on this: they queue their work to the object,
    // and it runs on the thread the object lives on.
    moveToThread(stack->stackThread());
}

KW_ControlPoint::~KW_ControlPoint() {
    // Stop works on timers, sockets and GUPnP objects of the stack thread, so it is handed to that
    // thread instead of being run here.
    if (m_started.load())
        m_stack->call([this] { Stop(); });
}

// Values other than 0 and 1 leave the mode as it is. A change affects announcements and listings
// from then on; devices already listed stay listed.
void KW_ControlPoint::setFindDeviceType(int mode) {
    if (mode == 0 || mode == 1)
        m_mode.store(mode);
}

void KW_ControlPoint::setTimings(const Timings& timings) {
    m_timings = timings;
}

void KW_ControlPoint::setClock(std::function<qint64()> nowMs) {
    m_clock = std::move(nowMs);
}

// One source of time for wire lines, queue expiry and keep-alive, so a clock given to setClock
// moves them together.
qint64 KW_ControlPoint::nowMs() const {
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// ---- start and stop ------------------------------------------------------

int KW_ControlPoint::Start() {
    m_stopFlag.store(0);
    if (m_started.load()) {
        CastingLog::warning(kLogger, QStringLiteral("NPT_CHECK failed, result=%1 (%2) [%3]")
                                         .arg(-20009).arg(QStringLiteral("NPT_ERROR_INVALID_STATE"),
                                                          QStringLiteral("Start")));
        return -20009;
    }
    m_soap = new KW_SoapClient(this);
    m_houseKeeping = new QTimer(this);
    m_houseKeeping->setInterval(m_timings.houseKeepingMs);
    connect(m_houseKeeping, &QTimer::timeout, this, &KW_ControlPoint::DoHouseKeeping);
    m_houseKeeping->start();
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The task keeps the I/O time-out of this moment. The pointer is set under the lock
        // because invokeAction_VeLmAsync reads it from other threads.
        m_asyncTask = new KW_CPInvokeActionAsyncTask(this, m_IoTimeout.load());
    }
    m_asyncTask->start();
    // Has to be true before Search below, whose work returns at once while it is false.
    m_started.store(true);
    m_stack->addContextListener(this);
    if (!m_searchTarget.isEmpty())
        Search(QString());
    return 0;
}

int KW_ControlPoint::Stop() {
    // Raised first, so that a house-keeping pass under way ends at its next check instead of
    // probing or removing more devices.
    m_stopFlag.store(1);
    if (!m_started.load())
        return 0;
    if (m_soap)
        m_soap->abort();
    delete m_houseKeeping;
    m_houseKeeping = nullptr;
    m_houseKeepingRunning = false;
    KW_CPInvokeActionAsyncTask* task = nullptr;
    {
        // Once the pointer is swapped out under the lock, invokeAction_VeLmAsync finds null and
        // returns -1. The task can then be aborted without holding m_lock.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        std::swap(task, m_asyncTask);
    }
    if (task) {
        task->abort();
        task->deleteLater();
    }
    for (GUPnPServiceProxy* service : m_subscribed) {
        g_signal_handlers_disconnect_by_data(service, this);
        g_object_unref(service);
    }
    m_subscribed.clear();
    m_subscriptionEnds.clear();
    m_subscriptionsInFlight = 0;
    stopConnectionTasks();
    closeConnection();
    // Without this, repairCurrentConnection would still know a peer and could open a connection
    // after the stop.
    m_lastPeer = QHostAddress();
    delete m_searchTimer;
    m_searchTimer = nullptr;
    m_stack->removeContextListener(this);
    delete m_soap;
    m_soap = nullptr;
    m_started.store(false);
    return 0;
}

// ---- network contexts ----------------------------------------------------

void KW_ControlPoint::contextAvailable(GUPnPContext* context) {
    auto entry = std::make_unique<Context>();
    entry->context = context;
    // The value is in seconds and applies to event subscriptions made through this context.
    gupnp_context_set_subscription_timeout(context, 180);
    // The private headers are only seen in the SSDP client's messages; the
    // signal is internal to GSSDP, so check it is there.
    if (g_signal_lookup("message-received", GSSDP_TYPE_CLIENT) != 0) {
        entry->messageHandler =
            g_signal_connect(context, "message-received", G_CALLBACK(onMessageReceived), this);
        // Tells proxyAvailable how to read a proxy without an announcement: when headers are
        // readable it was not accepted, otherwise nothing could be known about it.
        m_headersReadable = true;
    } else {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] the SSDP client offers no messages: "
                                                    "every television counts as an old one"));
        m_headersReadable = false;
    }
    entry->controlPoint = gupnp_control_point_new(context, m_searchTarget.toUtf8().constData());
    g_signal_connect(entry->controlPoint, "device-proxy-available", G_CALLBACK(onProxyAvailable), this);
    g_signal_connect(entry->controlPoint, "device-proxy-unavailable", G_CALLBACK(onProxyUnavailable), this);
    // Activated last, with both handlers connected, so that devices found by the first search are
    // not missed.
    gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(entry->controlPoint), TRUE);
    m_contexts.push_back(std::move(entry));
}

void KW_ControlPoint::contextUnavailable(GUPnPContext* context) {
    for (auto it = m_contexts.begin(); it != m_contexts.end(); ++it) {
        Context* entry = it->get();
        if (entry->context != context)
            continue;
        // The UDNs are collected first because removeDevice erases from m_devices, which must not
        // happen while this loop walks it.
        QStringList gone;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            for (auto d = m_devices.begin(); d != m_devices.end(); ++d)
                if (d.value()->context == entry)
                    gone << d.key();
        }
        for (const QString& udn : gone)
            removeDevice(udn, true);
        // Handlers go before the browser is switched off, so nothing it reports meanwhile reaches
        // an entry that is about to be erased.
        g_signal_handlers_disconnect_by_data(entry->controlPoint, this);
        gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(entry->controlPoint), FALSE);
        g_object_unref(entry->controlPoint);
        if (entry->messageHandler)
            g_signal_handler_disconnect(context, entry->messageHandler);
        // The erase invalidates the iterator, so the function returns instead of going on with the
        // loop.
        m_contexts.erase(it);
        return;
    }
}

// ---- SSDP ----------------------------------------------------------------

void KW_ControlPoint::onMessageReceived(GSSDPClient* client, const char* from, unsigned short,
                                        int type, void* headers, void* self) {
    // 1: a search reply, 2: an announcement; searches of others are no news.
    if (type != 1 && type != 2)
        return;
    auto* cp = static_cast<KW_ControlPoint*>(self);
    QMap<QString, QString> map;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, static_cast<SoupMessageHeaders*>(headers));
    const char* name = nullptr;
    const char* value = nullptr;
    // Names are upper-cased so that lookups do not depend on a device's spelling. If a header
    // comes twice, the last value stays.
    while (soup_message_headers_iter_next(&iter, &name, &value))
        map.insert(QString::fromUtf8(name).toUpper(), QString::fromUtf8(value));
    // Departures are left to GUPnP, whose device-proxy-unavailable signal leads to removeDevice.
    if (map.value(QStringLiteral("NTS")).contains(QLatin1String("byebye"), Qt::CaseInsensitive))
        return;
    Context* context = nullptr;
    // A GUPnPContext is itself a GSSDPClient, so comparing pointers finds the network the message
    // came in on.
    for (auto& entry : cp->m_contexts)
        if (GSSDP_CLIENT(entry->context) == client)
            context = entry.get();
    if (context)
        cp->handleSsdp(context, QHostAddress(QString::fromUtf8(from)), map);
}

// An accepted announcement has one of three effects. A listed device gets its address and perhaps
// its name renewed; an unknown one has its headers stored until proxyAvailable picks them up; one
// that is known but unlisted is listed again at once through its kept proxy.
void KW_ControlPoint::handleSsdp(Context* context, const QHostAddress& from,
                                 const QMap<QString, QString>& headers) {
    const QString udn = udnOfUsn(headers.value(QStringLiteral("USN")));
    if (udn.isEmpty() || m_stack->isLocalUdn(udn))
        return;
    bool ravlo = false;
    if (!KW_SsdpRules::AcceptSsdpDevice(m_mode.load(), udn, headers, &ravlo))
        return;
    // Only devices of this network are followed; a probe or a private line
    // goes nowhere else.
    if (!CastingStack::onContextNetwork(context->context, from)) {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] announcement from outside the network ignored: %1")
                                         .arg(from.toString()));
        return;
    }
    CastingLog::info(kLogger, QStringLiteral("[KW] SSDP RESPONSE uuid:%1").arg(udn));
    GUPnPDeviceProxy* dormant = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto known = m_devices.find(udn);
        if (known != m_devices.end() && known.value()->listed) {
            Device& device = *known.value();
            // The newest address wins, even if the announcement carries no name. Messages and
            // probes look the address up here, so they follow a device that has moved.
            device.data.address = from;
            if (!headers.contains(QStringLiteral("MYNAME"))) {
                CastingLog::warning(kLogger,
                                    QStringLiteral("[KW ERR] Cannot renew friendly name!    uuid:%1    oldFriendName:%2")
                                        .arg(udn, device.data.friendlyName));
                return;
            }
            const QString name = KW_ShownName(headers.value(QStringLiteral("MYNAME")));
            // Most announcements merely repeat the name, so listeners hear of it only when the
            // shown form differs from the stored one.
            if (name == device.data.friendlyName)
                return;
            device.data.friendlyName = name;
            // Listeners are given a copy, so changes to m_devices made during the calls do not
            // touch what they are reading.
            const KW_DeviceData data = device.data;
            notify([&](KW_ControlPointListener* l) { l->OnDeviceInfoUpdated(data); });
            return;
        }
        Announcement& a = m_announcements[udn];
        a.collected = KW_SsdpRules::CollectCustomHeaders(headers, ravlo);
        a.from = from;
        a.ravlo = ravlo;
        a.context = context;
        // Announcements whose proxy does not turn up would otherwise pile up. The entry dropped is
        // the first in the map's order, not the oldest.
        if (m_announcements.size() > kAnnouncementLimit)
            m_announcements.erase(m_announcements.begin());
        if (known != m_devices.end())
            dormant = known.value()->proxy;
    }
    // A device GUPnP still knows (removed by a probe, or refused in another
    // mode) comes back with this announcement.
    if (dormant)
        proxyAvailable(context, dormant);
}

void KW_ControlPoint::onProxyAvailable(GUPnPControlPoint* cp, GUPnPDeviceProxy* proxy, void* self) {
    auto* me = static_cast<KW_ControlPoint*>(self);
    // The signal names only the GUPnP control point; the entry owning it tells which context the
    // proxy belongs to.
    for (auto& entry : me->m_contexts)
        if (entry->controlPoint == cp)
            me->proxyAvailable(entry.get(), proxy);
}

void KW_ControlPoint::onProxyUnavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, void* self) {
    static_cast<KW_ControlPoint*>(self)->proxyUnavailable(proxy);
}

// Records the proxy and, if the device's announcement was accepted, builds its data and lists it.
// Runs for GUPnP's signal and again from handleSsdp for a device that comes back.
void KW_ControlPoint::proxyAvailable(Context* context, GUPnPDeviceProxy* proxy) {
    GUPnPDeviceInfo* info = GUPNP_DEVICE_INFO(proxy);
    const QString udn = KW_StripUuid(QString::fromUtf8(gupnp_device_info_get_udn(info)));
    if (udn.isEmpty() || m_stack->isLocalUdn(udn))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Creates an empty slot for a new UDN. The slot and its proxy stay even if the device is not
    // listed below, which is how handleSsdp later finds a dormant proxy.
    auto& slot = m_devices[udn];
    if (!slot) {
        slot = std::make_shared<Device>();
        slot->proxy = GUPNP_DEVICE_PROXY(g_object_ref(proxy));
        slot->context = context;
    } else if (slot->proxy != proxy) {
        // GUPnP may offer a new proxy object for a known device. The old reference is released and
        // a new one taken, so the slot owns exactly one.
        g_object_unref(slot->proxy);
        slot->proxy = GUPNP_DEVICE_PROXY(g_object_ref(proxy));
        slot->context = context;
    }
    // The proxy of a listed device may have been exchanged above, but listeners know the device
    // already and are not told again.
    if (slot->listed)
        return;
    Announcement announcement;
    const auto a = m_announcements.find(udn);
    if (a != m_announcements.end()) {
        announcement = a.value();
        // An announcement serves for one listing. After a removal the device needs a new one to
        // come back.
        m_announcements.erase(a);
    } else if (m_headersReadable) {
        // Its announcement was not one this mode follows.
        return;
    } else {
        // Reached only when SSDP messages cannot be read. The mode has nothing to judge by, so the
        // device is taken with an empty header set and marked as announced.
        announcement.collected = KW_SsdpRules::CollectCustomHeaders({}, true);
        announcement.ravlo = true;
    }
    KW_DeviceData data;
    data.udn = udn;
    data.friendlyName = KW_ShownName(takeString(gupnp_device_info_get_friendly_name(info)));
    data.deviceType = QString::fromUtf8(gupnp_device_info_get_device_type(info));
    data.manufacturer = takeString(gupnp_device_info_get_manufacturer(info));
    // No requested type and -1 for depth, width and height put no condition on the icon; the null
    // results are details not needed here.
    data.iconUrl = takeString(gupnp_device_info_get_icon_url(info, nullptr, -1, -1, -1, FALSE, nullptr,
                                                             nullptr, nullptr, nullptr));
    data.location = QString::fromUtf8(gupnp_device_info_get_location(info));
    const GUri* base = gupnp_device_info_get_url_base(info);
    const QUrl baseUrl(takeString(base ? g_uri_to_string(const_cast<GUri*>(base)) : nullptr));
    data.urlBase = baseUrl.toString();
    // A base URL naming port 49152 gives 49152; one without a port, or no base URL at all, gives
    // 80.
    data.urlBasePort = quint16(baseUrl.port(80));
    data.ravloAnnounced = announcement.ravlo;
    // The address it answered from, whatever host its URL base names.
    data.address = announcement.from;
    // Null when no announcement was used, as in the case of unreadable headers. The host of the
    // description's location then stands in.
    if (data.address.isNull())
        data.address = QHostAddress(QUrl(data.location).host());
    GList* services = gupnp_device_info_list_service_types(info);
    // GUPnP hands over both the list and its strings, so each string is freed here and the list
    // after the loop.
    for (GList* s = services; s; s = s->next) {
        data.serviceTypes << QString::fromUtf8(static_cast<char*>(s->data));
        g_free(s->data);
    }
    g_list_free(services);
    // CreateAction returns nothing for a device whose private control URL is empty, so this lookup
    // decides whether it can be sent private messages. The service reference is ours to release.
    if (GUPnPServiceInfo* service = gupnp_device_info_get_service(info, kPrivateServiceType)) {
        data.privateControlUrl = takeString(gupnp_service_info_get_control_url(service));
        g_object_unref(service);
    }
    KW_SsdpRules::SetCustomDeviceProperty(m_mode.load(), announcement.collected, data);
    context->descriptions.keep(info);
    // Stored and marked before the listeners are told, because one may call getDevice from
    // OnDeviceAdded; the recursive lock lets it do so on this thread.
    slot->data = data;
    slot->listed = true;
    CastingLog::info(kLogger, QStringLiteral("Device \"%1\" is now known as \"%2\" (%3)")
                                  .arg(data.location, data.udn, data.friendlyName));
    notify([&](KW_ControlPointListener* l) { l->OnDeviceAdded(data); });
}

void KW_ControlPoint::proxyUnavailable(GUPnPDeviceProxy* proxy) {
    const QString udn = KW_StripUuid(QString::fromUtf8(gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy))));
    removeDevice(udn, true);
}

// With forget the entry is erased and its proxy reference released. Without it the device is only
// unlisted, and handleSsdp can list it again from the proxy that is kept.
void KW_ControlPoint::removeDevice(const QString& udn, bool forget) {
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        auto it = m_devices.find(udn);
        if (it == m_devices.end())
            return;
        // The shared pointer keeps the device alive after the erase, for the steps done outside
        // the lock.
        device = it.value();
        if (forget) {
            m_devices.erase(it);
        }
        m_announcements.remove(udn);
    }
    // The private connection is tied to an address. If it leads to this device, its tasks and
    // socket go too, and clearing m_lastPeer keeps repairCurrentConnection from opening it again.
    if (!m_connectionPeer.isNull() && device->data.address.isEqual(m_connectionPeer)) {
        stopConnectionTasks();
        closeConnection();
        m_lastPeer = QHostAddress();
    }
    // An unlisted device was never added or has been reported as removed already, so listeners get
    // one removal for each listing.
    if (device->listed) {
        device->listed = false;
        const KW_DeviceData data = device->data;
        notify([&](KW_ControlPointListener* l) { l->OnDeviceRemoved(data); });
    }
    if (forget && device->proxy) {
        g_object_unref(device->proxy);
        device->proxy = nullptr;
    }
}

// Calls the listeners on the current thread with the recursive lock held, so they may call back
// into this class. The list is copied first, since a listener that adds or removes one would
// otherwise change it during the loop. A removeListener from another thread waits until the round
// is over.
void KW_ControlPoint::notify(const std::function<void(KW_ControlPointListener*)>& call) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto listeners = m_listeners;
    for (KW_ControlPointListener* listener : listeners)
        call(listener);
}

void KW_ControlPoint::addListener(KW_ControlPointListener* listener) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_listeners.push_back(listener);
}

void KW_ControlPoint::removeListener(KW_ControlPointListener* listener) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Takes out every occurrence, so a listener added twice is gone after one call.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

// Walks the entries because the comparison ignores case, which a map lookup would not. Unlisted
// devices count as unknown. The output may be null, and it is left untouched when nothing is
// found.
bool KW_ControlPoint::getDevice(const QString& udn, KW_DeviceData* out) const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
        if (it.value()->listed && it.key().compare(udn, Qt::CaseInsensitive) == 0) {
            if (out)
                *out = it.value()->data;
            return true;
        }
    return false;
}

std::vector<KW_DeviceData> KW_ControlPoint::devices() const {
    // The lock is needed only while copying; the caller then holds a snapshot that later changes
    // do not reach.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::vector<KW_DeviceData> out;
    for (const auto& device : m_devices)
        if (device->listed)
            out.push_back(device->data);
    return out;
}

// ---- searching -----------------------------------------------------------

void KW_ControlPoint::Search(const QString& address) {
    // Queued when called from another thread, so the search may go out after Search has returned.
    // The timer must be created and started on the stack thread.
    QMetaObject::invokeMethod(this, [this, address] {
        if (!m_started.load())
            return;
        m_searchAddress = address;
        // One periodic search: a new one replaces the one running.
        if (!m_searchTimer) {
            m_searchTimer = new QTimer(this);
            connect(m_searchTimer, &QTimer::timeout, this, &KW_ControlPoint::sendSearch);
        }
        // Starting a running timer begins its period anew. The direct call after it sends the
        // first search without waiting for that period.
        m_searchTimer->start(m_timings.searchPeriodMs);
        sendSearch();
    });
}

void KW_ControlPoint::sendSearch() {
    ++m_searchesSent;
    if (m_searchAddress.isEmpty()) {
        // Without an address, each context's browser repeats its own search for the target.
        for (auto& entry : m_contexts)
            gssdp_resource_browser_rescan(GSSDP_RESOURCE_BROWSER(entry->controlPoint));
        return;
    }
    const QUrl url(m_searchAddress);
    const QHostAddress host(url.host());
    // The URL must hold a numeric address. A host name gives a null address, since nothing is
    // resolved here, and no search is sent.
    if (host.isNull())
        return;
    // Port 1900, the SSDP port, is used unless the URL names another. MX asks devices to answer
    // within one second, and the empty line ends the request.
    const QByteArray search = "M-SEARCH * HTTP/1.1\r\nHOST: " + url.host().toUtf8() + ":" +
                              QByteArray::number(url.port(1900)) +
                              "\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: " + m_searchTarget.toUtf8() + "\r\n\r\n";
    for (auto& entry : m_contexts) {
        // From the SSDP client's own port, so the replies reach GUPnP.
        const QHostAddress local = CastingStack::contextAddress(entry->context);
        if (!CastingStack::onContextNetwork(entry->context, host))
            continue;
        QUdpSocket socket;
        socket.bind(local, 0);
        socket.writeDatagram(search, host, quint16(url.port(1900)));
    }
}

// ---- house keeping -------------------------------------------------------

void KW_ControlPoint::DoHouseKeeping() {
    // Probes are asynchronous and a pass can last longer than the timer's interval, so a tick
    // during a running pass is skipped.
    if (m_houseKeepingRunning || m_stopFlag.load())
        return;
    auto pending = std::make_shared<std::vector<Probe>>();
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_subscriptionsInFlight > 0)
            return;
        for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
            if (it.value()->listed) {
                // Path and port come from the announced location, but the host is the address the
                // device last answered from. Copies are collected, so the device map may change
                // while the probes run.
                QUrl description(it.value()->data.location);
                description.setHost(it.value()->data.address.toString());
                pending->push_back({it.key(), description});
            }
    }
    if (pending->empty())
        return;
    m_houseKeepingRunning = true;
    ++m_houseKeepingPasses;
    probeNext(pending, std::make_shared<std::vector<QString>>());
}

void KW_ControlPoint::probeNext(std::shared_ptr<std::vector<Probe>> pending,
                                std::shared_ptr<std::vector<QString>> failed) {
    // Probes run one after another, each callback starting the next. Stop also clears
    // m_houseKeepingRunning, so an answer that arrives after it ends the chain here.
    if (m_stopFlag.load() || !m_houseKeepingRunning) {
        m_houseKeepingRunning = false;
        return;
    }
    if (pending->empty()) {
        finishHouseKeeping(failed);
        return;
    }
    const Probe next = pending->front();
    pending->erase(pending->begin());
    CastingLog::fine(kLogger, QStringLiteral("[KW] probe %1").arg(next.description.toString()));
    // The callback shares ownership of both lists, which keeps them alive until the last probe has
    // answered.
    probe(next.description, 1, [this, next, pending, failed](bool ok) {
        if (!ok) {
            std::printf("[KW ERR] inquireDevice failed! uuid:%s result:%d\n", next.udn.toUtf8().constData(), -1);
            std::fflush(stdout);
            CastingLog::warning(kLogger, QStringLiteral("[KW ERR] inquireDevice failed! uuid:%1 result:%2")
                                             .arg(next.udn).arg(-1));
            failed->push_back(next.udn);
        }
        probeNext(pending, failed);
    });
}

void KW_ControlPoint::probe(const QUrl& description, int attempt, std::function<void(bool)> done) {
    // A device that still accepts connections but no longer answers (a hung
    // renderer) is gone as well: the probe asks for its description.
    KW_DescriptionFetch::Limits limits;
    limits.connectMs = m_timings.probeTimeoutMs;
    limits.ioMs = m_timings.probeTimeoutMs;
    KW_DescriptionFetch::get(description, limits, this,
                             [this, description, attempt, done](const std::optional<QByteArray>& body, const QString&) {
                                 // What counts is whether a description came back, not what it
                                 // says. A failure on attempt 1 starts attempt 2; a failure there
                                 // is final, as 2 < 2 is false.
                                 const bool ok = body.has_value();
                                 if (!ok && attempt < 2 && !m_stopFlag.load())
                                     probe(description, attempt + 1, done);
                                 else
                                     done(ok);
                             });
}

void KW_ControlPoint::finishHouseKeeping(std::shared_ptr<std::vector<QString>> failed) {
    m_houseKeepingRunning = false;
    for (const QString& udn : *failed) {
        // Checked before each removal, because removeDevice runs listener code, which may stop the
        // control point.
        if (m_stopFlag.load())
            return;
        // The proxy stays with GUPnP, so the device's next announcement
        // brings it back.
        removeDevice(udn, false);
    }
}

// ---- subscriptions ------------------------------------------------------

int KW_ControlPoint::Subscribe(const QString& udn, const QString& serviceType, bool cancel, bool resubscribe) {
    int result = -1;
    GUPnPServiceProxy* service = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // This lookup needs the UDN exactly as stored, whereas getDevice ignores case.
        auto it = m_devices.find(udn);
        if (it != m_devices.end() && it.value()->listed && it.value()->proxy) {
            // The service comes with a reference of its own. A cancel releases it; a subscription
            // keeps it in m_subscribed until Stop.
            GUPnPServiceInfo* info = gupnp_device_info_get_service(GUPNP_DEVICE_INFO(it.value()->proxy),
                                                                   kPrivateServiceType);
            service = info ? GUPNP_SERVICE_PROXY(info) : nullptr;
        }
    }
    // Ends the previous resubscribe task whatever this call is for, even if it fails below, so at
    // most one is held at a time.
    if (m_resubscribe) {
        m_resubscribe->stop();
        m_resubscribe = nullptr;
    }
    if (!service) {
        if (!cancel)
            checkpoint("Subscribe", 694);
        return result;
    }
    if (cancel) {
        gupnp_service_proxy_set_subscribed(service, FALSE);
        g_object_unref(service);
        return 0;
    }
    // The count goes down when the subscription answers (its first event or
    // its loss) or, at the latest, after the I/O time-out, so house keeping
    // never stays suspended.
    ++m_subscriptionsInFlight;
    // The first event, a loss and the time-out all lead to subscriptionEnded. The flag keeps the
    // counter from going down twice for one subscription, which would upset the check in
    // DoHouseKeeping.
    auto ended = std::make_shared<bool>(false);
    auto end = [this, ended] {
        if (*ended)
            return;
        *ended = true;
        --m_subscriptionsInFlight;
    };
    m_subscriptionEnds[service] = end;
    // The plus turns the lambda into the plain function pointer a C callback needs; the object
    // itself travels as user data.
    g_signal_connect(service, "subscription-lost", G_CALLBACK(+[](GUPnPServiceProxy* p, GError*, gpointer self) {
                         static_cast<KW_ControlPoint*>(self)->subscriptionEnded(p);
                     }),
                     this);
    gupnp_service_proxy_add_raw_notify(service,
                                       +[](GUPnPServiceProxy* p, const char*, GValue*, gpointer self) {
                                           static_cast<KW_ControlPoint*>(self)->subscriptionEnded(p);
                                       },
                                       this, nullptr);
    QTimer::singleShot(int(m_IoTimeout.load()), this, [this, service] { subscriptionEnded(service); });
    // Switched on after both handlers are in place, so the first event finds them.
    gupnp_service_proxy_set_subscribed(service, TRUE);
    m_subscribed.push_back(service);
    result = 0;
    if (resubscribe) {
        m_resubscribe = new KW_ResubscribeTask(this, udn, serviceType, m_timings.heartBeatMs);
        m_resubscribe->start();
    }
    return result;
}

// The first call for a service takes its entry out, and later events return at once. The function
// is copied before the erase, which destroys the stored one.
void KW_ControlPoint::subscriptionEnded(GUPnPServiceProxy* proxy) {
    auto it = m_subscriptionEnds.find(proxy);
    if (it == m_subscriptionEnds.end())
        return;
    auto end = it.value();
    m_subscriptionEnds.erase(it);
    end();
}

// ---- the private connection --------------------------------------------

std::optional<KW_Action> KW_ControlPoint::CreateAction(const QString& udn) const {
    // Returns nothing for a device that is unlisted or has no private control URL. Address and
    // port are those of this moment; both ways of sending look them up again.
    KW_DeviceData device;
    if (!getDevice(udn, &device) || device.privateControlUrl.isEmpty())
        return std::nullopt;
    KW_Action action;
    action.deviceUdn = device.udn;
    action.serviceType = QString::fromLatin1(kPrivateServiceType);
    action.controlUrl = device.privateControlUrl;
    action.name = QString::fromLatin1(kPrivateActionName);
    action.outputNames = {QStringLiteral("Result")};
    action.deviceAddress = device.address;
    action.privatePort = device.m_PrivatePort;
    action.ravloDevice = device.isRavlo();
    return action;
}

// Sends one message outside the queue. The callback runs on the stack thread: directly for a
// refusal or an open connection, later when a connect has to be awaited.
void KW_ControlPoint::invokeAction_VeLmCustomized(const KW_Action& action, qint64 shortCode,
                                                  std::function<void(int, const KW_Action&)> done) {
    // The lambda is mutable so that it can move the callback on into sendLine.
    QMetaObject::invokeMethod(this, [this, action, shortCode, done = std::move(done)]() mutable {
        if (!m_started.load()) {
            done(-20009, action);
            return;
        }
        KW_Action current = action;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            KW_DeviceData device;
            if (getDevice(action.deviceUdn, &device)) {
                current.privatePort = device.m_PrivatePort;
                current.deviceAddress = device.address;
            }
            // The wire lines, heartbeats included, name this device, so it is set before sendLine
            // builds one.
            m_currentDeviceUdn = current.deviceUdn;
        }
        const qint64 now = nowMs();
        // The same choice as in the queue: a short code and a private port give a line on the TCP
        // connection, anything else a SOAP request. Short code 5 with port 0, for example, goes by
        // SOAP.
        if (shortCode != -1 && current.privatePort > 0) {
            const auto byte = KW_PrivateWire::shortCodeByte(shortCode);
            if (!byte) {
                CastingLog::warning(kLogger, QStringLiteral("[KW ERR] short code %1 refused").arg(shortCode));
                done(-20000, current);
                return;
            }
            sendLine(current, *byte, std::move(done));
            return;
        }
        CastingLog::info(kLogger, QStringLiteral("[KW] S cACT 2(%1, %2)  stamp:%3")
                                      .arg(QUrl(current.controlUrl).host(),
                                           KW_PrivateWire::redactAuth(current.input(QStringLiteral("Infor"))))
                                      .arg(now));
        m_soap->send(current, int(m_IoTimeout.load()), [this, now, done](int result, const KW_Action& answered) {
            if (result == -1)
                checkpoint("invokeAction_VeLmCustomized", 299);
            else if (result != 0)
                CastingLog::warning(kLogger, QStringLiteral("[KW ERR] HttpClient.SendRequest Failed! add:%1 stamp:%2")
                                                 .arg(QUrl(answered.controlUrl).host())
                                                 .arg(now));
            else
                CastingLog::info(kLogger, QStringLiteral("[KW] R cACT 2(OK) stamp:%1").arg(now));
            done(result, answered);
        });
    });
}

// Writes one line to the device, connecting first if need be. A result of 0 means that the socket
// took the whole line; no answer from the device is read.
void KW_ControlPoint::sendLine(const KW_Action& action, char byte, std::function<void(int, const KW_Action&)> done) {
    const QHostAddress target = action.deviceAddress;
    const quint16 port = quint16(action.privatePort);
    // Another host or another private port gets a new connection.
    if (m_connection && (!m_connectionPeer.isEqual(target) || m_connectionPort != port)) {
        // Heartbeat and resubscribe task belong to the old peer, so they stop before its
        // connection goes.
        stopConnectionTasks();
        closeConnection();
    }
    const qint64 now = nowMs();
    const QString udn = currentDeviceUdn();
    // Built before any connect, so a line written after a slow connect still bears the time of the
    // call.
    const QByteArray line = KW_PrivateWire::line(udn, now, byte);
    auto write = [this, line, udn, action, now, byte, done] {
        CastingLog::info(kLogger, QStringLiteral("[KW] S cACT 1-[%1, 0X%2] stamp:%3")
                                      .arg(udn)
                                      .arg(uchar(byte), 0, 16)
                                      .arg(now));
        if (!m_connection || m_connection->write(line) != line.size()) {
            // After a partial write the next line would run into the rest of this one, so the
            // connection is given up together with its tasks.
            stopConnectionTasks();
            closeConnection();
            CastingLog::warning(kLogger, QStringLiteral("[KW ERR] WriteFully body:%1  stamp:%2")
                                             .arg(QString::fromUtf8(line.trimmed()))
                                             .arg(now));
            done(-1, action);
            return;
        }
        m_connection->flush();
        CastingLog::info(kLogger, QStringLiteral("[KW] R cACT 1 stamp:%1").arg(now));
        done(0, action);
    };
    if (m_connection && m_connection->state() == QAbstractSocket::ConnectedState) {
        write();
        return;
    }
    // A connect already under way, such as one begun by repairCurrentConnection, is waited for. A
    // socket in any other state is replaced.
    if (m_connection && m_connection->state() != QAbstractSocket::ConnectingState)
        closeConnection();
    if (!m_connection)
        openConnection(target, port);
    QTcpSocket* socket = m_connection;
    // Connect, error and time-out compete here; whichever comes first sets the flag and the others
    // then do nothing.
    auto settled = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::connected, this, [this, settled, write] {
        if (*settled)
            return;
        *settled = true;
        // A heartbeat may still be running from before a reconnect, and a second one must not be
        // started beside it.
        if (!m_heartBeat) {
            m_heartBeat = new KW_HeartBeatTask(this, m_timings.heartBeatMs);
            m_heartBeat->start();
        }
        write();
    });
    auto fail = [this, socket, settled, target, action, done] {
        if (*settled)
            return;
        *settled = true;
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] Connection Failed! add:%1 timeOut%2")
                                         .arg(target.toString())
                                         .arg(m_IoTimeout.load()));
        // Another connection may have taken this socket's place by now, and it must not be closed
        // for the failure of the old one.
        if (m_connection == socket)
            closeConnection();
        done(-1, action);
    };
    connect(socket, &QTcpSocket::errorOccurred, this, fail);
    // Tied to the socket, so the time-out does not fire once the socket is deleted.
    QTimer::singleShot(int(m_IoTimeout.load()), socket, [socket, fail] {
        if (socket->state() != QAbstractSocket::ConnectedState)
            fail();
    });
}

// Only begins the connect; its outcome comes through the socket's signals. It overwrites
// m_connection, so callers close an existing one first. The last peer and port are noted
// separately because closeConnection clears the others.
void KW_ControlPoint::openConnection(const QHostAddress& target, quint16 port) {
    m_connection = new QTcpSocket(this);
    m_connection->setProxy(QNetworkProxy::NoProxy);
    m_connectionPeer = target;
    m_connectionPort = port;
    m_lastPeer = target;
    m_lastPort = port;
    m_connection->connectToHost(target, port);
}

void KW_ControlPoint::closeConnection() {
    if (!m_connection)
        return;
    QTcpSocket* socket = m_connection;
    m_connection = nullptr;
    m_connectionPeer = QHostAddress();
    m_connectionPort = 0;
    // Cut off before abort(), so closing does not trigger the failure handlers. Deletion waits for
    // the event loop, as the call may come from a signal of this very socket.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// Clearing the pointers lets the next connect or Subscribe create new tasks.
void KW_ControlPoint::stopConnectionTasks() {
    if (m_heartBeat) {
        m_heartBeat->stop();
        m_heartBeat = nullptr;
    }
    if (m_resubscribe) {
        m_resubscribe->stop();
        m_resubscribe = nullptr;
    }
}

// Set as soon as a connect begins, so it does not prove that the device is reachable. It is null
// when there is no connection.
QHostAddress KW_ControlPoint::privateConnectionPeer() const {
    return m_connectionPeer;
}

QString KW_ControlPoint::currentDeviceUdn() const {
    // The callers' threads set it; the stack thread reads it.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_currentDeviceUdn;
}

// Writes one heartbeat line and returns 0, or -1 if there is no usable connection. A socket that
// is not connected, or does not take the whole line, is closed; its peer stays known for
// repairCurrentConnection.
int KW_ControlPoint::heartBeat() {
    if (!m_connection) {
        checkpoint("heartBeat", 744);
        return -1;
    }
    const QByteArray line = KW_PrivateWire::line(currentDeviceUdn(), nowMs(), KW_PrivateWire::kHeartBeatByte);
    if (m_connection->state() != QAbstractSocket::ConnectedState || m_connection->write(line) != line.size()) {
        closeConnection();
        checkpoint("heartBeat", 738);
        return -1;
    }
    m_connection->flush();
    return 0;
}

int KW_ControlPoint::repairCurrentConnection() {
    // A failed heartbeat has closed the connection already; the peer it had
    // is still known, so the connection is made again rather than left gone.
    if (m_lastPeer.isNull() || m_lastPort == 0) {
        CastingLog::warning(kLogger, QStringLiteral("@@@ NULL pointer parameter"));
        return -20000;
    }
    closeConnection();
    openConnection(m_lastPeer, m_lastPort);
    // Says that a connect was begun, not that it has succeeded.
    return 0;
}

// Queues a message from the caller's thread; the outcome comes later through OnActionResponse. The
// stamp links the two. It is written only when 0 is returned, and the pointer must not be null.
int KW_ControlPoint::invokeAction_VeLmAsync(const KW_Action& action, qint64 shortCode, QString* stamp) {
    if (!m_started.load()) {
        CastingLog::warning(kLogger, QStringLiteral("NPT_CHECK failed, result=%1 (NPT_ERROR_INVALID_STATE) [%2]")
                                         .arg(-20009).arg(QStringLiteral("invokeAction_VeLmAsync")));
        return -20009;
    }
    if (action.controlUrl.isEmpty() || action.deviceUdn.isEmpty()) {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] invalid action invocation!"));
        return -1;
    }
    qint64 micros = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_currentDeviceUdn = action.deviceUdn;
        // Stamps count microseconds, while a clock given to setClock counts milliseconds, hence
        // the factor: 5 ms becomes 5000.
        micros = m_clock ? m_clock() * 1000
                         : std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        // Two messages never share a stamp, however close together.
        if (micros <= m_lastStamp)
            micros = m_lastStamp + 1;
        // The highest stamp is kept, which also covers a clock that stands still or is set back.
        // After 5000, a clock giving 5000 or 4000 leads to 5001.
        m_lastStamp = micros;
    }
    const QString text = QString::number(micros);
    // Held through PushAction, so Stop cannot swap the task out and abort it in the middle. The
    // queue's own lock is taken inside this one; taking m_lock while holding the queue's lock
    // could deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_asyncTask || !m_asyncTask->PushAction(action, shortCode, text))
        return -1;
    *stamp = text;
    return 0;
}
