#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class QThread;
class KW_DescriptionGate;
typedef struct _GUPnPContext GUPnPContext;
typedef struct _GUPnPContextManager GUPnPContextManager;

// The UPnP stack: one thread with a GLib main context of its own, on which
// every GUPnP object of casting lives, and the network contexts (one per
// interface address) the control points and the media server use.
class CastingStack : public QObject {
    Q_OBJECT
public:
    // Someone on the stack that follows the network contexts; called on the
    // stack thread.
    class ContextListener {
    public:
        virtual ~ContextListener() = default;
        virtual void contextAvailable(GUPnPContext* context) = 0;
        virtual void contextUnavailable(GUPnPContext* context) = 0;
    };

    CastingStack();
    ~CastingStack() override;

    bool isStackThread() const;
    QThread* stackThread() const { return m_thread; }
    // Runs `work` on the stack thread (at once when already there).
    void post(std::function<void()> work);
    // Runs `work` on the stack thread and waits for it; false when the wait
    // ran out or when called on the stack thread itself.
    bool call(std::function<void()> work, int timeoutMs = 10000);

    // Starting makes the contexts and tells the listeners; stopping drops
    // them. Both return at once.
    void start();
    void stop();
    bool isRunning() const { return m_running.load(); }

    // Called on the stack thread; a listener added while running hears of the
    // contexts there are.
    void addContextListener(ContextListener* listener);
    void removeContextListener(ContextListener* listener);
    std::vector<GUPnPContext*> contexts() const;

    // The loopback interface is left out unless asked for (tests).
    void setUseLoopback(bool use) { m_useLoopback = use; }
    // The stack's own devices, which its control points ignore.
    void addLocalUdn(const QString& udn);
    void removeLocalUdn(const QString& udn);
    bool isLocalUdn(const QString& udn) const;

    // The address and mask of a context's network.
    static QHostAddress contextAddress(GUPnPContext* context);
    static bool onContextNetwork(GUPnPContext* context, const QHostAddress& peer);

private:
    void startOnThread();
    void stopOnThread();
    void onContextAvailable(GUPnPContext* context);
    void onContextUnavailable(GUPnPContext* context);
    static void contextAvailableCb(GUPnPContextManager*, GUPnPContext*, void* self);
    static void contextUnavailableCb(GUPnPContextManager*, GUPnPContext*, void* self);

    QHash<GUPnPContext*, KW_DescriptionGate*> m_gates;
    QThread* m_thread;
    QObject* m_anchor;  // lives on the stack thread; posted work runs through it
    GUPnPContextManager* m_manager = nullptr;
    std::vector<GUPnPContext*> m_contexts;
    std::vector<ContextListener*> m_listeners;
    std::atomic<bool> m_running{false};
    bool m_useLoopback = false;
    mutable std::mutex m_udnLock;
    QSet<QString> m_localUdns;
};
