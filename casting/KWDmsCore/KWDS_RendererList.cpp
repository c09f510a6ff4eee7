/*
 * Keeps a table of the media renderers that can take a push. Each network context gets its own
 * control point, whose signals lead to onAvailable and onUnavailable; these add and drop entries
 * and tell the delegate. An entry can also be hidden without being removed: actionFailed starts a
 * probe of the renderer's description, probed sets or clears the gone flag, and a timer probes
 * again while no answer comes. The table changes on the stack thread but is read from any thread,
 * so access to it takes m_lock, and the delegate is called only after the lock is released.
 */
#include "casting/KWDmsCore/KWDS_RendererList.h"

#include <QTimer>
#include <QUrl>

#include <libgupnp/gupnp.h>

#include "casting/CastingLog.h"
#include "casting/KWDmsCore/IPushControllerDelegate.h"
#include "casting/KW_DLNAFramework/KW_DeviceData.h"

namespace {
const char* kLogger = "ravlo.mediacontrollerdelegate";

QString stripUuid(const char* udn) {
    return KW_StripUuid(QString::fromUtf8(udn ? udn : ""));
}

// Hands the caller a reference that it must release; a device without the service gives nullptr.
GUPnPServiceProxy* serviceOf(GUPnPDeviceProxy* proxy, const char* type) {
    GUPnPServiceInfo* info = gupnp_device_info_get_service(GUPNP_DEVICE_INFO(proxy), type);
    return info ? GUPNP_SERVICE_PROXY(info) : nullptr;
}
}  // namespace

KWDS_RendererList::KWDS_RendererList(CastingStack* stack, IPushControllerDelegate* callback)
    : m_stack(stack), m_callback(callback) {
    // Queued calls and timers bound to this object then run on the stack thread, whichever thread
    // constructed it.
    moveToThread(stack->stackThread());
}

KWDS_RendererList::~KWDS_RendererList() {
    // The handlers are disconnected before the reference is given back, so a control point still
    // held elsewhere cannot call into a deleted list.
    for (auto it = m_controlPoints.begin(); it != m_controlPoints.end(); ++it) {
        g_signal_handlers_disconnect_by_data(it.value(), this);
        g_object_unref(it.value());
    }
    m_descriptions.clear();
    std::lock_guard<std::mutex> lock(m_lock);
    for (Entry& entry : m_entries) {
        g_clear_object(&entry.renderer.avTransport);
        g_clear_object(&entry.renderer.renderingControl);
        g_clear_object(&entry.proxy);
    }
}

void KWDS_RendererList::contextAvailable(GUPnPContext* context) {
    // A context announced twice keeps its first control point; a second one would report the same
    // renderers again.
    if (m_controlPoints.contains(context))
        return;
    GUPnPControlPoint* cp = gupnp_control_point_new(context, "upnp:rootdevice");
    g_signal_connect(cp, "device-proxy-available", G_CALLBACK(onAvailable), this);
    g_signal_connect(cp, "device-proxy-unavailable", G_CALLBACK(onUnavailable), this);
    // A new browser is inactive. The search starts only here, after both handlers are connected,
    // so no early answer is missed.
    gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(cp), TRUE);
    m_controlPoints.insert(context, cp);
}

void KWDS_RendererList::contextUnavailable(GUPnPContext* context) {
    GUPnPControlPoint* cp = m_controlPoints.take(context);
    if (!cp)
        return;
    QStringList gone;
    {
        // The udns are collected first because drop() takes m_lock itself and erases from
        // m_entries; calling it inside this loop would lock the mutex twice and invalidate the
        // iteration.
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Entry& entry : m_entries)
            if (entry.controlPoint == cp)
                gone << entry.renderer.udn;
    }
    for (const QString& udn : gone)
        drop(udn);
    g_signal_handlers_disconnect_by_data(cp, this);
    g_object_unref(cp);
    m_descriptions.erase(context);
}

void KWDS_RendererList::onAvailable(GUPnPControlPoint* cp, GUPnPDeviceProxy* proxy, void* self) {
    auto* me = static_cast<KWDS_RendererList*>(self);
    GUPnPDeviceInfo* info = GUPNP_DEVICE_INFO(proxy);
    const QString udn = stripUuid(gupnp_device_info_get_udn(info));
    const QString type = QString::fromUtf8(gupnp_device_info_get_device_type(info));
    // Only the start of the type is compared, so version 1 and version 2 renderers both pass.
    if (me->m_stack->isLocalUdn(udn) || !type.startsWith(QLatin1String("urn:schemas-upnp-org:device:MediaRenderer")))
        return;
    GUPnPServiceProxy* avt = serviceOf(proxy, "urn:schemas-upnp-org:service:AVTransport:1");
    GUPnPServiceProxy* rc = serviceOf(proxy, "urn:schemas-upnp-org:service:RenderingControl:1");
    GUPnPServiceProxy* cm = serviceOf(proxy, "urn:schemas-upnp-org:service:ConnectionManager:1");
    // All three services are required. g_clear_object accepts the null ones, so whichever were
    // found are released.
    if (!avt || !rc || !cm) {
        g_clear_object(&avt);
        g_clear_object(&rc);
        g_clear_object(&cm);
        return;
    }
    // ConnectionManager only had to exist; no action is sent to it here, so its reference goes
    // back at once.
    g_object_unref(cm);
    auto& descriptions = me->m_descriptions[gupnp_device_info_get_context(info)];
    if (!descriptions)
        descriptions = std::make_unique<KW_DescriptionCache>();
    descriptions->keep(info);
    Entry entry;
    entry.renderer.udn = udn;
    char* name = gupnp_device_info_get_friendly_name(info);
    entry.renderer.friendlyName = KW_ShownName(QString::fromUtf8(name ? name : ""));
    entry.location = QString::fromUtf8(gupnp_device_info_get_location(info));
    g_free(name);
    // Taken from the host part of the description's URL. QHostAddress resolves no names, so only a
    // literal IP address gives a usable value.
    entry.renderer.address = QHostAddress(QUrl(QString::fromUtf8(gupnp_device_info_get_location(info))).host());
    entry.renderer.local = CastingStack::contextAddress(gupnp_device_info_get_context(info));
    entry.renderer.avTransport = avt;
    entry.renderer.renderingControl = rc;
    // avt and rc already carry references of their own from the look-up, but the proxy is only
    // lent by the signal and needs one to outlive this callback.
    entry.proxy = GUPNP_DEVICE_PROXY(g_object_ref(proxy));
    entry.controlPoint = cp;
    {
        std::lock_guard<std::mutex> lock(me->m_lock);
        // The same device may be found on two networks at once. The first entry stays, the
        // references gathered for the second are released, and the delegate is not told twice.
        for (const Entry& known : me->m_entries)
            if (known.renderer.udn.compare(udn, Qt::CaseInsensitive) == 0) {
                g_object_unref(avt);
                g_object_unref(rc);
                g_object_unref(entry.proxy);
                return;
            }
        me->m_entries.push_back(entry);
    }
    if (!me->m_callback) {
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] the callbackee is empty."));
        return;
    }
    // Its own control point records no television version.
    me->m_callback->OnMRAdded(udn, entry.renderer.friendlyName, -1);
}

void KWDS_RendererList::onUnavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, void* self) {
    static_cast<KWDS_RendererList*>(self)->drop(stripUuid(gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy))));
}

// Copies the entry out and erases it under the lock, then releases and reports it outside, so the
// delegate can call find() or renderers() from its callback without a deadlock. An unknown udn
// does nothing.
void KWDS_RendererList::drop(const QString& udn) {
    Entry gone;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.renderer.udn == udn; });
        if (it == m_entries.end())
            return;
        gone = *it;
        m_entries.erase(it);
    }
    g_clear_object(&gone.renderer.avTransport);
    g_clear_object(&gone.renderer.renderingControl);
    g_clear_object(&gone.proxy);
    // Its leaving was told when it stopped answering.
    if (gone.gone)
        return;
    if (m_callback)
        m_callback->OnMRRemoved(udn);
    else
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] the callbackee is empty."));
}

// The copy's proxy pointers carry no reference of their own. A user that keeps one past the
// current step on the stack thread must take a reference, since drop() releases the list's.
std::optional<KWDS_RendererList::Renderer> KWDS_RendererList::find(const QString& udn) const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const Entry& entry : m_entries)
        if (!entry.gone && entry.renderer.udn.compare(udn, Qt::CaseInsensitive) == 0)
            return entry.renderer;
    return std::nullopt;
}

std::vector<KWDS_RendererList::Renderer> KWDS_RendererList::renderers() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Renderer> out;
    for (const Entry& entry : m_entries)
        if (!entry.gone)
            out.push_back(entry.renderer);
    return out;
}

void KWDS_RendererList::setProbe(const KW_DescriptionFetch::Limits& limits, int retryMs) {
    m_probeLimits = limits;
    m_retryMs = retryMs;
}

void KWDS_RendererList::actionFailed(const QString& udn) {
    // Runs at once when called on the stack thread and is queued from any other, so the probe
    // starts on the stack thread either way.
    QMetaObject::invokeMethod(this, [this, udn] { probe(udn); });
}

void KWDS_RendererList::probe(const QString& udn) {
    QUrl location;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.renderer.udn == udn; });
        // One probe at a time for each renderer: when several actions fail in a row, the later
        // calls end here until probed() clears the flag.
        if (it == m_entries.end() || it->probing)
            return;
        it->probing = true;
        location = QUrl(it->location);
        // Asked where it answered from, whatever host its address names.
        location.setHost(it->renderer.address.toString());
    }
    // Only the udn is passed on, not the entry: m_entries may grow or shrink while the fetch runs,
    // so probed() looks the entry up again.
    KW_DescriptionFetch::get(location, m_probeLimits, this,
                             [this, udn](const std::optional<QByteArray>& body, const QString&) {
                                 probed(udn, body.has_value());
                             });
}

void KWDS_RendererList::probed(const QString& udn, bool answered) {
    bool tell = false;
    bool retry = false;
    Renderer renderer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.renderer.udn == udn; });
        if (it == m_entries.end())
            return;
        it->probing = false;
        // True only when the listing changes. A listed renderer that is silent gives false ==
        // false and is told as removed; a hidden one that answers gives true == true and is told
        // as added. The two other cases compare unequal and tell nothing.
        tell = it->gone == answered;
        it->gone = !answered;
        retry = !answered;
        renderer = it->renderer;
    }
    if (!answered)
        CastingLog::warning(kLogger, QStringLiteral("[KW ERR] renderer %1 answers neither its actions nor its "
                                                    "description").arg(udn));
    if (tell && m_callback) {
        if (answered)
            m_callback->OnMRAdded(udn, renderer.friendlyName, -1);
        else
            m_callback->OnMRRemoved(udn);
    }
    // Repeats every m_retryMs until the description answers. If the entry was dropped meanwhile,
    // probe() finds nothing and the chain ends.
    if (retry)
        QTimer::singleShot(m_retryMs, this, [this, udn] { probe(udn); });
}
