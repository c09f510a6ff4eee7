#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "casting/KW_DLNAFramework/KW_DescriptionFetch.h"

typedef struct _GUPnPContext GUPnPContext;
typedef struct _GUPnPDeviceInfo GUPnPDeviceInfo;

// Stands before the control points of one network context: an announcement
// whose description address is new reaches them only once that description
// has been read within the short time-outs and the size cap, so a device
// that hangs or answers without end never holds GUPnP's own fetch. Lives on
// the stack thread.
class KW_DescriptionGate : public QObject {
    Q_OBJECT
public:
    explicit KW_DescriptionGate(GUPnPContext* context, const KW_DescriptionFetch::Limits& limits = {});
    ~KW_DescriptionGate() override;

    bool passed(const QString& location) const { return m_passed.contains(location); }
    int refusals() const { return m_refusals; }

private:
    static void onMessage(void* client, const char* from, unsigned short port, int type, void* headers, void* self);
    struct Held;
    void check(const QString& location, Held* held);

    GUPnPContext* m_context;
    KW_DescriptionFetch::Limits m_limits;
    unsigned long m_handler = 0;
    bool m_replaying = false;
    QSet<QString> m_passed;
    QHash<QString, Held*> m_waiting;  // one fetch per address; its latest announcement
    QHash<QString, qint64> m_refusedAt;
    int m_refusals = 0;
};

// The descriptions of the devices a control point has known, kept while the
// control point lives: GUPnP finds a description it still holds by its
// address, so a device that leaves and comes back is known again without
// another request. A device's description lives as long as a proxy made
// from it, so one proxy per address is kept.
class KW_DescriptionCache {
public:
    KW_DescriptionCache() = default;
    KW_DescriptionCache(const KW_DescriptionCache&) = delete;
    KW_DescriptionCache& operator=(const KW_DescriptionCache&) = delete;
    ~KW_DescriptionCache() { clear(); }
    void keep(GUPnPDeviceInfo* device);
    void clear();
    int size() const { return int(m_documents.size()); }

private:
    static constexpr int kLimit = 64;
    QHash<QString, GUPnPDeviceInfo*> m_documents;
    QStringList m_order;
};
