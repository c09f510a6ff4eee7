#pragma once

#include "foundation/CastDeviceNames.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The televisions and renderers the two discovery paths report, one entry
// per device. A device is known by its UUID: the service's television seen
// by both paths is one entry with both ids, while two devices that happen to
// share a friendly name stay two entries. Main thread.
class CastDeviceList {
public:
    struct Entry {
        QString deviceName;  // the friendly name as first reported
        QString deviceUDN;   // the private-message id; "" when seen only as a renderer
        QString deviceUUID;  // the push id; "" when seen only as the service's television
        int deviceVersion = 0;
        QVariantMap toMap() const;
    };

    // A report of the service's television (private path) or of a renderer.
    // True when it made a new entry.
    bool addTelevision(const QString& udn, const QString& friendlyName, int version);
    bool addRenderer(const QString& uuid, const QString& friendlyName, int version);
    // The path that lost the device forgets its id; the entry goes once no
    // path knows it. The entry as it was, when there was one.
    std::optional<Entry> removeTelevision(const QString& udn);
    std::optional<Entry> removeRenderer(const QString& uuid);
    void clear() { m_entries.clear(); }

    const QList<Entry>& entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }
    // The entries as the device window takes them: "deviceName", "deviceUDN",
    // "deviceUUID", "deviceVersion".
    QVariantList toVariantList() const;
    // The entry whose private id (or push id) is `id`.
    std::optional<Entry> findTelevision(const QString& udn) const;
    std::optional<Entry> findRenderer(const QString& uuid) const;

    // The names to show for `entries`, in their order: a name that several
    // entries share gets the end of its device's id after it.
    static QStringList labels(const QVariantList& entries) { return CastDeviceNames::labels(entries); }
    // One id however the device spelled it ("uuid:" and case dropped).
    static QString key(const QString& id) { return CastDeviceNames::key(id); }

private:
    int indexOf(const QString& id) const;
    bool add(const QString& id, bool television, const QString& friendlyName, int version);
    std::optional<Entry> remove(const QString& id, bool television);

    QList<Entry> m_entries;
};
