/*
 * Pushes a local file to a selected media renderer and steers its playback over UPnP. PushFile and
 * the playback methods check their input on the calling thread and return 0 once the work is
 * queued; the SOAP calls run on the stack thread and report through the delegate. They pass
 * through one action line, which keeps them in order, and a seek also waits there until playback
 * was seen. The order of use is Start, SelectDMR, PushFile, then Play and the others. A call that
 * fails without a UPnP error code makes the renderer list check whether the device still answers.
 */
#include "casting/KWDmsCore/KWPushController.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QTime>
#include <QTimer>

#include <deque>

#include <libgupnp-av/gupnp-av.h>
#include <libgupnp/gupnp.h>
#include <libxml/tree.h>

#include "casting/CastingLog.h"
#include "casting/KWDmsCore/IPushControllerDelegate.h"
#include "casting/KWDmsCore/KWDS_MediaServer.h"
#include "casting/KWDmsCore/KWDS_RendererList.h"
#include "platform/Numbers.h"

namespace {
const char* kLogger = "ravlo.pushcontroller";
const char* kAVTransport = "urn:schemas-upnp-org:service:AVTransport:1";
const char* kRenderingControl = "urn:schemas-upnp-org:service:RenderingControl:1";

// Chooses in sendAction which outputs are asked for and which delegate method gets the answer;
// with NoReply, as for Pause and Stop, the delegate hears nothing.
enum Reply { NoReply, PushReply, PlayReply, SeekReply, PositionReply, SetVolumeReply, GetVolumeReply, TransportReply };

// A fault with code 701 becomes -701, while a timeout or a refused connection becomes -1. The
// callers rely on that split: -1 alone makes them probe the renderer, since a fault code proves
// that it is still answering.
int resultOf(GError* error) {
    if (!error)
        return 0;
    // A UPnP error code is reported as its negative; any other failure as -1.
    const int code = error->domain == GUPNP_CONTROL_ERROR && error->code > 0 ? -error->code : -1;
    return code;
}

using Outputs = QMap<QString, QString>;
using Done = std::function<void(int, const Outputs&)>;

// Shared by the timeout and the answer callback of one call. The answer callback runs exactly
// once, after a cancel too, and deletes it.
struct CallData {
    QStringList outNames;
    Done done;
    GCancellable* cancellable = nullptr;
    GSource* timer = nullptr;
    QString name;
};

using ServiceRef = std::shared_ptr<GUPnPServiceProxy>;

// Takes a reference of its own, so the proxy stays valid through a waiting or running action even
// when the list drops the renderer meanwhile.
ServiceRef serviceRef(GUPnPServiceProxy* service) {
    return ServiceRef(GUPNP_SERVICE_PROXY(g_object_ref(service)), [](GUPnPServiceProxy* p) { g_object_unref(p); });
}

// Calls an action and hands its result (a transport failure, a SOAP fault
// or no answer within `timeoutMs` included) and its string outputs to
// `done`, on the stack thread.
void callAction(GUPnPServiceProxy* service, const char* name, const std::vector<std::pair<QString, QString>>& args,
                const QStringList& outNames, int timeoutMs, Done done) {
    GList* names = nullptr;
    GList* values = nullptr;
    std::vector<QByteArray> keep;
    for (const auto& [key, value] : args) {
        keep.push_back(key.toUtf8());
        names = g_list_append(names, g_strdup(keep.back().constData()));
        auto* v = g_new0(GValue, 1);
        g_value_init(v, G_TYPE_STRING);
        g_value_set_string(v, value.toUtf8().constData());
        values = g_list_append(values, v);
    }
    GUPnPServiceProxyAction* action = gupnp_service_proxy_action_new_from_list(name, names, values);
    // The action no longer needs the names and values once it is built, so both lists are freed
    // before the call is sent.
    g_list_free_full(names, g_free);
    for (GList* v = values; v; v = v->next) {
        g_value_unset(static_cast<GValue*>(v->data));
        g_free(v->data);
    }
    g_list_free(values);
    auto* data = new CallData{outNames, std::move(done), g_cancellable_new(), nullptr, QString::fromUtf8(name)};
    // A renderer that stopped answering must not hold every later action.
    data->timer = g_timeout_source_new(guint(std::max(timeoutMs, 1)));
    g_source_set_callback(
        data->timer,
        +[](gpointer user) -> gboolean {
            auto* d = static_cast<CallData*>(user);
            CastingLog::warning(kLogger, QStringLiteral("[KW ERR] %1 unanswered: given up").arg(d->name));
            // This does not end the call by itself. The answer callback still follows, with an
            // error that resultOf() turns into -1, and does all the cleaning up, so nothing may be
            // freed here.
            g_cancellable_cancel(d->cancellable);
            return G_SOURCE_REMOVE;
        },
        data, nullptr);
    // Attached to this thread's own main context, the one that also delivers the answer. Timeout
    // and answer therefore run one after the other and cannot use the data at the same time.
    g_source_attach(data->timer, g_main_context_get_thread_default());
    gupnp_service_proxy_call_action_async(
        service, action, data->cancellable,
        +[](GObject* source, GAsyncResult* res, gpointer user) {
            auto* d = static_cast<CallData*>(user);
            // A timer still pending would fire on deleted data, so it is stopped first. If it has
            // already fired, this has no effect; the unref gives back the reference from its
            // creation.
            g_source_destroy(d->timer);
            g_source_unref(d->timer);
            g_object_unref(d->cancellable);
            GError* error = nullptr;
            GUPnPServiceProxyAction* finished =
                gupnp_service_proxy_call_action_finish(GUPNP_SERVICE_PROXY(source), res, &error);
            Outputs outputs;
            if (!error && finished) {
                GList* outNames = nullptr;
                GList* outTypes = nullptr;
                // The name list only borrows these bytes. When the vector grows, the QByteArray
                // objects move but their character data stays in place, so the earlier pointers
                // remain valid.
                std::vector<QByteArray> keep;
                for (const QString& n : d->outNames) {
                    keep.push_back(n.toUtf8());
                    outNames = g_list_append(outNames, const_cast<char*>(keep.back().constData()));
                    outTypes = g_list_append(outTypes, GSIZE_TO_POINTER(G_TYPE_STRING));
                }
                GList* outValues = nullptr;
                if (gupnp_service_proxy_action_get_result_list(finished, outNames, outTypes, &outValues, &error)) {
                    // The values come back in the order of the names, so the running index pairs
                    // each value with its name.
                    int i = 0;
                    for (GList* v = outValues; v; v = v->next, ++i) {
                        auto* value = static_cast<GValue*>(v->data);
                        outputs.insert(d->outNames.value(i), QString::fromUtf8(g_value_get_string(value)));
                        g_value_unset(value);
                        g_free(value);
                    }
                    g_list_free(outValues);
                }
                g_list_free(outNames);
                g_list_free(outTypes);
            }
            const int result = resultOf(error);
            g_clear_error(&error);
            // Called before the delete because the function is owned by the data. What it
            // captured, such as service references and the line's finished callback, is released
            // along with it.
            d->done(result, outputs);
            delete d;
        },
        data);
    // Gives back only the creator's reference; the pending call holds the action until its answer.
    gupnp_service_proxy_action_unref(action);
}
}  // namespace

// The renderer's actions leave one after another, each once the one before
// was answered, so quick seeks or volume changes reach it in the order given.
// Stack thread only.
class KWDS_ActionLine : public std::enable_shared_from_this<KWDS_ActionLine> {
public:
    using Step = std::function<void(std::function<void()> finished)>;
    // A step with a `replaces` key takes the place of a waiting step with the
    // same key: a newer poll makes an older one that has not left pointless.
    void add(Step step, const QString& replaces = QString()) {
        if (!replaces.isEmpty())
            for (auto it = m_steps.begin(); it != m_steps.end(); ++it)
                if (it->second == replaces) {
                    m_steps.erase(it);
                    break;
                }
        // A replacing step goes to the back and not into the slot of the erased one, so actions
        // added in between still leave first.
        m_steps.emplace_back(std::move(step), replaces);
        if (!m_busy)
            next();
    }

private:
    // Reached from add() on an idle line and from the end of the running step. A step that never
    // calls finished would leave m_busy set and block all later actions, so each way through a
    // step has to end in that call.
    void next() {
        if (m_steps.empty()) {
            m_busy = false;
            return;
        }
        m_busy = true;
        // Taken off the queue before it runs: a step may finish at once and re-enter next(), which
        // must then find the following step in front.
        Step step = std::move(m_steps.front().first);
        m_steps.pop_front();
        // A late answer must neither keep the line alive nor touch a deleted one. This needs the
        // line to be owned by a shared_ptr; otherwise the weak pointer is empty and the line stops
        // after its first step.
        std::weak_ptr<KWDS_ActionLine> self = weak_from_this();
        step([self] {
            if (auto line = self.lock())
                line->next();
        });
    }
    std::deque<std::pair<Step, QString>> m_steps;
    bool m_busy = false;
};

namespace {
// A paused renderer counts as well, since it has its media loaded; STOPPED and TRANSITIONING do
// not.
bool playingState(const QString& state) {
    return state == QLatin1String("PLAYING") || state == QLatin1String("PAUSED_PLAYBACK");
}

// Asks the renderer for its state until it plays (or `polls` ran out), then
// runs `then`; on the stack thread, with `context` living there.
void whenPlaying(QObject* context, ServiceRef avt, int timeoutMs, int pollMs, int polls,
                 std::shared_ptr<std::atomic<bool>> seen, std::function<void()> then) {
    // The flag is shared by all seeks, so once playback was seen, later ones go out without a
    // poll. When the polls run out, `then` runs all the same: the seek is sent and its result,
    // good or bad, is reported.
    if (seen->load() || polls <= 0) {
        then();
        return;
    }
    QPointer<QObject> guard(context);
    callAction(avt.get(), "GetTransportInfo", {{QStringLiteral("InstanceID"), QStringLiteral("0")}},
               {QStringLiteral("CurrentTransportState")}, timeoutMs,
               [=](int result, const Outputs& out) {
                   if (result == 0 && playingState(out.value(QStringLiteral("CurrentTransportState")))) {
                       seen->store(true);
                       then();
                       return;
                   }
                   // The context may be deleted while the query is under way. `then` is still
                   // called, as it leads to the step's finished callback.
                   if (!guard) {
                       then();
                       return;
                   }
                   // A failed query counts like a state that is not playing: it uses up one poll
                   // and is asked again after pollMs.
                   QTimer::singleShot(pollMs, guard.data(), [=] {
                       whenPlaying(guard.data(), avt, timeoutMs, pollMs, polls - 1, seen, then);
                   });
               });
}
}  // namespace

KWPushController::KWPushController(IPushControllerDelegate* callback) : m_callback(callback) {}

KWPushController::~KWPushController() {
    Shutdown(true);
}

int KWPushController::SetLogFile(const QString& path) {
    if (path.isEmpty())
        return -1;
    CastingLog::open(path, QStringLiteral("INFO"));
    return 0;
}

// Without a stack the controller makes one of its own and reuses it on the next Start() after
// Shutdown(false). A caller's own stack has to be passed before it runs, because the server and
// the list are made only for a stack that is not running.
int KWPushController::Start(CastingStack* stack) {
    if (!stack) {
        if (!m_ownStack)
            m_ownStack = std::make_unique<CastingStack>();
        stack = m_ownStack.get();
    }
    m_stack = stack;
    if (stack->isRunning() || m_list)
        return 0;
    // The deleters here and below do not delete on the spot but post to the stack thread, where
    // both objects' UPnP resources live. The last reference may thus be dropped on any thread, but
    // the stack has to outlive it.
    auto server = std::shared_ptr<KWDS_MediaServer>(new KWDS_MediaServer(stack, m_descriptionFolder),
                                                    [stack](KWDS_MediaServer* s) {
                                                        stack->post([s] { delete s; });
                                                    });
    auto list = std::shared_ptr<KWDS_RendererList>(new KWDS_RendererList(stack, m_callback),
                                                   [stack](KWDS_RendererList* l) {
                                                       stack->post([l] { delete l; });
                                                   });
    KW_DescriptionFetch::Limits probe;
    probe.connectMs = m_timings.probeMs;
    probe.ioMs = m_timings.probeMs;
    list->setProbe(probe, m_timings.probeRetryMs);
    // The lambdas hold the objects: a quick Shutdown() must not free them
    // before they are added.
    stack->post([stack, server, list] {
        stack->addContextListener(server.get());
        stack->addContextListener(list.get());
    });
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_server = server;
        m_list = list;
        // Each start gets a fresh line, so a step left unfinished by an earlier run cannot hold up
        // the new one.
        m_line = std::make_shared<KWDS_ActionLine>();
    }
    stack->start();
    return 0;
}

// May be called repeatedly: before the first Start() it returns at once, and a second call finds
// no server or list and does not stop the stack again. An owned stack is kept unless releaseStack
// is set.
int KWPushController::Shutdown(bool releaseStack) {
    if (!m_stack)
        return 0;
    std::shared_ptr<KWDS_MediaServer> server;
    std::shared_ptr<KWDS_RendererList> list;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // From here on PushFile and sendAction find null pointers and return -1. Copies they took
        // earlier keep the objects alive until their work is done.
        server.swap(m_server);
        list.swap(m_list);
    }
    // Serving ends at once, on the calling thread, without waiting for the stack thread to reach
    // the posted removal.
    if (server)
        server->StopServing();
    CastingStack* stack = m_stack;
    if (server || list) {
        // Held until they are off the stack's listeners: an action still in
        // flight may drop the last other reference first, and the stack
        // tells a removed listener its contexts are gone.
        stack->post([stack, server, list] {
            if (list)
                stack->removeContextListener(list.get());
            if (server)
                stack->removeContextListener(server.get());
        });
        stack->stop();
    }
    if (releaseStack && m_ownStack) {
        // These references go before the stack does, because their deleters post to it; the other
        // way round they would call a destroyed object.
        server.reset();
        list.reset();
        m_ownStack.reset();
        m_stack = nullptr;
    }
    return 0;
}

// Returns -1 for an empty uuid or before Start(), and -2 when the list does not hold that
// renderer; the earlier selection then stays.
int KWPushController::SelectDMR(const QString& uuid) {
    std::shared_ptr<KWDS_RendererList> list;
    {
        // Shutdown() swaps the list on another thread.
        std::lock_guard<std::mutex> lock(m_lock);
        list = m_list;
    }
    if (uuid.isEmpty() || !list)
        return -1;
    const auto renderer = list->find(uuid);
    if (!renderer)
        return -2;
    std::lock_guard<std::mutex> lock(m_lock);
    // The list's own spelling is stored, not the caller's: find() ignores case, but the list's
    // probe and drop compare the udn exactly.
    m_selected = renderer->udn;
    return 0;
}

void KWPushController::RemoveSelectedDMR() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_selected.clear();
}

// Judged by the extension alone, without opening the file: song.mp3 has type audio/mpeg and
// becomes a music track. Whatever is neither audio, video nor image falls back to the general
// class.
QString KWPushController::upnpClassFor(const QString& fileName) {
    const QString mime = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("object.item.audioItem.musicTrack");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("object.item.videoItem");
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("object.item.imageItem.photo");
    return QStringLiteral("object.item");
}

QString KWPushController::protocolInfoFor(const QString& fileName) {
    const auto mime = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    // An extension that Qt does not know gives its default type. The empty result makes PushFile
    // refuse the file with -5 before anything is served.
    if (mime.isDefault())
        return {};
    // Streamed, with byte seeks, converted by nobody.
    return QStringLiteral("http-get:*:%1:DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000")
        .arg(mime.name());
}

// Reads a UPnP time of three fields: "0:03:25" gives 0 * 3600 + 3 * 60 + 25 = 205. Other text,
// such as the NOT_IMPLEMENTED that renderers send for values they do not keep, has no three fields
// and gives -1.
qint64 KWPushController::secondsOf(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    bool ok1 = false, ok2 = false, ok3 = false;
    const qint64 h = parts[0].toLongLong(&ok1);
    const qint64 m = parts[1].toLongLong(&ok2);
    // Parsed as a double because the seconds may carry a fraction. A value that integerOf cannot
    // turn into a whole number makes the whole text unreadable.
    const std::optional<qint64> s = Numbers::integerOf<qint64>(parts[2].toDouble(&ok3));
    if (!ok1 || !ok2 || !ok3 || !s)
        return -1;
    // Each step yields an optional, and an empty one carries through to the end, so a field too
    // large for the calculation gives -1 and not a wrong time.
    const auto hours = Numbers::product<qint64>(h, 3600);
    const auto minutes = Numbers::product<qint64>(m, 60);
    const auto total = hours && minutes ? Numbers::sum(*hours, *minutes) : std::nullopt;
    const auto seconds = total ? Numbers::sum(*total, *s) : std::nullopt;
    return seconds.value_or(-1);
}

// For 3725 the fields are 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, giving "01:02:05". Two
// digits are only the minimum, so 360000 gives "100:00:00".
QString KWPushController::seekTarget(quint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Builds the DIDL-Lite text for one item with one resource, which PushFile sends beside the URL so
// that the renderer learns title, class and protocol along with it.
QString KWPushController::didlFor(const QString& title, const QString& url, const QString& protocolInfo,
                                  const QString& upnpClass) {
    GUPnPDIDLLiteWriter* writer = gupnp_didl_lite_writer_new(nullptr);
    GUPnPDIDLLiteItem* item = gupnp_didl_lite_writer_add_item(writer);
    GUPnPDIDLLiteObject* object = GUPNP_DIDL_LITE_OBJECT(item);
    gupnp_didl_lite_object_set_id(object, "");
    gupnp_didl_lite_object_set_parent_id(object, "");
    gupnp_didl_lite_object_set_restricted(object, TRUE);
    gupnp_didl_lite_object_set_title(object, title.toUtf8().constData());
    gupnp_didl_lite_object_set_genre(object, "Unknown");
    GUPnPDIDLLiteResource* resource = gupnp_didl_lite_object_add_resource(object);
    gupnp_didl_lite_resource_set_uri(resource, url.toUtf8().constData());
    // gupnp-av leaves DLNA.ORG_FLAGS out without a DLNA profile; the renderer
    // needs them to stream and seek, so the attribute is written as it is.
    xmlSetProp(gupnp_didl_lite_resource_get_xml_node(resource), reinterpret_cast<const xmlChar*>("protocolInfo"),
               reinterpret_cast<const xmlChar*>(protocolInfo.toUtf8().constData()));
    gupnp_didl_lite_object_set_upnp_class(object, upnpClass.toUtf8().constData());
    // The DLNA namespace belongs to the header, used or not.
    xmlNewNs(gupnp_didl_lite_writer_get_xml_node(writer), reinterpret_cast<const xmlChar*>("urn:schemas-dlna-org:metadata-1-0/"),
             reinterpret_cast<const xmlChar*>("dlna"));
    char* text = gupnp_didl_lite_writer_get_string(writer);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    g_object_unref(resource);
    g_object_unref(item);
    g_object_unref(writer);
    return out;
}

// Returns -1 when nothing is selected, the path is empty or Start() has not run, -2 when the path
// is no regular file, -3 when the renderer is not listed, -4 for an empty file name and -5 for an
// unknown type. 0 only means that the push was queued; its outcome comes through OnPushFileResult.
int KWPushController::PushFile(const QString& path) {
    QString selected;
    std::shared_ptr<KWDS_RendererList> list;
    std::shared_ptr<KWDS_MediaServer> server;
    {
        // Shutdown() swaps these on another thread.
        std::lock_guard<std::mutex> lock(m_lock);
        selected = m_selected;
        list = m_list;
        server = m_server;
    }
    if (selected.isEmpty() || path.isEmpty() || !list || !server)
        return -1;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return -2;
    const auto renderer = list->find(selected);
    if (!renderer)
        return -3;
    const QString title = info.fileName();
    if (title.isEmpty())
        return -4;
    const QString protocolInfo = protocolInfoFor(title);
    if (protocolInfo.isEmpty())
        return -5;
    // The file is served only now that the renderer was found, and only to it.
    QString urlPath;
    // This replaces the file of the earlier push. Checks that should leave a running cast
    // untouched when they fail belong above this line.
    if (server->SetTargetFilePath(path, renderer->address, &urlPath) != 0)
        return -2;
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastPushed = path;
    IPushControllerDelegate* callback = m_callback;
    const QString udn = renderer->udn;
    auto line = m_line;
    auto seenPlaying = m_seenPlaying;
    const Timings timings = m_timings;
    // The step works on copies and shared references and never on the controller, which may be
    // shut down before it runs. The delegate is a plain pointer and has to outlive the answers
    // still to come.
    m_stack->post([server, list, line, seenPlaying, timings, callback, udn, path, title, protocolInfo, urlPath] {
        // Looked up again, as the renderer may have left since the check above. Port 0 means that
        // no server runs on the network it is reached through. Either way the file is withdrawn
        // and the push reported as -1.
        const auto r = list->find(udn);
        const quint16 port = r ? server->portFor(r->local) : 0;
        if (!r || port == 0) {
            server->StopServing();
            if (callback)
                callback->OnPushFileResult(-1, udn, path);
            return;
        }
        // The host is this computer's address on the renderer's own network, since an address on
        // another interface might not be reachable from there.
        const QString url = QStringLiteral("http://%1:%2%3").arg(r->local.toString()).arg(port).arg(urlPath);
        const QString didl = didlFor(title, url, protocolInfo, upnpClassFor(title));
        const ServiceRef avt = serviceRef(r->avTransport);
        line->add([=](std::function<void()> finished) {
            // The new media has not played yet, so seeks after this push must wait again. The flag
            // is cleared when the action leaves, not when it is queued, so seeks ahead of it in
            // the line are not held back.
            seenPlaying->store(false);
            callAction(avt.get(), "SetAVTransportURI",
                       {{QStringLiteral("InstanceID"), QStringLiteral("0")},
                        {QStringLiteral("CurrentURI"), url},
                        {QStringLiteral("CurrentURIMetaData"), didl}},
                       {}, timings.actionMs, [server, list, callback, udn, path, finished](int result, const Outputs&) {
                           if (result == -1)
                               list->actionFailed(udn);
                           // A push the renderer refused serves nothing.
                           if (result != 0)
                               server->StopServing();
                           if (callback)
                               callback->OnPushFileResult(result, udn, path);
                           finished();
                       });
        });
    });
    return 0;
}

// The common path of all playback and volume actions. Returns -1 without a selection or before
// Start(), -2 when the renderer is not listed, and 0 once the action is queued.
int KWPushController::sendAction(const char* service, const char* action,
                                 std::vector<std::pair<QString, QString>> args, int kind) {
    QString selected;
    std::shared_ptr<KWDS_RendererList> list;
    std::shared_ptr<KWDS_ActionLine> line;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        selected = m_selected;
        list = m_list;
        line = m_line;
    }
    if (selected.isEmpty() || !list)
        return -1;
    if (!list->find(selected))
        return -2;
    // UPnP expects the arguments in the order in which the service declares them, and InstanceID
    // comes first in the actions sent here.
    args.insert(args.begin(), {QStringLiteral("InstanceID"), QStringLiteral("0")});
    IPushControllerDelegate* callback = m_callback;
    // Compares the text; two plain char pointers would only compare their addresses.
    const bool avt = std::string_view(service) == kAVTransport;
    const QString name = QString::fromLatin1(action);
    // Read here and carried along with the action, so that a seek made while this one waits does
    // not change the position reported for it.
    const qint64 position = kind == SeekReply ? m_seekPosition->load() : 0;
    auto seenPlaying = m_seenPlaying;
    const Timings timings = m_timings;
    m_stack->post([list, line, seenPlaying, timings, selected, callback, avt, name, args, kind, position] {
        const auto r = list->find(selected);
        if (!r) {
            return;
        }
        // Both references are held by the step, which may wait in the line long after the list has
        // dropped the renderer. The second one is for the state queries that precede a seek.
        const ServiceRef service = serviceRef(avt ? r->avTransport : r->renderingControl);
        const ServiceRef transport = serviceRef(r->avTransport);
        QStringList outs;
        switch (kind) {
        case PositionReply: outs = {QStringLiteral("AbsTime"), QStringLiteral("RelTime"), QStringLiteral("TrackDuration")}; break;
        case GetVolumeReply: outs = {QStringLiteral("CurrentVolume")}; break;
        case TransportReply:
            outs = {QStringLiteral("CurrentTransportState"), QStringLiteral("CurrentTransportStatus"),
                    QStringLiteral("CurrentSpeed")};
            break;
        default: break;
        }
        const QString udn = r->udn;
        // Has the form of a step, so it can be put in the line directly or be run by a seek once
        // its waiting is over.
        auto call = [=](std::function<void()> finished) {
        callAction(service.get(), name.toUtf8().constData(), args, outs, timings.actionMs,
                   [list, seenPlaying, callback, udn, kind, position, finished](int result, const Outputs& out) {
                       // Lets the next action leave before the delegate is told, so a slow
                       // delegate does not delay sending it.
                       finished();
                       if (result == -1)
                           list->actionFailed(udn);
                       // The player's regular state queries set the flag as well, so a seek that
                       // comes later usually needs no polls of its own.
                       if (kind == TransportReply && result == 0 &&
                           playingState(out.value(QStringLiteral("CurrentTransportState"))))
                           seenPlaying->store(true);
                       if (!callback)
                           return;
                       switch (kind) {
                       case PlayReply: callback->OnPlayResult(result, udn); break;
                       // Each seek reports the position it asked for.
                       case SeekReply: callback->OnSeekResult(result, udn, position); break;
                       case PositionReply: {
                           // With AbsTime NOT_IMPLEMENTED and RelTime "0:01:05" the position goes
                           // from -1 to 65. When neither can be read, the -1 is raised to 0 below,
                           // as is an unreadable duration.
                           qint64 abs = KWPushController::secondsOf(out.value(QStringLiteral("AbsTime")));
                           if (abs < 0)
                               abs = KWPushController::secondsOf(out.value(QStringLiteral("RelTime")));
                           const qint64 duration = KWPushController::secondsOf(out.value(QStringLiteral("TrackDuration")));
                           callback->OnGetPositionInfoResult(result, udn, result == 0 ? qMax<qint64>(abs, 0) : 0,
                                                             result == 0 ? qMax<qint64>(duration, 0) : 0);
                           break;
                       }
                       case SetVolumeReply: callback->OnSetVolumeResult(result, udn); break;
                       case GetVolumeReply:
                           // Missing or unreadable text gives volume 0, so only `result` tells a
                           // failed query from a muted renderer.
                           callback->OnGetVolumeResult(result, udn, QStringLiteral("Master"),
                                                       out.value(QStringLiteral("CurrentVolume")).toUInt());
                           break;
                       case TransportReply:
                           if (result != 0)
                               callback->OnGetTransportInfoResult(result, udn, QStringLiteral("UNKNOWN"),
                                                                  QStringLiteral("UNKNOWN"), QStringLiteral("UNKNOWN"));
                           else
                               callback->OnGetTransportInfoResult(result, udn,
                                                                  out.value(QStringLiteral("CurrentTransportState")),
                                                                  out.value(QStringLiteral("CurrentTransportStatus")),
                                                                  out.value(QStringLiteral("CurrentSpeed")));
                           break;
                       default: break;
                       }
                   });
        };
        if (kind == SeekReply) {
            // A renderer that does not play yet drops a seek (the one that
            // follows a push above all): it waits until the renderer plays.
            line->add([=](std::function<void()> finished) {
                // A wait of 10000 ms with a poll every 500 ms gives 20 polls, and the time taken
                // by the answers comes on top. The max() prevents a division by zero. The waiting
                // happens inside the step, so later actions stay behind it: a Play queued after
                // the seek cannot end the wait.
                whenPlaying(list.get(), transport, timings.actionMs, timings.playPollMs,
                            timings.playWaitMs / std::max(timings.playPollMs, 1), seenPlaying,
                            [call, finished] { call(finished); });
            });
            return;
        }
        // The state and position are asked for again and again (the player's
        // clock): one waiting behind a hung renderer is replaced by the newer.
        line->add(call, kind == TransportReply || kind == PositionReply ? name : QString());
    });
    return 0;
}

int KWPushController::Play() {
    return sendAction(kAVTransport, "Play", {{QStringLiteral("Speed"), QStringLiteral("1")}}, PlayReply);
}

int KWPushController::Pause() {
    return sendAction(kAVTransport, "Pause", {}, NoReply);
}

// Returns what sendAction returns; the renderer's own answer to the Stop is not reported to the
// delegate.
int KWPushController::Stop() {
    const int code = sendAction(kAVTransport, "Stop", {}, NoReply);
    // The cast is over: the file is no longer served.
    if (code == 0 || code == -2) {
        // Serving ends as soon as the Stop is queued, not when it is answered. It also ends for
        // -2, where the renderer has left the list; -1 leaves it as it was.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_server)
            m_server->StopServing();
    }
    return code;
}

int KWPushController::Seek(quint64 seconds) {
    // Stored before sendAction, which reads it back to pair this seek with its result. Seek(90)
    // sends the target "00:01:30" and reports position 90.
    m_seekPosition->store(qint64(seconds));
    return sendAction(kAVTransport, "Seek",
                      {{QStringLiteral("Unit"), QStringLiteral("REL_TIME")}, {QStringLiteral("Target"), seekTarget(seconds)}},
                      SeekReply);
}

int KWPushController::GetPosition() {
    return sendAction(kAVTransport, "GetPositionInfo", {}, PositionReply);
}

// A caller's -1 arrives as 4294967295 and is sent as 100. The delegate learns only whether the
// action succeeded, not which value was sent.
int KWPushController::SetVolume(quint32 volume) {
    // A renderer's volume runs from 0 to 100; a larger value (a negative one
    // taken as unsigned) is its top.
    const quint32 clamped = qMin<quint32>(volume, 100);
    return sendAction(kRenderingControl, "SetVolume",
                      {{QStringLiteral("Channel"), QStringLiteral("Master")},
                       {QStringLiteral("DesiredVolume"), QString::number(clamped)}},
                      SetVolumeReply);
}

int KWPushController::GetVolume() {
    return sendAction(kRenderingControl, "GetVolume", {{QStringLiteral("Channel"), QStringLiteral("Master")}},
                      GetVolumeReply);
}

// Besides informing the delegate, a playing or paused answer marks playback as seen, which spares
// later seeks their wait.
int KWPushController::GetTransportInfo() {
    return sendAction(kAVTransport, "GetTransportInfo", {}, TransportReply);
}
