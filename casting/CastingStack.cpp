/*
 * Owns the casting thread and moves work onto it through an anchor object that lives there.
 * Starting creates a GUPnP context manager, whose signals add and drop network contexts; each
 * change is passed on to the listeners. The contexts, gates and listeners carry no lock and belong
 * to the stack thread, while the set of local UDNs has its own mutex. Stopping takes every context
 * through the same path as a lost network, so listeners need only one way to clean up.
 */
#include "casting/CastingStack.h"

#include <QLoggingCategory>
#include <QSemaphore>
#include <QThread>

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>

#include <algorithm>

#include "casting/KW_DLNAFramework/KW_DescriptionGate.h"

Q_LOGGING_CATEGORY(lcStack, "kw_dlna_log")

CastingStack::CastingStack() : m_thread(new QThread), m_anchor(new QObject) {
    m_thread->setObjectName(QStringLiteral("casting"));
    // Work queued to the anchor runs on the thread the anchor belongs to. It has no parent because
    // Qt refuses to move an object that has one.
    m_anchor->moveToThread(m_thread);
    m_thread->start();
    call([] {
        // GUPnP attaches to the thread's default GLib context, which Qt's event
        // loop on this thread runs.
        if (!g_main_context_get_thread_default())
            qCWarning(lcStack) << "[KW ERR] the casting thread has no GLib main context";
    });
}

CastingStack::~CastingStack() {
    // The GUPnP objects have to be released on their own thread while its event loop still runs,
    // so this is waited for before quit.
    call([this] { stopOnThread(); });
    m_thread->quit();
    if (!m_thread->wait(3000)) {
        // Never hang the exit on the stack: leave the thread to end on its own.
        qCWarning(lcStack) << "[KW ERR] the casting thread did not end in time";
        // Qt aborts the program when a running QThread is deleted, so the thread and the anchor
        // are both left alone here.
        return;
    }
    // A delete queued to the anchor would never run once the loop has quit;
    // with its thread ended the anchor goes here, and work still queued to it
    // goes with it.
    delete m_anchor;
    delete m_thread;
}

bool CastingStack::isStackThread() const {
    return QThread::currentThread() == m_thread;
}

// On the stack thread the work is done before this returns, ahead of anything already queued; from
// other threads it runs in the order posted.
void CastingStack::post(std::function<void()> work) {
    if (isStackThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(m_anchor, std::move(work), Qt::QueuedConnection);
}

bool CastingStack::call(std::function<void()> work, int timeoutMs) {
    // Waiting here would block the very loop that has to run the work.
    if (isStackThread())
        return false;
    // The semaphore is shared because the caller may give up first: the work still runs after a
    // timeout and then releases it. Whatever `work` refers to must therefore outlive the wait.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_anchor,
        [work = std::move(work), done] {
            work();
            done->release();
        },
        Qt::QueuedConnection);
    return done->tryAcquire(1, timeoutMs);
}

void CastingStack::start() {
    // The exchange lets only the first of several starts through. The flag says what was asked
    // for; the contexts appear later, on the stack thread.
    if (m_running.exchange(true))
        return;
    post([this] { startOnThread(); });
}

void CastingStack::stop() {
    if (!m_running.exchange(false))
        return;
    post([this] { stopOnThread(); });
}

void CastingStack::startOnThread() {
    if (m_manager)
        return;
    m_manager = gupnp_context_manager_create_full(GSSDP_UDA_VERSION_1_0, G_SOCKET_FAMILY_IPV4, 0);
    g_signal_connect(m_manager, "context-available", G_CALLBACK(contextAvailableCb), this);
    g_signal_connect(m_manager, "context-unavailable", G_CALLBACK(contextUnavailableCb), this);
}

void CastingStack::stopOnThread() {
    if (!m_manager)
        return;
    // The signals are cut first, so that giving up the manager cannot call back into this object.
    g_signal_handlers_disconnect_by_data(m_manager, this);
    // onContextUnavailable erases from m_contexts, so the loop needs a copy.
    auto contexts = m_contexts;
    for (GUPnPContext* context : contexts)
        onContextUnavailable(context);
    g_object_unref(m_manager);
    m_manager = nullptr;
}

void CastingStack::contextAvailableCb(GUPnPContextManager*, GUPnPContext* context, void* self) {
    static_cast<CastingStack*>(self)->onContextAvailable(context);
}

void CastingStack::contextUnavailableCb(GUPnPContextManager*, GUPnPContext* context, void* self) {
    static_cast<CastingStack*>(self)->onContextUnavailable(context);
}

void CastingStack::onContextAvailable(GUPnPContext* context) {
    const QHostAddress address = contextAddress(context);
    if (address.isLoopback() && !m_useLoopback)
        return;
    if (std::find(m_contexts.begin(), m_contexts.end(), context) != m_contexts.end())
        return;
    qCInfo(lcStack) << "[KW] network context" << gssdp_client_get_interface(GSSDP_CLIENT(context))
                    << address.toString();
    // Devices are on the local network: their descriptions and actions never
    // go through the desktop's proxy. Without this the session would also
    // ask GIO for its default resolver, which loads proxy modules (libproxy
    // and its libraries) just as the first video starts.
    soup_session_set_proxy_resolver(gupnp_context_get_session(context), nullptr);
    // This reference keeps the context valid until onContextUnavailable has told the listeners,
    // even if the manager lets go of it earlier.
    g_object_ref(context);
    m_contexts.push_back(context);
    // Before any control point of the listeners, so it sees announcements first.
    m_gates.insert(context, new KW_DescriptionGate(context));
    // The loop goes over a copy, so a listener may add or remove listeners while it is being
    // called.
    const auto listeners = m_listeners;
    for (ContextListener* listener : listeners)
        listener->contextAvailable(context);
}

void CastingStack::onContextUnavailable(GUPnPContext* context) {
    auto it = std::find(m_contexts.begin(), m_contexts.end(), context);
    if (it == m_contexts.end())
        return;
    // The order matters: the context leaves the list first, the listeners then drop what they
    // built on it, the gate goes next, and the reference is released last because all of them use
    // the context.
    m_contexts.erase(it);
    const auto listeners = m_listeners;
    for (ContextListener* listener : listeners)
        listener->contextUnavailable(context);
    delete m_gates.take(context);
    g_object_unref(context);
}

void CastingStack::addContextListener(ContextListener* listener) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
        return;
    m_listeners.push_back(listener);
    for (GUPnPContext* context : m_contexts)
        listener->contextAvailable(context);
}

void CastingStack::removeContextListener(ContextListener* listener) {
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end())
        return;
    m_listeners.erase(it);
    // A removed listener is told that each present context is gone, which mirrors the calls made
    // on adding it, so it can release what it made for each.
    for (GUPnPContext* context : m_contexts)
        listener->contextUnavailable(context);
}

std::vector<GUPnPContext*> CastingStack::contexts() const {
    return m_contexts;
}

void CastingStack::addLocalUdn(const QString& udn) {
    std::lock_guard<std::mutex> lock(m_udnLock);
    // UDNs are stored and looked up in lower case, so differences in case do not matter.
    m_localUdns.insert(udn.toLower());
}

void CastingStack::removeLocalUdn(const QString& udn) {
    std::lock_guard<std::mutex> lock(m_udnLock);
    m_localUdns.remove(udn.toLower());
}

bool CastingStack::isLocalUdn(const QString& udn) const {
    std::lock_guard<std::mutex> lock(m_udnLock);
    return m_localUdns.contains(udn.toLower());
}

// A context without an address gives a null QHostAddress. GSSDP hands over a reference to the
// address, which is released here.
QHostAddress CastingStack::contextAddress(GUPnPContext* context) {
    GInetAddress* address = gssdp_client_get_address(GSSDP_CLIENT(context));
    if (!address)
        return {};
    char* text = g_inet_address_to_string(address);
    QHostAddress out(QString::fromUtf8(text));
    g_free(text);
    g_object_unref(address);
    return out;
}

bool CastingStack::onContextNetwork(GUPnPContext* context, const QHostAddress& peer) {
    GInetAddressMask* mask = gssdp_client_get_address_mask(GSSDP_CLIENT(context));
    if (!mask)
        return false;
    // With a 24-bit mask the peer must share the first three bytes of the network. Text that does
    // not parse gives a null address, which counts as not on the network.
    GInetAddress* address = g_inet_address_new_from_string(peer.toString().toUtf8().constData());
    const bool on = address && g_inet_address_mask_matches(mask, address);
    if (address)
        g_object_unref(address);
    g_object_unref(mask);
    return on;
}
