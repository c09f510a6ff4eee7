/*
 * One download record whose fields can be read and written from several threads. Each accessor
 * takes the record's own m_mutex for just that call and getters return copies, so two calls in a
 * row may see different states. Changes of status and downloaded length are also announced by
 * signal, after the lock is released. Nothing here writes to the database: DownloadDataStore does
 * so when told that a record changed.
 */
#include "download/DownloadDetails.h"

DownloadDetails::DownloadDetails() = default;

QString DownloadDetails::albumId() const {
    std::lock_guard lock(m_mutex);
    return m_albumId;
}
void DownloadDetails::setAlbumId(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_albumId = v;
}
QString DownloadDetails::albumName() const {
    std::lock_guard lock(m_mutex);
    return m_albumName;
}
void DownloadDetails::setAlbumName(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_albumName = v;
}
QString DownloadDetails::tvid() const {
    std::lock_guard lock(m_mutex);
    return m_tvid;
}
void DownloadDetails::setTvid(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_tvid = v;
}
QString DownloadDetails::tvName() const {
    std::lock_guard lock(m_mutex);
    return m_tvName;
}
void DownloadDetails::setTvName(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_tvName = v;
}
QString DownloadDetails::vid() const {
    std::lock_guard lock(m_mutex);
    return m_vid;
}
void DownloadDetails::setVid(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_vid = v;
}
// The store's column list has no place for this text, so it lasts only as long as the object and
// is empty again after a reload.
QString DownloadDetails::failureReason() const {
    std::lock_guard lock(m_mutex);
    return m_failureReason;
}
void DownloadDetails::setFailureReason(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_failureReason = v;
}
QString DownloadDetails::shortTitle() const {
    std::lock_guard lock(m_mutex);
    return m_shortTitle;
}
void DownloadDetails::setShortTitle(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_shortTitle = v;
}
QString DownloadDetails::videoDesc() const {
    std::lock_guard lock(m_mutex);
    return m_videoDesc;
}
void DownloadDetails::setVideoDesc(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_videoDesc = v;
}
QString DownloadDetails::picURL() const {
    std::lock_guard lock(m_mutex);
    return m_picURL;
}
void DownloadDetails::setPicURL(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_picURL = v;
}
QString DownloadDetails::filePath() const {
    std::lock_guard lock(m_mutex);
    return m_filePath;
}
void DownloadDetails::setFilePath(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_filePath = v;
}
QString DownloadDetails::dlsource() const {
    std::lock_guard lock(m_mutex);
    return m_dlsource;
}
void DownloadDetails::setDlsource(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_dlsource = v;
}
QString DownloadDetails::reservied() const {
    std::lock_guard lock(m_mutex);
    return m_reservied;
}
void DownloadDetails::setReservied(const QString& v) {
    std::lock_guard lock(m_mutex);
    m_reservied = v;
}
qint64 DownloadDetails::categoryId() const {
    std::lock_guard lock(m_mutex);
    return m_categoryId;
}
void DownloadDetails::setCategoryId(qint64 v) {
    std::lock_guard lock(m_mutex);
    m_categoryId = v;
}
qint64 DownloadDetails::definite() const {
    std::lock_guard lock(m_mutex);
    return m_definite;
}
void DownloadDetails::setDefinite(qint64 v) {
    std::lock_guard lock(m_mutex);
    m_definite = v;
}
qint64 DownloadDetails::videoOrder() const {
    std::lock_guard lock(m_mutex);
    return m_videoOrder;
}
void DownloadDetails::setVideoOrder(qint64 v) {
    std::lock_guard lock(m_mutex);
    m_videoOrder = v;
}
qint64 DownloadDetails::storeId() const {
    std::lock_guard lock(m_mutex);
    return m_storeId;
}
// DownloadDataStore writes and deletes the row under this id. Changing it on a stored record would
// make the next write add a second row and leave the old one behind.
void DownloadDetails::setStoreId(qint64 v) {
    std::lock_guard lock(m_mutex);
    m_storeId = v;
}

int DownloadDetails::currentStatus() const {
    std::lock_guard lock(m_mutex);
    return m_currentStatus;
}

void DownloadDetails::setCurrentStatus(int v) {
    {
        std::lock_guard lock(m_mutex);
        // An unchanged status ends here without a signal, so listeners hear of real changes only.
        if (m_currentStatus == v) return;
        m_currentStatus = v;
    }
    // Sent outside the block above, so a directly connected slot can call the getters without this
    // thread still holding the lock.
    Q_EMIT currentStatusChanged(v);
}

// An invalid variant means that no length was ever set. The store relies on this to write NULL and
// to decide whether an update carries a length, which downloadLen can't show because it answers 0
// in both cases.
QVariant DownloadDetails::downloadLenValue() const {
    std::lock_guard lock(m_mutex);
    return m_downloadLen;
}

qint64 DownloadDetails::downloadLen() const {
    std::lock_guard lock(m_mutex);
    return m_downloadLen.toLongLong();
}

void DownloadDetails::setDownloadLen(qint64 v) {
    {
        std::lock_guard lock(m_mutex);
        // The validity test matters for 0: an unset length also converts to 0, so without it a
        // first setDownloadLen(0) would return early and leave the length unset.
        if (m_downloadLen.isValid() && m_downloadLen.toLongLong() == v) return;
        m_downloadLen = QVariant::fromValue<qint64>(v);
    }
    Q_EMIT downloadLenChanged(v);
}

QVariant DownloadDetails::fileLenValue() const {
    std::lock_guard lock(m_mutex);
    return m_fileLen;
}

qint64 DownloadDetails::fileLen() const {
    std::lock_guard lock(m_mutex);
    return m_fileLen.toLongLong();
}

// Stores the value without a signal, even when it changes; views watching the record are told only
// of status and downloaded length.
void DownloadDetails::setFileLen(qint64 v) {
    std::lock_guard lock(m_mutex);
    m_fileLen = QVariant::fromValue<qint64>(v);
}

QVariant DownloadDetails::duration() const {
    std::lock_guard lock(m_mutex);
    return m_duration;
}

// Kept as the variant it came in, number or text, to suit the untyped ZDURATION column.
void DownloadDetails::setDuration(const QVariant& v) {
    std::lock_guard lock(m_mutex);
    m_duration = v;
}

QDateTime DownloadDetails::addTime() const {
    std::lock_guard lock(m_mutex);
    return m_addTime;
}

void DownloadDetails::setAddTime(const QDateTime& v) {
    std::lock_guard lock(m_mutex);
    // Converting keeps the instant and changes only its expression: 08:00 at UTC+8 is held as
    // 00:00 UTC.
    m_addTime = v.toUTC();
}

// Both ids are read under one lock, so the key can't mix an old album id with a new tvid, as two
// getter calls could.
QString DownloadDetails::key() const {
    std::lock_guard lock(m_mutex);
    return keyFor(m_albumId, m_tvid);
}

// Needs no record and no lock: album "12" and tvid "345" give "12_345". An empty id leaves its
// side of the underscore empty.
QString DownloadDetails::keyFor(const QString& albumId, const QString& tvid) {
    return albumId + QLatin1Char('_') + tvid;
}
