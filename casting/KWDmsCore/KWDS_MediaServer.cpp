/*
 * Announces a small media server on each network context and serves one local file at a time to
 * one renderer. SetTargetFilePath sets the file, a fresh token and the renderer allowed to fetch
 * it; handleRequest then has statusFor judge each request against these three before it sends the
 * file. They are guarded by m_lock, whereas the devices and services per context carry no lock and
 * belong to the stack thread. The UPnP side answers two connection queries and refuses the other
 * actions it listens for.
 */
#include "casting/KWDmsCore/KWDS_MediaServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QUuid>

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>

#include "casting/CastingLog.h"

namespace {
const char* kLogger = "KWDS_MediaServer";
const char* kFilePrefix = "/kwdms";
const char* kContentDirectory = "urn:schemas-upnp-org:service:ContentDirectory:1";
const char* kConnectionManager = "urn:schemas-upnp-org:service:ConnectionManager:1";

// Four 32-bit values from the system's random source fill the 16 bytes, which become 32
// hexadecimal digits.
QString newToken() {
    QByteArray bytes(16, 0);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}
}  // namespace

KWDS_MediaServer::KWDS_MediaServer(CastingStack* stack, const QString& descriptionFolder)
    : m_stack(stack), m_descriptionFolder(descriptionFolder),
      m_udn(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    // Events and queued calls for this object then run where the GUPnP objects live. The
    // constructor's own body still runs on the caller's thread.
    moveToThread(stack->stackThread());
    // The description carries this run's UDN; GUPnP serves it and the
    // service descriptions from one folder.
    if (m_folder.isValid()) {
        for (const char* name : {"ContentDirectory.xml", "ConnectionManager.xml"})
            QFile::copy(m_descriptionFolder + QLatin1Char('/') + QLatin1String(name),
                        m_folder.path() + QLatin1Char('/') + QLatin1String(name));
        QFile in(m_descriptionFolder + QStringLiteral("/KWDmsDescription.xml"));
        QFile out(m_folder.path() + QStringLiteral("/KWDmsDescription.xml"));
        // A failure here shows up later: without its description the root device cannot be made,
        // and contextAvailable logs that and leaves the context without a server.
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(in.readAll().replace("@UDN@", m_udn.toUtf8()));
    }
    stack->addLocalUdn(m_udn);
}

KWDS_MediaServer::~KWDS_MediaServer() {
    m_stack->removeLocalUdn(m_udn);
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it) {
        gupnp_context_remove_server_handler(it.key(), kFilePrefix);
        g_object_unref(it.value());
    }
}

void KWDS_MediaServer::contextAvailable(GUPnPContext* context) {
    if (m_devices.contains(context))
        return;
    GError* error = nullptr;
    GUPnPRootDevice* device = gupnp_root_device_new(context, "KWDmsDescription.xml",
                                                    m_folder.path().toUtf8().constData(), &error);
    if (!device) {
        CastingLog::severe(kLogger, QStringLiteral("[KW ERR] media server not made: %1")
                                        .arg(QString::fromUtf8(error ? error->message : "")));
        g_clear_error(&error);
        return;
    }
    for (const char* type : {kContentDirectory, kConnectionManager}) {
        // The lookup returns a reference of our own, which m_services holds until the context
        // goes.
        GUPnPServiceInfo* service = gupnp_device_info_get_service(GUPNP_DEVICE_INFO(device), type);
        if (!service)
            continue;
        // GUPnP answers only the actions a handler waits for by name.
        for (const char* action : {"Browse", "Search", "GetSearchCapabilities", "GetSortCapabilities",
                                   "GetSystemUpdateID", "GetProtocolInfo", "GetCurrentConnectionIDs",
                                   "GetCurrentConnectionInfo"})
            g_signal_connect(service, (QByteArray("action-invoked::") + action).constData(),
                             G_CALLBACK(handleAction), this);
        m_services.push_back(service);
    }
    // FALSE leaves GUPnP's access control out for this path; statusFor decides who gets the file.
    gupnp_context_add_server_handler(context, FALSE, kFilePrefix,
                                     reinterpret_cast<SoupServerCallback>(handleRequest), this, nullptr);
    // Announced last, so the action and file handlers are in place when the first control point
    // reacts.
    gupnp_root_device_set_available(device, TRUE);
    m_devices.insert(context, device);
}

void KWDS_MediaServer::contextUnavailable(GUPnPContext* context) {
    auto it = m_devices.find(context);
    if (it == m_devices.end())
        return;
    gupnp_context_remove_server_handler(context, kFilePrefix);
    GUPnPRootDevice* device = it.value();
    m_devices.erase(it);
    // m_services mixes the services of all contexts, so each one is asked for its root device and
    // only those of the lost context are released. Reading the property yields a reference, given
    // back at the end of each round. erase already returns the next entry, so the iterator moves
    // on only when nothing was erased.
    for (auto s = m_services.begin(); s != m_services.end();) {
        GUPnPDeviceInfo* owner = nullptr;
        g_object_get(*s, "root-device", &owner, nullptr);
        if (owner && GUPNP_ROOT_DEVICE(owner) == device) {
            g_signal_handlers_disconnect_by_data(*s, this);
            g_object_unref(*s);
            s = m_services.erase(s);
        } else {
            ++s;
        }
        if (owner)
            g_object_unref(owner);
    }
    // Withdraws the announcement before our reference to the device is released.
    gupnp_root_device_set_available(device, FALSE);
    g_object_unref(device);
}

// Returns -1 when the path is not an existing file, leaving the previous target in force. On
// success the old URL stops working even for the same file, since the token is new. `urlPath`
// receives only the path, such as "/kwdms/", the 32 digits and "/DUMMY", without host or port; it
// may be null.
int KWDS_MediaServer::SetTargetFilePath(const QString& path, const QHostAddress& renderer, QString* urlPath) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return -1;
    // The three values change together, so a check never sees the new file with the previous
    // renderer.
    std::lock_guard<std::mutex> lock(m_lock);
    m_TargetFilePath = info.absoluteFilePath();
    m_token = newToken();
    m_renderer = renderer;
    if (urlPath)
        *urlPath = QLatin1String(kFilePrefix) + QLatin1Char('/') + m_token + QStringLiteral("/DUMMY");
    return 0;
}

// With the token empty, statusFor answers 404 to every GET or HEAD from then on.
void KWDS_MediaServer::StopServing() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_TargetFilePath.clear();
    m_token.clear();
    m_renderer = QHostAddress();
}

QString KWDS_MediaServer::servedPath() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_TargetFilePath;
}

// Each context has its own HTTP server and port, so the port depends on the local address the
// renderer is to reach. 0 means that no context with a device has that address.
quint16 KWDS_MediaServer::portFor(const QHostAddress& local) const {
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
        if (CastingStack::contextAddress(it.key()).isEqual(local))
            return quint16(gupnp_context_get_port(it.key()));
    return 0;
}

// Gives the HTTP status for a request without sending anything. The tests go from method (405) to
// path (404), peer (403) and file (404), and the first that fails decides.
int KWDS_MediaServer::statusFor(const QString& method, const QString& urlPath, const QHostAddress& peer) const {
    if (method != QLatin1String("GET") && method != QLatin1String("HEAD"))
        return 405;
    std::lock_guard<std::mutex> lock(m_lock);
    const QString expected = QLatin1String(kFilePrefix) + QLatin1Char('/') + m_token + QStringLiteral("/DUMMY");
    // The empty token needs its own test: the expected path would then be "/kwdms//DUMMY", which a
    // request could match while nothing is served.
    if (m_token.isEmpty() || urlPath != expected)
        return 404;
    // Only the renderer the file was pushed to may fetch it.
    if (!peer.isEqual(m_renderer, QHostAddress::ConvertV4MappedToIPv4))
        return 403;
    // Looked at again for each request, as the file may have been deleted or moved since it was
    // pushed.
    if (!QFileInfo(m_TargetFilePath).isFile())
        return 404;
    return 200;
}

void KWDS_MediaServer::handleRequest(void*, void* message, const char* path, void*, void* self) {
    auto* me = static_cast<KWDS_MediaServer*>(self);
    auto* msg = static_cast<SoupServerMessage*>(message);
    const QString method = QString::fromUtf8(soup_server_message_get_method(msg));
    const QHostAddress peer(QString::fromUtf8(soup_server_message_get_remote_host(msg)));
    if (CastingLog::enabled(CastingLog::Info))
        CastingLog::info(kLogger, QStringLiteral("[KW] ProcessFileRequest from %1").arg(peer.toString()));
    const int status = me->statusFor(method, QString::fromUtf8(path), peer);
    if (status != 200) {
        // HTTP requires a 405 answer to list the methods that are allowed.
        if (status == 405)
            soup_message_headers_append(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
        soup_server_message_set_status(msg, guint(status), nullptr);
        return;
    }
    const QString file = me->servedPath();
    GError* error = nullptr;
    // Mapping the file avoids reading a whole video into memory before the answer starts.
    GMappedFile* mapped = g_mapped_file_new(file.toUtf8().constData(), FALSE, &error);
    if (!mapped) {
        CastingLog::warning(kLogger, QStringLiteral("NPT_CHECK failed, result=%1 (%2) [%3]")
                                         .arg(-1)
                                         .arg(QString::fromUtf8(error ? error->message : ""),
                                              QStringLiteral("(PLT_HttpServer::ServeFile(request, context, response, "
                                                             "m_TargetFilePath))")));
        g_clear_error(&error);
        soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
        return;
    }
    // The bytes hold their own reference to the mapping, and the response body later takes one to
    // the bytes, so both can be released here while libsoup is still sending.
    GBytes* bytes = g_mapped_file_get_bytes(mapped);
    g_mapped_file_unref(mapped);
    // The type is judged by the file name alone, without opening the file; an unknown extension
    // gives "application/octet-stream".
    const QByteArray type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8();
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_content_type(headers, type.constData(), nullptr);
    soup_message_headers_append(headers, "Accept-Ranges", "bytes");
    soup_message_headers_append(headers, "transferMode.dlna.org", "Streaming");
    // libsoup answers Range requests from the whole body.
    soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
    g_bytes_unref(bytes);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
}

// Each action has to be ended with success or an error, or the control point would wait for its
// answer. GetProtocolInfo offers any format over HTTP as a source and nothing as a sink, and
// GetCurrentConnectionIDs names the single connection "0". The rest, GetCurrentConnectionInfo and
// every ContentDirectory action among them, falls through to the error at the end.
void KWDS_MediaServer::handleAction(void* service, void* action, void*) {
    auto* a = static_cast<GUPnPServiceAction*>(action);
    const QString name = QString::fromUtf8(gupnp_service_action_get_name(a));
    const QString type = QString::fromUtf8(gupnp_service_info_get_service_type(GUPNP_SERVICE_INFO(service)));
    if (type.contains(QLatin1String("ConnectionManager"))) {
        if (name == QLatin1String("GetProtocolInfo")) {
            gupnp_service_action_set(a, "Source", G_TYPE_STRING, "http-get:*:*:*", "Sink", G_TYPE_STRING, "",
                                     nullptr);
            gupnp_service_action_return_success(a);
            return;
        }
        if (name == QLatin1String("GetCurrentConnectionIDs")) {
            gupnp_service_action_set(a, "ConnectionIDs", G_TYPE_STRING, "0", nullptr);
            gupnp_service_action_return_success(a);
            return;
        }
    }
    // The server publishes nothing: every content request fails.
    gupnp_service_action_return_error(a, 720, "Cannot process the request");
}
