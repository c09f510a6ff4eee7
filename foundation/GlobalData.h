/*
 * Declares the single shared record of what is playing, which other code reads and updates through
 * getters and setters that lock one field at a time. Lists and maps are returned by value, so
 * changing a returned copy has no effect until it is passed back to the setter.
 */
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>
#include <optional>

// App-wide record of the playback state.
class GlobalData {
public:
    static GlobalData& sharedInstance();

    QVariantList currentVideoList() const;
    void setCurrentVideoList(const QVariantList& list);
    qint64 currentIndex() const;
    void setCurrentIndex(qint64 index);
    bool isPaused() const;
    void setIsPaused(bool paused);
    bool isMuted() const;
    void setIsMuted(bool muted);
    QVariantMap m3u8Dic() const;
    void setM3u8Dic(const QVariantMap& dic);
    quint64 bitStreamVer() const;
    void setBitStreamVer(quint64 version);
    double currentPlayTime() const;
    void setCurrentPlayTime(double seconds);
    bool isCurrentPlayTimeValid() const;
    void setIsCurrentPlayTimeValid(bool valid);

    // The "m3u" of the first entry of m3u8Dic["data"]["mtl"] whose "vd" equals
    // `bitStream`; none when there is no such entry.
    std::optional<QString> findPlayUrl(quint64 bitStream) const;
    static std::optional<QString> findPlayUrl(const QVariantMap& m3u8Dic, quint64 bitStream);

private:
    GlobalData() = default;

    // Mutable so that the const getters can lock it too.
    mutable std::mutex m_mutex;
    QVariantList m_currentVideoList;
    // Reads 1, not 0, until the first setCurrentIndex.
    qint64 m_currentIndex = 1;
    bool m_isPaused = false;
    bool m_isMuted = false;
    QVariantMap m_m3u8Dic;
    quint64 m_bitStreamVer = 2;
    double m_currentPlayTime = 0;
    // A separate flag, since a play time of 0 does not tell an unset time from a real one.
    bool m_isCurrentPlayTimeValid = false;
};
