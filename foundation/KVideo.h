#pragma once

#include "foundation/KVid.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

// One episode of an ordered list (album episodes, recommendations, dated issues
// of a variety show). Lists and readers share the same record, so a late update
// (the issue date written into `journal`) is seen by every holder. Texts are
// null when unset; every field is read and written as a whole value under a
// small lock, since `journal` arrives from a later callback.
class KVideo {
public:
    KVideo();
    KVideo(const KVideo&) = delete;
    KVideo& operator=(const KVideo&) = delete;

    QString journal() const;
    void setJournal(const QString& journal);

    // The reply's value unchanged: a number or a text.
    QVariant albumId() const;
    void setAlbumId(const QVariant& albumId);
    // The album id as text: a number as its decimal digits, a text as it stands,
    // empty when unset.
    QString albumIdText() const;

    QString tvId() const;
    void setTvId(const QString& tvId);
    QString tvName() const;
    void setTvName(const QString& tvName);
    QString desc() const;
    void setDesc(const QString& desc);
    QString videoImage() const;
    void setVideoImage(const QString& videoImage);

    qint64 videoorder() const;
    void setVideoorder(qint64 videoorder);
    qint64 videoType() const;
    void setVideoType(qint64 videoType);
    qint64 categoryId() const;
    void setCategoryId(qint64 categoryId);
    qint64 effect() const;
    void setEffect(qint64 effect);
    qint64 playLength() const;
    void setPlayLength(qint64 playLength);
    qint64 isSD() const;
    void setIsSD(qint64 isSD);

    QList<KVid> vidlist() const;
    void setVidlist(const QList<KVid>& vidlist);

    bool isRecommended() const;
    void setIsRecommended(bool isRecommended);
    bool isPurchase() const;
    void setIsPurchase(bool isPurchase);

    // 0 default, 1 in-house production, 2 exclusive, 3 paid content.
    qint64 loadingType() const;
    void setLoadingType(qint64 loadingType);

    // Path of the downloaded file; the empty (not null) text for online records.
    QString filePath() const;
    void setFilePath(const QString& filePath);

private:
    mutable std::mutex m_mutex;
    QString m_journal;
    QVariant m_albumId;
    QString m_tvId;
    QString m_tvName;
    QString m_desc;
    QString m_videoImage;
    qint64 m_videoorder = 0;
    qint64 m_videoType = 0;
    qint64 m_categoryId = 0;
    qint64 m_effect = 0;
    qint64 m_playLength = 0;
    qint64 m_isSD = 0;
    QList<KVid> m_vidlist;
    bool m_isRecommended = false;
    bool m_isPurchase = false;
    qint64 m_loadingType = 0;
    QString m_filePath;
};

using KVideoPtr = std::shared_ptr<KVideo>;
