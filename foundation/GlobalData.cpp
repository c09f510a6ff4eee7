/*
 * Holds the playback state shared across the program and picks a stream address out of the stored
 * playlist reply. Two macros generate each getter and setter pair, which copy one field under the
 * common mutex. Since every call locks on its own, two getters called in a row may see the state
 * before and after another thread's change.
 */
#include "foundation/GlobalData.h"

GlobalData& GlobalData::sharedInstance() {
    static GlobalData* instance = new GlobalData();  // never freed
    return *instance;
}

#define GLOBALDATA_FIELD(Type, getter, setter, member) \
    Type GlobalData::getter() const {                  \
        std::lock_guard<std::mutex> lock(m_mutex);     \
        return member;                                 \
    }                                                  \
    void GlobalData::setter(Type value) {              \
        std::lock_guard<std::mutex> lock(m_mutex);     \
        member = value;                                \
    }

// The same pair for lists and maps, with the setter taking a const reference so the argument is
// copied once, into the member.
#define GLOBALDATA_REF_FIELD(Type, getter, setter, member) \
    Type GlobalData::getter() const {                      \
        std::lock_guard<std::mutex> lock(m_mutex);         \
        return member;                                     \
    }                                                      \
    void GlobalData::setter(const Type& value) {           \
        std::lock_guard<std::mutex> lock(m_mutex);         \
        member = value;                                    \
    }

GLOBALDATA_REF_FIELD(QVariantList, currentVideoList, setCurrentVideoList, m_currentVideoList)
GLOBALDATA_FIELD(qint64, currentIndex, setCurrentIndex, m_currentIndex)
GLOBALDATA_FIELD(bool, isPaused, setIsPaused, m_isPaused)
GLOBALDATA_FIELD(bool, isMuted, setIsMuted, m_isMuted)
GLOBALDATA_REF_FIELD(QVariantMap, m3u8Dic, setM3u8Dic, m_m3u8Dic)
GLOBALDATA_FIELD(quint64, bitStreamVer, setBitStreamVer, m_bitStreamVer)
GLOBALDATA_FIELD(double, currentPlayTime, setCurrentPlayTime, m_currentPlayTime)
GLOBALDATA_FIELD(bool, isCurrentPlayTimeValid, setIsCurrentPlayTimeValid, m_isCurrentPlayTimeValid)

#undef GLOBALDATA_FIELD
#undef GLOBALDATA_REF_FIELD

std::optional<QString> GlobalData::findPlayUrl(quint64 bitStream) const { return findPlayUrl(m3u8Dic(), bitStream); }

// Needs no lock, as it works on the map passed in; the member overload passes a copy. For
// bitStream 2 and entries with "vd" 1 and 2, it returns the second entry's "m3u".
std::optional<QString> GlobalData::findPlayUrl(const QVariantMap& m3u8Dic, quint64 bitStream) {
    const QVariant mtl = m3u8Dic.value(QStringLiteral("data")).toMap().value(QStringLiteral("mtl"));
    if (mtl.typeId() != QMetaType::QVariantList) return std::nullopt;
    for (const QVariant& entry : mtl.toList()) {
        const QVariantMap item = entry.toMap();
        bool ok = false;
        const qint64 vd = item.value(QStringLiteral("vd")).toLongLong(&ok);
        // Negative values are refused before the cast, which would turn -1 into the largest
        // quint64 and could match a request for it.
        if (!ok || vd < 0 || static_cast<quint64>(vd) != bitStream) continue;
        const QVariant m3u = item.value(QStringLiteral("m3u"));
        // The first matching entry decides: when it has no "m3u", later entries with the same "vd"
        // are not tried.
        if (!m3u.isValid()) return std::nullopt;
        return m3u.toString();
    }
    return std::nullopt;
}
