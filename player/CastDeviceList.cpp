/*
 * Merges the reports of two discovery paths into one list, matching devices by the normalized id
 * from key(). Both paths share add() and remove(), where the `television` flag picks the id field
 * to work on. Each entry keeps at least one id, and when it has both, they share one key.
 */
#include "player/CastDeviceList.h"

namespace {

const QString kName = QStringLiteral("deviceName");
const QString kUdn = QStringLiteral("deviceUDN");
const QString kUuid = QStringLiteral("deviceUUID");
const QString kVersion = QStringLiteral("deviceVersion");

QString entryKey(const CastDeviceList::Entry& e) {
    // Either id would do when both are set, because add() joins them only if their keys agree.
    return CastDeviceList::key(e.deviceUDN.isEmpty() ? e.deviceUUID : e.deviceUDN);
}

}  // namespace

QVariantMap CastDeviceList::Entry::toMap() const {
    return {{kName, deviceName}, {kUdn, deviceUDN}, {kUuid, deviceUUID}, {kVersion, deviceVersion}};
}

int CastDeviceList::indexOf(const QString& id) const {
    const QString k = key(id);
    if (k.isEmpty()) return -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (entryKey(m_entries[i]) == k) return i;
    }
    return -1;
}

bool CastDeviceList::add(const QString& id, bool television, const QString& friendlyName, int version) {
    // An id with an empty key could never be found again, so it is refused.
    if (key(id).isEmpty()) return false;
    const int at = indexOf(id);
    if (at >= 0) {
        // A renderer "ab1" of version 1 later reported as television "uuid:AB1" of version 2 stays
        // one entry: it gains the deviceUDN, goes to version 2 and keeps its first name.
        Entry& e = m_entries[at];
        (television ? e.deviceUDN : e.deviceUUID) = id;
        // Only the service's newer televisions raise the version of a known device.
        if (version == 2) e.deviceVersion = 2;
        return false;
    }
    Entry e;
    e.deviceName = friendlyName;
    (television ? e.deviceUDN : e.deviceUUID) = id;
    e.deviceVersion = version;
    m_entries.append(e);
    return true;
}

bool CastDeviceList::addTelevision(const QString& udn, const QString& friendlyName, int version) {
    return add(udn, true, friendlyName, version);
}

bool CastDeviceList::addRenderer(const QString& uuid, const QString& friendlyName, int version) {
    return add(uuid, false, friendlyName, version);
}

std::optional<CastDeviceList::Entry> CastDeviceList::remove(const QString& id, bool television) {
    const QString k = key(id);
    if (k.isEmpty()) return std::nullopt;
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        QString& own = television ? e.deviceUDN : e.deviceUUID;
        // Compares this path's own id only, so losing a television leaves an entry known just as a
        // renderer untouched.
        if (key(own) != k) continue;
        // Copied before the id is cleared, so the caller still sees it. After removeAt() the
        // references `e` and `own` are no longer valid.
        const Entry before = e;
        own.clear();
        if (e.deviceUDN.isEmpty() && e.deviceUUID.isEmpty()) m_entries.removeAt(i);
        return before;
    }
    return std::nullopt;
}

std::optional<CastDeviceList::Entry> CastDeviceList::removeTelevision(const QString& udn) { return remove(udn, true); }

std::optional<CastDeviceList::Entry> CastDeviceList::removeRenderer(const QString& uuid) { return remove(uuid, false); }

std::optional<CastDeviceList::Entry> CastDeviceList::findTelevision(const QString& udn) const {
    const QString k = key(udn);
    // Without this, an empty id could match an entry known only as a renderer, whose deviceUDN is
    // empty.
    if (k.isEmpty()) return std::nullopt;
    for (const Entry& e : m_entries) {
        if (key(e.deviceUDN) == k) return e;
    }
    return std::nullopt;
}

std::optional<CastDeviceList::Entry> CastDeviceList::findRenderer(const QString& uuid) const {
    const QString k = key(uuid);
    if (k.isEmpty()) return std::nullopt;
    for (const Entry& e : m_entries) {
        if (key(e.deviceUUID) == k) return e;
    }
    return std::nullopt;
}

QVariantList CastDeviceList::toVariantList() const {
    QVariantList list;
    for (const Entry& e : m_entries) list.append(e.toMap());
    return list;
}
