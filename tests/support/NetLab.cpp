#include "NetLab.h"

#include <QDeadlineTimer>
#include <QSemaphore>

#include <atomic>
#include <cstdlib>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<int> g_labs{0};
}

bool NetLab::available(QString* why) {
    static int state = -1;  // -1 not tried, 0 refused, 1 done
    static QString reason;
    if (state < 0) {
        if (geteuid() != 0) {
            state = 0;
            reason = QStringLiteral("needs root to make network namespaces");
        } else if (unshare(CLONE_NEWNET) != 0) {
            state = 0;
            reason = QStringLiteral("network namespaces are not allowed here");
        } else {
            state = 1;
            shellHere(QStringLiteral("ip link set lo up"));
        }
    }
    if (why)
        *why = reason;
    return state == 1;
}

int NetLab::shellHere(const QString& command) {
    const int status = std::system((QStringLiteral("(") + command + QStringLiteral(") >/dev/null 2>&1")).toLocal8Bit().constData());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

NetLab::NetLab() : m_lab(++g_labs + (getpid() % 97) * 2) {}

NetLab::~NetLab() {
    for (auto& host : m_hosts) {
        host->quit();
        host->wait(5000);
    }
    // A host's namespace, and with it our end of its link, goes some time
    // after its thread: the kernel tidies namespaces up later. The lab ends
    // once those links are gone, so a stack of the next test never sees a
    // link of this one vanish (GUPnP's Linux context manager loses the name
    // of a link it already knows at each later message about it).
    QDeadlineTimer deadline(10000);
    for (int link = 1; link <= int(m_hosts.size()); ++link) {
        const QString show = QStringLiteral("ip link show dev %1").arg(linkName(link));
        while (shellHere(show) == 0 && !deadline.hasExpired())
            QThread::msleep(10);
    }
}

QString NetLab::linkName(int link) const {
    return QStringLiteral("lab%1x%2").arg(m_lab).arg(link);
}

NetLab::Host* NetLab::addHost() {
    auto host = std::make_unique<Host>();
    const int link = int(m_hosts.size()) + 1;
    const int subnet = (m_lab * 8 + link) % 250 + 1;
    host->m_peerSide = QHostAddress(QStringLiteral("10.231.%1.1").arg(subnet));
    host->m_address = QHostAddress(QStringLiteral("10.231.%1.2").arg(subnet));
    host->start();
    while (host->m_tid == 0)
        QThread::msleep(5);
    const QString here = linkName(link);
    shellHere(QStringLiteral("ip link add %1 type veth peer name eth0 netns %2").arg(here).arg(host->m_tid));
    shellHere(QStringLiteral("ip addr add %1/24 dev %2").arg(host->m_peerSide.toString(), here));
    shellHere(QStringLiteral("ip link set %1 up multicast on").arg(here));
    host->shell(QStringLiteral("ip addr add %1/24 dev eth0").arg(host->m_address.toString()));
    host->shell(QStringLiteral("ip link set eth0 up multicast on"));
    host->shell(QStringLiteral("ip route add 239.0.0.0/4 dev eth0"));
    Host* out = host.get();
    m_hosts.push_back(std::move(host));
    return out;
}

void NetLab::Host::run() {
    unshare(CLONE_NEWNET);
    std::system("ip link set lo up >/dev/null 2>&1");
    QObject anchor;
    m_anchor = &anchor;
    m_tid = int(syscall(SYS_gettid));
    exec();
    m_anchor = nullptr;
}

void NetLab::Host::call(std::function<void()> work) {
    QSemaphore done;
    QMetaObject::invokeMethod(
        m_anchor,
        [&] {
            work();
            done.release();
        },
        Qt::QueuedConnection);
    done.acquire();
}

int NetLab::Host::shell(const QString& command) {
    int status = -1;
    call([&] { status = NetLab::shellHere(command); });
    return status;
}
