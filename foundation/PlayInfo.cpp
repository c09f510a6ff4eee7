/*
 * Keeps the data of one play request behind a single mutex, with a getter and a setter for each
 * field. createFromKVideo() fills a new request from a video entry, and the predicates derive
 * their answers from the category id or the file name at each call. Getters hand out copies, so a
 * caller never holds a reference into the object. Two calls in a row are two separate locks:
 * another thread may change a field between them. The mutex is not recursive, which is why the
 * predicates call the getters without locking first.
 */
#include "foundation/PlayInfo.h"

#include "foundation/KVideo.h"

#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

namespace {

// A linear search, which suits the short fixed lists passed in.
bool isOneOf(qint64 value, std::initializer_list<qint64> ids) {
    return std::find(ids.begin(), ids.end(), value) != ids.end();
}

}  // namespace

// Fields not set here keep their defaults: the play time is "0", the saved position is to be
// looked up, the source id is "0" and no video information has been applied.
std::shared_ptr<PlayInfo> PlayInfo::createFromKVideo(const KVideo& video) {
    auto info = std::make_shared<PlayInfo>();
    info->setAlbumId(video.albumIdText());
    info->setTvId(video.tvId());
    // Held in a local so that begin() and end() below belong to the same list.
    const QList<KVid> vids = video.vidlist();
    // The first entry with version 2 wins. If there is none, vid() stays empty although the whole
    // list is still stored below.
    const auto v2 = std::find_if(vids.begin(), vids.end(), [](const KVid& vid) { return vid.version == 2; });
    if (v2 != vids.end()) info->setVid(*v2);
    info->setTvName(video.tvName());
    info->setCategoryId(video.categoryId());
    info->setVidlist(vids);
    info->setIsPurchase(video.isPurchase());
    info->setLoadingType(video.loadingType());
    info->setPicUrl(video.videoImage());
    const QString path = video.filePath();
    // Keeps only the last part of the path: "/videos/a.rvf" gives "a.rvf". Without a path the name
    // stays null, and isRvfFile() answers false.
    if (!path.isEmpty()) info->setFilename(QFileInfo(path).fileName());
    return info;
}

// Goes by the file name alone; the isDownload() flag is separate and is not consulted.
bool PlayInfo::isRvfFile() const { return !filename().isEmpty(); }

// The categories are not exclusive: id 1 is also in the list of isShortVideo(), so both can be
// true for one video.
bool PlayInfo::isMovie() const { return categoryId() == 1; }

// Id 111 is in neither list below, so a single video is not a short video and gets no
// recommendation list.
bool PlayInfo::isSingleVideo() const { return categoryId() == 111; }

// Ids 3, 4, 12 and 15 are short-video categories as well; 2 and 6 are not.
bool PlayInfo::isGetRecommendVideolist() const { return isOneOf(categoryId(), {2, 3, 4, 6, 12, 15}); }

// Of the ids 1 to 28 this leaves out 2, 6, 11, 14, 18, 19 and 23. The default category 0 is not
// listed either.
bool PlayInfo::isShortVideo() const {
    return isOneOf(categoryId(),
                   {1, 3, 4, 5, 7, 8, 9, 10, 12, 13, 15, 16, 17, 20, 21, 22, 24, 25, 26, 27, 28});
}

// The return value is copied before the guard is destroyed, so the copy is made under the lock.
// The getters below follow the same pattern.
QString PlayInfo::albumId() const {
    std::lock_guard lock(m_mutex);
    return m_albumId;
}

void PlayInfo::setAlbumId(const QString& albumId) {
    std::lock_guard lock(m_mutex);
    m_albumId = albumId;
}

QString PlayInfo::tvId() const {
    std::lock_guard lock(m_mutex);
    return m_tvId;
}

void PlayInfo::setTvId(const QString& tvId) {
    std::lock_guard lock(m_mutex);
    m_tvId = tvId;
}

std::optional<KVid> PlayInfo::vid() const {
    std::lock_guard lock(m_mutex);
    return m_vid;
}

// An empty optional clears the id. The video list is left alone, so keeping the two in step is up
// to the caller.
void PlayInfo::setVid(const std::optional<KVid>& vid) {
    std::lock_guard lock(m_mutex);
    m_vid = vid;
}

// QList shares its data until one side writes, so the copy is cheap and a caller's changes to it
// do not reach this object.
QList<KVid> PlayInfo::vidlist() const {
    std::lock_guard lock(m_mutex);
    return m_vidlist;
}

// Does not choose a new vid(); only createFromKVideo() picks the version-2 entry from a list.
void PlayInfo::setVidlist(const QList<KVid>& vidlist) {
    std::lock_guard lock(m_mutex);
    m_vidlist = vidlist;
}

QString PlayInfo::playSource() const {
    std::lock_guard lock(m_mutex);
    return m_playSource;
}

void PlayInfo::setPlaySource(const QString& playSource) {
    std::lock_guard lock(m_mutex);
    m_playSource = playSource;
}

QString PlayInfo::playTime() const {
    std::lock_guard lock(m_mutex);
    return m_playTime;
}

// Kept as text without any numeric check, so special values such as "-0.001" come back exactly as
// they were set.
void PlayInfo::setPlayTime(const QString& playTime) {
    std::lock_guard lock(m_mutex);
    m_playTime = playTime;
}

qint64 PlayInfo::categoryId() const {
    std::lock_guard lock(m_mutex);
    return m_categoryId;
}

// Changes what isMovie(), isSingleVideo(), isGetRecommendVideolist() and isShortVideo() answer
// from the next call on, as none of them caches a result.
void PlayInfo::setCategoryId(qint64 categoryId) {
    std::lock_guard lock(m_mutex);
    m_categoryId = categoryId;
}

QString PlayInfo::area() const {
    std::lock_guard lock(m_mutex);
    return m_area;
}

void PlayInfo::setArea(const QString& area) {
    std::lock_guard lock(m_mutex);
    m_area = area;
}

QString PlayInfo::tvName() const {
    std::lock_guard lock(m_mutex);
    return m_tvName;
}

void PlayInfo::setTvName(const QString& tvName) {
    std::lock_guard lock(m_mutex);
    m_tvName = tvName;
}

QString PlayInfo::picUrl() const {
    std::lock_guard lock(m_mutex);
    return m_picUrl;
}

void PlayInfo::setPicUrl(const QString& picUrl) {
    std::lock_guard lock(m_mutex);
    m_picUrl = picUrl;
}

QString PlayInfo::filename() const {
    std::lock_guard lock(m_mutex);
    return m_filename;
}

// An empty text makes isRvfFile() false again.
void PlayInfo::setFilename(const QString& filename) {
    std::lock_guard lock(m_mutex);
    m_filename = filename;
}

QString PlayInfo::previewUrl() const {
    std::lock_guard lock(m_mutex);
    return m_previewUrl;
}

void PlayInfo::setPreviewUrl(const QString& previewUrl) {
    std::lock_guard lock(m_mutex);
    m_previewUrl = previewUrl;
}

qint32 PlayInfo::durationTime() const {
    std::lock_guard lock(m_mutex);
    return m_durationTime;
}

// Stores the value as given; comparing it with kLongestDurationSeconds, 86400, is left to the
// caller.
void PlayInfo::setDurationTime(qint32 durationTime) {
    std::lock_guard lock(m_mutex);
    m_durationTime = durationTime;
}

bool PlayInfo::isDownload() const {
    std::lock_guard lock(m_mutex);
    return m_isDownload;
}

void PlayInfo::setIsDownload(bool isDownload) {
    std::lock_guard lock(m_mutex);
    m_isDownload = isDownload;
}

bool PlayInfo::hasVideoInfo() const {
    std::lock_guard lock(m_mutex);
    return m_hasVideoInfo;
}

// Each setter locks on its own, so a writer that fills several fields has to raise this flag last
// if a reader that sees true is to find them filled.
void PlayInfo::setHasVideoInfo(bool has) {
    std::lock_guard lock(m_mutex);
    m_hasVideoInfo = has;
}

bool PlayInfo::isPurchase() const {
    std::lock_guard lock(m_mutex);
    return m_isPurchase;
}

void PlayInfo::setIsPurchase(bool isPurchase) {
    std::lock_guard lock(m_mutex);
    m_isPurchase = isPurchase;
}

// True from construction, so a caller that already knows the start position has to switch the
// look-up off.
bool PlayInfo::isQueryPlaytime() const {
    std::lock_guard lock(m_mutex);
    return m_isQueryPlaytime;
}

void PlayInfo::setIsQueryPlaytime(bool isQueryPlaytime) {
    std::lock_guard lock(m_mutex);
    m_isQueryPlaytime = isQueryPlaytime;
}

bool PlayInfo::isOnlyVIPDownload() const {
    std::lock_guard lock(m_mutex);
    return m_isOnlyVIPDownload;
}

void PlayInfo::setIsOnlyVIPDownload(bool isOnlyVIPDownload) {
    std::lock_guard lock(m_mutex);
    m_isOnlyVIPDownload = isOnlyVIPDownload;
}

// Independent of bt(): setting either leaves the other as it was. The same holds for hasTrailer()
// and et().
bool PlayInfo::hasTitle() const {
    std::lock_guard lock(m_mutex);
    return m_hasTitle;
}

void PlayInfo::setHasTitle(bool hasTitle) {
    std::lock_guard lock(m_mutex);
    m_hasTitle = hasTitle;
}

bool PlayInfo::hasTrailer() const {
    std::lock_guard lock(m_mutex);
    return m_hasTrailer;
}

void PlayInfo::setHasTrailer(bool hasTrailer) {
    std::lock_guard lock(m_mutex);
    m_hasTrailer = hasTrailer;
}

bool PlayInfo::isExclusive() const {
    std::lock_guard lock(m_mutex);
    return m_isExclusive;
}

void PlayInfo::setIsExclusive(bool isExclusive) {
    std::lock_guard lock(m_mutex);
    m_isExclusive = isExclusive;
}

bool PlayInfo::is1080P() const {
    std::lock_guard lock(m_mutex);
    return m_is1080P;
}

void PlayInfo::setIs1080P(bool is1080P) {
    std::lock_guard lock(m_mutex);
    m_is1080P = is1080P;
}

bool PlayInfo::is3D() const {
    std::lock_guard lock(m_mutex);
    return m_is3D;
}

void PlayInfo::setIs3D(bool is3D) {
    std::lock_guard lock(m_mutex);
    m_is3D = is3D;
}

// "0" and not null before it is set, unlike most texts here.
QString PlayInfo::sourceId() const {
    std::lock_guard lock(m_mutex);
    return m_sourceId;
}

void PlayInfo::setSourceId(const QString& sourceId) {
    std::lock_guard lock(m_mutex);
    m_sourceId = sourceId;
}

QVariantList PlayInfo::watchFocus() const {
    std::lock_guard lock(m_mutex);
    return m_watchFocus;
}

void PlayInfo::setWatchFocus(const QVariantList& watchFocus) {
    std::lock_guard lock(m_mutex);
    m_watchFocus = watchFocus;
}

QString PlayInfo::bt() const {
    std::lock_guard lock(m_mutex);
    return m_bt;
}

void PlayInfo::setBt(const QString& bt) {
    std::lock_guard lock(m_mutex);
    m_bt = bt;
}

QString PlayInfo::et() const {
    std::lock_guard lock(m_mutex);
    return m_et;
}

void PlayInfo::setEt(const QString& et) {
    std::lock_guard lock(m_mutex);
    m_et = et;
}

QString PlayInfo::playUrl() const {
    std::lock_guard lock(m_mutex);
    return m_playUrl;
}

void PlayInfo::setPlayUrl(const QString& playUrl) {
    std::lock_guard lock(m_mutex);
    m_playUrl = playUrl;
}

QString PlayInfo::albumName() const {
    std::lock_guard lock(m_mutex);
    return m_albumName;
}

void PlayInfo::setAlbumName(const QString& albumName) {
    std::lock_guard lock(m_mutex);
    m_albumName = albumName;
}

qint64 PlayInfo::loadingType() const {
    std::lock_guard lock(m_mutex);
    return m_loadingType;
}

void PlayInfo::setLoadingType(qint64 loadingType) {
    std::lock_guard lock(m_mutex);
    m_loadingType = loadingType;
}
