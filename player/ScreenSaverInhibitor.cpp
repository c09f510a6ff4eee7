/*
 * Asks the desktop's screen saver service over D-Bus to hold off, and hands back the cookie it
 * gave when that is no longer wanted. The backend only sends the calls, while ScreenSaverInhibitor
 * decides when to send them. The answer to a request arrives later, so inhibit(), release() and
 * the answer's callback work together through one shared State. Whichever comes last, release or
 * answer, gives the cookie back.
 */
#include "player/ScreenSaverInhibitor.h"

#include "player/PlayerLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QObject>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// Without an address or the default socket there is no bus to talk to; asking
// the bus library would only try (and fail) to start one.
bool sessionBusExpected() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

class DBusScreenSaverBackend : public ScreenSaverBackend {
public:
    void inhibit(const QString& application, const QString& reason, CookieHandler done) override {
        QDBusConnection bus = connection();
        if (!bus.isConnected()) {
            // Here the answer comes before inhibit() has returned, so a caller must have its own
            // state ready before the call.
            done(false, 0);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        call << application << reason;
        // Answers arriving after this backend is gone are dropped with the context.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), &m_context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context, [watcher, done] {
            // The typed reply also reports an error when the service answers with something other
            // than one unsigned 32-bit number.
            QDBusPendingReply<quint32> reply = *watcher;
            // The watcher is in the middle of emitting its signal, so it may not be deleted
            // directly.
            watcher->deleteLater();
            if (reply.isError()) {
                qCDebug(lcPlayer) << "screen saver inhibit unavailable:" << reply.error().name();
                done(false, 0);
                return;
            }
            done(true, reply.value());
        });
    }

    void uninhibit(quint32 cookie) override {
        QDBusConnection bus = connection();
        if (!bus.isConnected()) return;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << cookie;
        bus.send(call);
    }

private:
    QDBusConnection connection() {
        // The bus is looked for on the first call and the result is kept for the life of the
        // backend.
        if (!m_checked) {
            m_checked = true;
            m_available = sessionBusExpected() && QDBusConnection::sessionBus().isConnected();
        }
        return m_available ? QDBusConnection::sessionBus() : QDBusConnection(QString());
    }

    QObject m_context;
    bool m_checked = false;
    bool m_available = false;
};

} // namespace

std::unique_ptr<ScreenSaverBackend> makeDBusScreenSaverBackend() {
    return std::make_unique<DBusScreenSaverBackend>();
}

// Shared with the answer's callback, which can therefore still write to it whatever became of the
// inhibitor. pending and held are never true together, and cookie means something only while held
// is true.
struct ScreenSaverInhibitor::State {
    bool wanted = false;
    bool pending = false;
    bool held = false;
    quint32 cookie = 0;
};

ScreenSaverInhibitor::ScreenSaverInhibitor(std::unique_ptr<ScreenSaverBackend> backend, QString reason)
    : m_backend(backend ? std::move(backend) : makeDBusScreenSaverBackend()),
      m_reason(std::move(reason)),
      m_state(std::make_shared<State>()) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    release();
}

void ScreenSaverInhibitor::inhibit() {
    m_wanted = true;
    m_state->wanted = true;
    // After a release() during a pending request, a new inhibit() stops here: wanted is true
    // again, so the answer on its way will be kept and no second request is needed.
    if (m_state->pending || m_state->held) return;
    // Set before the call because the backend may answer within it. Set afterwards, it would
    // overwrite the callback's false and block later requests.
    m_state->pending = true;
    std::shared_ptr<State> state = m_state;
    ScreenSaverBackend* backend = m_backend.get();
    m_backend->inhibit(QCoreApplication::applicationName(), m_reason, [state, backend](bool ok, quint32 cookie) {
        state->pending = false;
        // held stays false after a failure, so the next inhibit() asks again.
        if (!ok) return;
        if (!state->wanted) {
            // Released while the answer was on its way.
            backend->uninhibit(cookie);
            return;
        }
        state->held = true;
        state->cookie = cookie;
    });
}

void ScreenSaverInhibitor::release() {
    m_wanted = false;
    m_state->wanted = false;
    // With a request still pending there is no cookie yet; the callback sees wanted false and
    // returns it.
    if (!m_state->held) return;
    m_state->held = false;
    m_backend->uninhibit(m_state->cookie);
}
