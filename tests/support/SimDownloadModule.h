#pragma once

#include "tests/support/SimModule.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

// The download module's services: video-play ("/vexo/play", an episode's
// download clip cut into segments), key ("/vexo/key"), membership token
// ("/vexo/token"), speed policy ("/vexo/policy"), statistics ("/vexo/stats")
// and the segments themselves ("/vexo/seg/<vid>/<index>", served only with a
// key it issued for that vid, in "X-Vexo-Key"). A member is whoever shows the member cookie
// ("P00001" in the Cookie header); anyone else's token request is refused, as
// is a key request carrying a token it never issued. Faults are set per test.
class SimDownloadModule : public SimModule {
public:
    static constexpr qint64 kDefaultSegmentSize = 32 * 1024;
    // The cookie the account service signs its demo member in with.
    static constexpr const char* kDefaultMemberCookie = "cookie-demo";

    // One segment request, as it arrived.
    struct Fetch {
        QString vid;
        int index = -1;
        QString key;
        QString range;  // the Range header, empty without one
    };

    const char* name() const override { return "download"; }
    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override;

    void setSegmentSize(qint64 bytes);
    // Serves `path` instead of the episode's clip.
    void setEpisodeFile(const QString& tvId, const QString& path);
    // The next `times` requests of segment `index` (of any video) fail with `status`.
    void failSegment(int index, int times, int status = 503);
    // The next `times` replies of segment `index` drop their connection after `bytes` bytes.
    void cutSegment(int index, int times, qint64 bytes);
    // The segment list gives a wrong MD5 for segment `index`.
    void setWrongMd5(int index);
    void setRefuseKey(bool refuse);
    void setMemberCookie(const QString& cookie);
    // The speed policy's level-1 limit, KB/s.
    void setLevelOneLimit(int kbPerSecond);

    std::vector<Fetch> fetches() const;
    QStringList issuedKeys() const;
    // The bytes an episode is downloaded as (empty for an unknown one).
    QByteArray episodeBytes(const SimContext& context, const QString& tvId);
    // The file an episode is served from; empty when unknown.
    QString episodeFile(const SimContext& context, const QString& tvId) const;

private:
    SimReply play(const SimRequest& request, const SimContext& context);
    SimReply key(const SimRequest& request, const SimContext& context);
    SimReply token(const SimRequest& request);
    SimReply segment(const SimRequest& request, const SimContext& context, const QString& vid, int index);
    QByteArray bytesLocked(const QString& file);
    QString tvIdForVid(const SimContext& context, const QString& vid) const;

    mutable std::mutex m_mutex;
    qint64 m_segmentSize = kDefaultSegmentSize;
    QMap<QString, QString> m_episodeFiles;
    QHash<QString, QByteArray> m_bytes;
    QHash<QString, QStringList> m_digests;
    QMap<int, QPair<int, int>> m_failures;  // index -> (times left, status)
    QMap<int, QPair<int, qint64>> m_cuts;   // index -> (times left, bytes)
    QSet<int> m_wrongMd5;
    bool m_refuseKey = false;
    QString m_memberCookie = QString::fromLatin1(kDefaultMemberCookie);
    int m_levelOneLimit = 300;
    QSet<QString> m_tokens;
    QStringList m_keys;
    QHash<QString, QString> m_keyVideos;  // key -> the vid it was issued for
    std::vector<Fetch> m_fetches;
};
