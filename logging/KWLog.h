#pragma once

#include "foundation/UsageLogEvents.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

struct HttpResponse;
class KWLogDBManager;

// The usage-statistics client. Every report becomes one GET of
// "<stats host>/b?<query>" carrying the common parameter set, the event's own
// keys and a random "rn". A request that fails is tried once more at once while
// the network is reachable and otherwise kept in the unsent-request store,
// which hands it back when the network returns. The exit and crash reports go
// out directly and are never kept.
//
// Every operation may be called from any thread: off the main thread it is
// queued to the main thread, where all state lives. The accessors are for the
// main thread.
class KWLog : public QObject, public UsageLogEvents {
    Q_OBJECT
public:
    // Milliseconds since 1970.
    using Clock = std::function<qint64()>;

    // `store` (not owned) keeps what could not be sent, and hands back what an
    // earlier run kept; null keeps nothing.
    explicit KWLog(KWLogDBManager* store = nullptr, Clock clock = {}, QObject* parent = nullptr);
    // The store comes from `openStore`, called at the first request of the
    // run that fails or the first resend that completes: what an earlier run
    // kept waits until then.
    using StoreOpener = std::function<KWLogDBManager*()>;
    explicit KWLog(StoreOpener openStore, Clock clock = {}, QObject* parent = nullptr);
    ~KWLog() override;

    // ---- Common parameters and values ----------------------------------------
    QVariantMap pingbackDic() const { return m_pingbackDic; }
    void resetPUPingback();
    QString timeStamp() const;
    double timeStampMS() const;
    QString startupid() const { return m_startupid; }
    QString playid() const { return m_playid; }
    std::optional<QString> loginId() const { return m_loginId; }
    std::optional<QString> loginFrom() const { return m_loginFrom; }
    std::optional<QString> userType() const { return m_userType; }
    std::optional<QString> lastCrashTvId() const { return m_lastCrashTvId; }
    std::optional<QVariantMap> guessUlikeAttributes() const { return m_guessUlikeAttributes; }
    void setGuessUlikeAttributes(const std::optional<QVariantMap>& attributes) { m_guessUlikeAttributes = attributes; }
    std::optional<QString> guessUlikePlayid() const { return m_guessUlikePlayid; }
    void setGuessUlikePlayid(const std::optional<QString>& playid) { m_guessUlikePlayid = playid; }
    bool videoType() const { return m_videoType; }
    void setVideoType(bool videoType) { m_videoType = videoType; }
    qint64 vipUserType() const { return m_vipUserType; }
    void setVipUserType(qint64 vipUserType) { m_vipUserType = vipUserType; }

    // The query form of a parameter set: "key=value" pairs joined by "&", keys
    // and text values escaped by percentEscaped, numbers as decimal text.
    static QString queryString(const QVariantMap& params);
    // UTF-8 percent-encoding of everything but A-Z a-z 0-9 - . _ ~.
    static QString percentEscaped(const QString& text);
    // The screen keys of the environment report for these screen sizes.
    static QVariantMap environmentDisplayKeys(const QList<QSize>& screens);

    // ---- Sending ---------------------------------------------------------------
    void startRequest(const QVariantMap& params);
    // Sends a kept or failed request again, unchanged; an address already being
    // resent is not sent a second time until that attempt has ended.
    void resendRequest(const QString& url);

    // ---- Start-up, account, download, search and play reports -----------------
    void sendStartupLog(const QString& launchMilliseconds) override;
    void sendEnvironmentLog() override;
    void sendJSCompleteLog(const QString& elapsedMilliseconds, const QString& result) override;
    void sendExitLog() override;
    void sendCrashPingback() override;
    void sendStartPlayLog(const QString& source, const QString& tvId, const QString& cid, const QString& albumId,
                          bool succession);
    void sendLoginLog(const QString& loginFrom, const QString& userType);
    void sendLogoutLog();
    void sendStartDownloadLogWithCount(const QString& count, const QString& downloadSource, const QString& channelId);
    // "tvid", "addTime" (a date), "result", "dlSource", "c1".
    void sendDownloadEndLogWithResult(const QVariantMap& result);
    void sendSearchLogWithSearchsource(const QString& searchSource, const QString& pos, const QString& keyword);
    void sendSuggestLogWithType(const QString& type, const QString& keyword, const QString& pos, const QString& id);
    void sendPlaySucessLog(const QString& albumId, const QString& ra, const QString& td, const QString& cid,
                           bool succession);
    void sendPlayCompleteLog(const QString& t, const QString& cid, const QString& tm, bool succession);
    void sendLocalPlayCompleteLog(const QString& fileFormat, const QString& source, const QString& tm,
                                  const QString& result);
    void sendPlayTimingLog(const QString& tm, bool succession);
    void sendPlayStuckLog(const QString& albumId, const QString& tvId, const QString& vid, const QString& tm,
                          bool succession);
    // "usract", "albumid", "pos" and optionally "tcid", "taid".
    void setGuessYoulikeLog(const QVariantMap& info);
    void sendVipEntryLog(const QString& clickType);
    void sendPerformanceStatisticsLog(const QString& text);
    void sendForwardOrBackLog(bool forward, int source, const QString& cid, const QString& albumId);
    void sendGetRecommendListLog(const QVariant& albumId, const QString& tvidList,
                                 const QVariantMap& attribute) override;
    void sendPlayThirdPartyContentsLog(const QString& source, const QString& site, bool isSwf);
    void sendDeleteSearchHistoryLogWithDeleType(const QString& deleType, bool failed);
    void sendQuintoraLoadTimeLog(const QString& td, const QString& result, const QString& cid);

    // ---- Player window, advertisement, casting, offline page and others -------
    void sendRegisterSuccessLog(const QString& regType);
    void sendPlayerWindowEnterFullScreenLog(const QString& albumId, const QString& cid, const QString& type);
    void sendPlayerWindowExitFullScreenLog(const QString& albumId, const QString& cid, const QString& type);
    void sendPlayerWindowZoomLog(const QString& albumId, const QString& cid);
    void sendSwitchBitStreamLog(const QString& albumId, const QString& cid, const QString& bitStream);
    void sendNextFilmBtnClickedLog(const QString& albumId, const QString& cid);
    void sendPauseFilmBtnClickedLog(const QString& albumId, const QString& source, const QString& cid, int type);
    void sendChangeFilmFrameLog(const QString& albumId, const QString& cid);
    void sendSetTopButtonLog(const QString& albumId, const QString& cid, int type);
    void sendSliderMouseDraggedLog(const QString& albumId, const QString& cid, const QString& source);
    void sendSkipTitleTrailerLog(const QString& albumId, const QString& cid);
    void sendPreviewImageShowLog(const QString& albumId, const QString& cid);
    void sendPreviewImageClickedLog(const QString& albumId, const QString& cid);
    void sendAdStartLog();
    void sendAdEndLog();
    void sendSubtitleLogSource(const QString& source, const QString& type);
    void sendNavigateBackAndForwardLog(const QString& navType);
    void sendInitPlayerLog(const QString& playSource, const QString& albumId, const QString& tvId, bool succession,
                           bool videoType);
    void sendShowOfflinePageLog();
    void sendOfflinePageClickToPlayLog();
    void sendOfflinePageSpeedDownloadClick();
    void sendShowSearchResultPageLog();
    void sendSearchDLNADeviceLog(const QString& albumId, qint64 number);
    void sendShowDLNADeviceLog(const QString& albumId, qint64 number, const QString& source);
    void sendStartDLNAToDeviceLog(const QString& albumId);
    void sendDLNAToDeviceSuccessLog(const QString& albumId);
    void sendStopDLNALog(const QString& albumId, const QString& type);
    void sendThemeChangeLog(const QString& before, const QString& current);
    void sendShowAccountTipLog(const QString& tip);
    void sendAccountTipClickedLog(const QString& type, const QString& clickId) override;
    void sendImportClickedLog();
    void sendImportResultLog(bool flag, quint64 count);

private:
    enum class Outcome { Success, Failure, Ignored };
    static Outcome outcomeOf(const HttpResponse& response);
    static QString describe(const HttpResponse& response);

    // True when `fn` was queued to the main thread (the caller returns then).
    bool deferToMain(std::function<void()> fn);
    qint64 nowMs() const { return m_clock(); }
    QString nowPlusOne() const;
    QString ctm() const;
    QString offline() const;
    QString hu() const { return QString::number(m_vipUserType); }
    QString ht() const { return m_videoType ? QStringLiteral("1") : QStringLiteral("0"); }
    // Keys that whole families of events share. A player-window action: "t" 5,
    // its "a", the play's ids, the album as "r", the channel as "c1" and "ctm".
    QVariantMap playerActionKeys(const QString& action, const QString& albumId, const QString& cid) const;
    // A playback report: the play's ids, "ctm", "offline" (unless left out),
    // "hu", "ht" and "succession".
    QVariantMap playReportKeys(bool succession, bool withOffline = true) const;
    // A casting step: "t" 5, its "a", the album as "r", a fresh "e", "se" and "ctm".
    QVariantMap castingKeys(const char* action, const QString& albumId) const;
    // Common set with "pu" refreshed, the event's keys over it, and "rn".
    QVariantMap eventParams(const QVariantMap& own);
    void send(const QVariantMap& own) { startRequest(eventParams(own)); }
    void sendDirect(const QVariantMap& own, const char* logFormat);
    // "<stats host>/b?<query>"; empty when the host is not configured.
    static QString requestUrlText(const QVariantMap& params);
    void keep(const QString& url);
    KWLogDBManager* store();

    QVariantMap m_pingbackDic;
    QPointer<KWLogDBManager> m_store;
    StoreOpener m_openStore;
    Clock m_clock;
    QString m_startupid;
    QString m_playid;
    std::optional<QString> m_playSource;
    std::optional<QString> m_tvId;
    std::optional<QString> m_loginId;
    std::optional<QString> m_loginFrom;
    std::optional<QString> m_userType;
    std::optional<QString> m_lastCrashTvId;
    std::optional<QVariantMap> m_guessUlikeAttributes;
    std::optional<QString> m_guessUlikePlayid;
    bool m_videoType = false;
    qint64 m_vipUserType = 0;
    QSet<QString> m_resending;
};
