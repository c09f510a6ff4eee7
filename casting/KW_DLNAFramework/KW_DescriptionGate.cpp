/*
 * Filters the discovery messages of a GUPnP context by whether their description can be read. The
 * gate's signal handler stops a message with a new address, check starts one fetch for that
 * address, and the result either emits the message again or records a refusal. GLib runs handlers
 * in the order they were connected, so the gate must connect before those it shields. The cache is
 * separate: it holds references to device infos by address and drops the oldest first.
 */
#include "casting/KW_DLNAFramework/KW_DescriptionGate.h"

#include <QDateTime>
#include <QHostAddress>
#include <QUrl>

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>

#include "casting/CastingLog.h"
#include "casting/CastingStack.h"

namespace {
const char* kLogger = "kw_ctrlpoint";
constexpr int kPassedLimit = 512;
constexpr qint64 kRefusedForMs = 30000;  // a refused address is not asked again before
}  // namespace

// Keeps a message beyond its signal emission: the sender is copied, and the reference on the
// headers taken in onMessage is given back here.
struct KW_DescriptionGate::Held {
    QByteArray from;
    unsigned short port = 0;
    int type = 0;
    SoupMessageHeaders* headers = nullptr;
    ~Held() {
        if (headers)
            soup_message_headers_unref(headers);
    }
};

KW_DescriptionGate::KW_DescriptionGate(GUPnPContext* context, const KW_DescriptionFetch::Limits& limits)
    : m_context(GUPNP_CONTEXT(g_object_ref(context))), m_limits(limits) {
    m_handler = g_signal_connect(context, "message-received", G_CALLBACK(onMessage), this);
}

KW_DescriptionGate::~KW_DescriptionGate() {
    // Disconnecting needs the context alive, hence the reference held until the end. Fetches still
    // running are children of the gate and go with it, without a report.
    g_signal_handler_disconnect(m_context, m_handler);
    qDeleteAll(m_waiting);
    g_object_unref(m_context);
}

void KW_DescriptionGate::onMessage(void* client, const char* from, unsigned short port, int type, void* headers,
                                   void* self) {
    auto* gate = static_cast<KW_DescriptionGate*>(self);
    // 1: a search reply, 2: an announcement; its own replay passes.
    if ((type != 1 && type != 2) || gate->m_replaying)
        return;
    auto* h = static_cast<SoupMessageHeaders*>(headers);
    // A farewell passes at once, as it calls for no description.
    const char* nts = soup_message_headers_get_one(h, "NTS");
    if (nts && g_strrstr(nts, "byebye"))
        return;
    const char* location = soup_message_headers_get_one(h, "Location");
    // AL is read only when Location is absent; a message with neither passes unchecked.
    if (!location)
        location = soup_message_headers_get_one(h, "AL");
    if (!location)
        return;
    const QString address = QString::fromUtf8(location).trimmed();
    if (gate->m_passed.contains(address))
        return;
    // Held back until its description was read.
    g_signal_stop_emission_by_name(client, "message-received");
    auto* held = new Held{QByteArray(from ? from : ""), port, type, soup_message_headers_ref(h)};
    gate->check(address, held);
}

void KW_DescriptionGate::check(const QString& location, Held* held) {
    if (Held* older = m_waiting.value(location)) {
        // Its fetch is under way: the newest announcement is the one replayed.
        delete older;
        m_waiting.insert(location, held);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto refused = m_refusedAt.constFind(location);
    // An address refused at 100000 ms is dropped at 129999 and fetched again at 130000. The
    // emission has already been stopped, so a dropped message reaches no later handler.
    if (refused != m_refusedAt.constEnd() && now - refused.value() < kRefusedForMs) {
        delete held;
        return;
    }
    const QUrl url(location);
    if (!CastingStack::onContextNetwork(m_context, QHostAddress(url.host()))) {
        // No refusal is recorded here, so the next message with this address is tested afresh.
        delete held;
        return;
    }
    m_waiting.insert(location, held);
    KW_DescriptionFetch::get(url, m_limits, this, [this, location](const std::optional<QByteArray>& body,
                                                                   const QString& error) {
        // Taking the entry out hands its ownership to this callback and lets a later message start
        // a new fetch.
        Held* latest = m_waiting.take(location);
        if (!body) {
            ++m_refusals;
            CastingLog::warning(kLogger, QStringLiteral("[KW ERR] description of %1 not taken: %2").arg(location, error));
            // Emptied as a whole rather than by age, which bounds it at 513 entries; a forgotten
            // address may simply be fetched again sooner. m_passed is bounded the same way.
            if (m_refusedAt.size() > kPassedLimit)
                m_refusedAt.clear();
            m_refusedAt.insert(location, QDateTime::currentMSecsSinceEpoch());
            delete latest;
            return;
        }
        if (m_passed.size() > kPassedLimit)
            m_passed.clear();
        m_passed.insert(location);
        m_refusedAt.remove(location);
        if (!latest)
            return;
        // The emission runs its handlers before it returns, so the flag covers the replay alone
        // and the message can be freed right after.
        m_replaying = true;
        g_signal_emit_by_name(m_context, "message-received", latest->from.constData(), guint(latest->port),
                              latest->type, latest->headers);
        m_replaying = false;
        delete latest;
    });
}

void KW_DescriptionCache::keep(GUPnPDeviceInfo* device) {
    const QString location = QString::fromUtf8(gupnp_device_info_get_location(device));
    // The first device info for an address stays; a repeated call takes no reference and does not
    // renew its place in the order.
    if (location.isEmpty() || m_documents.contains(location))
        return;
    m_documents.insert(location, GUPNP_DEVICE_INFO(g_object_ref(device)));
    m_order << location;
    // m_order and m_documents hold the same addresses, so a 65th one releases the oldest.
    while (m_order.size() > kLimit)
        if (GUPnPDeviceInfo* oldest = m_documents.take(m_order.takeFirst()))
            g_object_unref(oldest);
}

void KW_DescriptionCache::clear() {
    for (GUPnPDeviceInfo* device : std::as_const(m_documents))
        g_object_unref(device);
    m_documents.clear();
    m_order.clear();
}
