/*
 * Watches whether the network is available and announces changes. startNotifier() picks one of two
 * sources, the system's network information or a repeated TCP connection attempt to the host, and
 * both end in report(), which drops repeats before it signals and posts. Timer, socket and system
 * signals all need a running event loop. stopNotifier() undoes either source, and the monitor can
 * then be started again.
 */
#include "platform/Reachability.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QHostAddress>
#include <QNetworkInformation>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kProbeCapMs = 3000;

// Site counts as reachable because the watched host may be on the local network. Unknown would
// fall to not reachable here, so callers filter it out first.
int fromSystem(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Site:
        return Reachability::Reachable;
    default:
        return Reachability::NotReachable;
    }
}

}  // namespace

Reachability::Reachability(const QString& host, QObject* parent) : QObject(parent) {
    const QString text = host.trimmed();
    QHostAddress address;
    if (text.contains(QLatin1String("://"))) {
        const QUrl url(text);
        m_host = url.host();
        const bool secure = url.scheme() == QLatin1String("https");
        // A port in the URL wins: https with :8443 gives 8443, https without a port 443, any other
        // scheme without one 80.
        m_port = quint16(url.port(secure ? 443 : 80));
    } else if (address.setAddress(text)) {
        // A bare IPv6 address would not survive the host:port parsing below.
        m_host = address.toString();
    } else {
        const QUrl url(QStringLiteral("http://") + text);
        m_host = url.isValid() ? url.host() : text;
        m_port = quint16(url.port(80));
    }
}

Reachability::~Reachability() { stopNotifier(); }

void Reachability::setProbeInterval(int ms) {
    m_intervalMs = qMax(1, ms);
    if (m_timer) m_timer->setInterval(m_intervalMs);
}

void Reachability::setUseSystemMonitor(bool use) { m_useSystem = use; }

bool Reachability::startNotifier() {
    if (m_running) return true;
    if (m_host.isEmpty()) {
        qCWarning(lcPlatform) << "reachability: no host to watch";
        return false;
    }
    // Set before the first probe, which returns at once when the monitor is not running.
    m_running = true;

    if (m_useSystem && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) {
                    // Unknown says nothing yet; keep the last report.
                    if (r != QNetworkInformation::Reachability::Unknown) report(fromSystem(r));
                });
        // The signal covers later changes only, so the present state is reported here, inside
        // startNotifier(); receivers must be connected before the call.
        if (info->reachability() != QNetworkInformation::Reachability::Unknown) report(fromSystem(info->reachability()));
        return true;
    }

    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &Reachability::probe);
    }
    m_timer->setInterval(m_intervalMs);
    m_timer->start();
    probe();
    return true;
}

void Reachability::stopNotifier() {
    if (!m_running) return;
    m_running = false;
    if (QNetworkInformation* info = QNetworkInformation::instance())
        disconnect(info, nullptr, this, nullptr);
    if (m_timer) m_timer->stop();
    if (m_probeSocket) {
        QTcpSocket* socket = m_probeSocket;
        m_probeSocket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_probing = false;
}

void Reachability::probe() {
    // A tick that comes while an attempt is still open is skipped, so attempts never overlap even
    // when the interval is shorter than the cap.
    if (m_probing || !m_running) return;
    m_probing = true;

    auto* socket = new QTcpSocket(this);
    m_probeSocket = socket;
    // Success, error and time-out all race to this; the first clears m_probeSocket and later ones
    // return. The socket is deleted later because this can run inside its own signal.
    auto finish = [this, socket](bool reachable) {
        if (m_probeSocket != socket) return;  // already answered, or stopped
        m_probeSocket = nullptr;
        m_probing = false;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        report(reachable ? Reachable : NotReachable);
    };
    connect(socket, &QTcpSocket::connected, this, [finish] { finish(true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [finish](QAbstractSocket::SocketError) { finish(false); });
    QTimer::singleShot(kProbeCapMs, socket, [finish] { finish(false); });
    socket->connectToHost(m_host, m_port);
}

void Reachability::report(int status) {
    // The first result is announced even when it is NotReachable, which equals the initial status;
    // after that only a change gets through.
    if (m_reported && m_status.load() == status) return;
    m_reported = true;
    m_status.store(status);
    qCInfo(lcPlatform) << "reachability" << m_host << m_port << (status == Reachable ? "reachable" : "not reachable");
    Q_EMIT statusChanged(status);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kReachabilityChangedNotification), this);
}
