/*
 * Stores one episode's data, with accessors generated by two macros that copy a field in or out
 * under the record's mutex. That lets threads share a record without seeing a half-written field,
 * though a run of several calls is not one atomic step. albumIdText builds on the albumId getter
 * to give the id in printable form.
 */
#include "foundation/KVideo.h"

#include <QLocale>

#include <cmath>

// Makes the path empty but not null, unlike the other texts, which start out null.
KVideo::KVideo() : m_filePath(QStringLiteral("")) {}

#define KVIDEO_FIELD(Type, getter, setter, member)                \
    Type KVideo::getter() const {                                 \
        std::lock_guard<std::mutex> lock(m_mutex);                \
        return member;                                            \
    }                                                             \
    void KVideo::setter(const Type& value) {                      \
        std::lock_guard<std::mutex> lock(m_mutex);                \
        member = value;                                           \
    }

// The same accessors for integers and flags, which are cheap enough to pass by value.
#define KVIDEO_VALUE(Type, getter, setter, member)                \
    Type KVideo::getter() const {                                 \
        std::lock_guard<std::mutex> lock(m_mutex);                \
        return member;                                            \
    }                                                             \
    void KVideo::setter(Type value) {                             \
        std::lock_guard<std::mutex> lock(m_mutex);                \
        member = value;                                           \
    }

KVIDEO_FIELD(QString, journal, setJournal, m_journal)
KVIDEO_FIELD(QVariant, albumId, setAlbumId, m_albumId)
KVIDEO_FIELD(QString, tvId, setTvId, m_tvId)
KVIDEO_FIELD(QString, tvName, setTvName, m_tvName)
KVIDEO_FIELD(QString, desc, setDesc, m_desc)
KVIDEO_FIELD(QString, videoImage, setVideoImage, m_videoImage)
KVIDEO_FIELD(QList<KVid>, vidlist, setVidlist, m_vidlist)
KVIDEO_FIELD(QString, filePath, setFilePath, m_filePath)

KVIDEO_VALUE(qint64, videoorder, setVideoorder, m_videoorder)
KVIDEO_VALUE(qint64, videoType, setVideoType, m_videoType)
KVIDEO_VALUE(qint64, categoryId, setCategoryId, m_categoryId)
KVIDEO_VALUE(qint64, effect, setEffect, m_effect)
KVIDEO_VALUE(qint64, playLength, setPlayLength, m_playLength)
KVIDEO_VALUE(qint64, isSD, setIsSD, m_isSD)
KVIDEO_VALUE(bool, isRecommended, setIsRecommended, m_isRecommended)
KVIDEO_VALUE(bool, isPurchase, setIsPurchase, m_isPurchase)
KVIDEO_VALUE(qint64, loadingType, setLoadingType, m_loadingType)

#undef KVIDEO_FIELD
#undef KVIDEO_VALUE

QString KVideo::albumIdText() const {
    // Takes one locked copy and works on that. The mutex is not recursive, so holding it here
    // while calling the getter would deadlock.
    const QVariant id = albumId();
    if (!id.isValid() || id.isNull()) return QString();
    switch (id.typeId()) {
    case QMetaType::Bool:
        // A boolean number prints as its digit.
        return id.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = id.toDouble();
        // Whole doubles print without a fraction or exponent: 204512.0 gives "204512". Below 9e15
        // a double holds every integer exactly and the cast fits a qint64; larger values,
        // fractions such as 12.5, and NaN take the general format below.
        if (std::abs(d) < 9e15 && d == std::trunc(d)) return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return id.toString();
    }
}
