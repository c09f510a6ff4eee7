#pragma once

#include <QHostAddress>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Networks made for one test out of network namespaces, so the casting stack
// talks to its peers without touching the machine's own interfaces. The test
// process's main thread moves into a namespace of its own first; each host is
// a thread with an event loop in another namespace, joined to the test's by a
// veth pair. Needs root; `available` says why not otherwise.
class NetLab {
public:
    class Host : public QThread {
    public:
        QHostAddress address() const { return m_address; }   // the host's own
        QHostAddress peerSide() const { return m_peerSide; } // the test's side of its link
        QString interfaceName() const { return QStringLiteral("eth0"); }
        // Runs `work` on the host's thread and waits for it.
        void call(std::function<void()> work);
        // Runs a shell command inside the host's namespace; its exit status.
        int shell(const QString& command);

    private:
        friend class NetLab;
        void run() override;
        std::atomic<int> m_tid{0};
        QHostAddress m_address;
        QHostAddress m_peerSide;
        QObject* m_anchor = nullptr;
    };

    // Moves the calling (main) thread into a namespace of its own once per
    // process; false with the reason when that is not allowed.
    static bool available(QString* why);

    NetLab();
    ~NetLab();
    // A new host on a link of its own.
    Host* addHost();
    static int shellHere(const QString& command);

private:
    QString linkName(int link) const;  // our end of the link to host `link` (from 1)
    int m_lab;
    std::vector<std::unique_ptr<Host>> m_hosts;
};
