#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QTcpSocket;
class QTimer;

// Network-availability monitor for one host. Uses the system's network
// information where a backend loads, else probes the host over TCP periodically.
// Every change of status is a report: the statusChanged signal and the named
// notification kReachabilityChangedNotification with this monitor as object.
class Reachability : public QObject {
    Q_OBJECT
public:
    enum Status { NotReachable = 0, Reachable = 1 };
    static constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

    // `host` is a host name or a URL (scheme and port taken from it).
    explicit Reachability(const QString& host, QObject* parent = nullptr);
    ~Reachability() override;

    // Probe period of the TCP fallback; tests shorten it.
    void setProbeInterval(int ms);
    // Forces the TCP probe even where the system monitor loads (tests).
    void setUseSystemMonitor(bool use);

    bool startNotifier();
    void stopNotifier();
    int currentStatus() const { return m_status.load(); }
    bool hasReported() const { return m_reported; }
    QString hostName() const { return m_host; }
    quint16 port() const { return m_port; }

Q_SIGNALS:
    void statusChanged(int status);

private:
    void probe();
    void report(int status);

    QString m_host;
    quint16 m_port = 80;
    int m_intervalMs = 10000;
    bool m_useSystem = true;
    bool m_reported = false;
    bool m_probing = false;
    std::atomic<int> m_status{NotReachable};
    QTimer* m_timer = nullptr;
    QTcpSocket* m_probeSocket = nullptr;
    bool m_running = false;
};
