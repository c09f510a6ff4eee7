#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "casting/CastingStack.h"
#include "casting/KW_DLNAFramework/KW_DescriptionFetch.h"
#include "casting/KW_DLNAFramework/KW_DescriptionGate.h"

class IPushControllerDelegate;
typedef struct _GUPnPControlPoint GUPnPControlPoint;
typedef struct _GUPnPDeviceProxy GUPnPDeviceProxy;
typedef struct _GUPnPServiceProxy GUPnPServiceProxy;

// The push path's renderers: media renderers with AVTransport,
// ConnectionManager and RenderingControl, on their own control points.
// Lives on the stack thread; the look-ups may be made from any thread.
class KWDS_RendererList : public QObject, public CastingStack::ContextListener {
    Q_OBJECT
public:
    struct Renderer {
        QString udn;
        QString friendlyName;
        QHostAddress address;  // the renderer's own
        QHostAddress local;    // this computer's address on its network
        GUPnPServiceProxy* avTransport = nullptr;
        GUPnPServiceProxy* renderingControl = nullptr;
    };

    KWDS_RendererList(CastingStack* stack, IPushControllerDelegate* callback);
    ~KWDS_RendererList() override;

    // Any thread; the proxies are only to be used on the stack thread.
    std::optional<Renderer> find(const QString& udn) const;
    std::vector<Renderer> renderers() const;

    // An action to the renderer went unanswered. When its description does
    // not answer either, it leaves the list (its announcement may stay valid
    // for many more seconds) and comes back once it answers again. Any thread.
    void actionFailed(const QString& udn);
    // Before the renderers are found (tests).
    void setProbe(const KW_DescriptionFetch::Limits& limits, int retryMs);

    void contextAvailable(GUPnPContext* context) override;
    void contextUnavailable(GUPnPContext* context) override;

private:
    struct Entry {
        Renderer renderer;
        GUPnPDeviceProxy* proxy = nullptr;
        GUPnPControlPoint* controlPoint = nullptr;
        QString location;
        bool probing = false;
        bool gone = false;  // failed its actions and its description: not listed
    };
    void probe(const QString& udn);
    void probed(const QString& udn, bool answered);
    static void onAvailable(GUPnPControlPoint* cp, GUPnPDeviceProxy* proxy, void* self);
    static void onUnavailable(GUPnPControlPoint* cp, GUPnPDeviceProxy* proxy, void* self);
    void drop(const QString& udn);

    CastingStack* m_stack;
    IPushControllerDelegate* m_callback;
    QHash<GUPnPContext*, GUPnPControlPoint*> m_controlPoints;
    std::map<GUPnPContext*, std::unique_ptr<KW_DescriptionCache>> m_descriptions;
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    KW_DescriptionFetch::Limits m_probeLimits;
    int m_retryMs = 5000;
};
