// The event operations of the usage logger: each builds its own keys and
// hands them to the common send path (KWLog.cpp).
#include "logging/KWLog.h"

#include "foundation/AppGlobals.h"
#include "foundation/KWIdentifier.h"
#include "logging/LoggingLog.h"
#include "foundation/UserInfo.h"
#include "foundation/Utils.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace {

// An event's own keys. A missing value leaves out its own key only.
class Keys {
public:
    // An existing key is overwritten, so the last call for a key wins. An empty value is still
    // stored and goes out as "key=", which differs from leaving the key out with maybe().
    Keys& text(const char* key, const QString& value) {
        m_map.insert(QString::fromLatin1(key), value);
        return *this;
    }
    Keys& maybe(const char* key, const std::optional<QString>& value) {
        if (value) text(key, *value);
        return *this;
    }
    // Keeps the value's own numeric type, which is what makes queryString write it as plain digits
    // instead of escaping it as text.
    Keys& number(const char* key, const QVariant& value) {
        m_map.insert(QString::fromLatin1(key), value);
        return *this;
    }
    // Merged keys replace ones already present, and calls after merge() can replace merged ones in
    // turn.
    Keys& merge(const QVariantMap& keys) {
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) m_map.insert(it.key(), it.value());
        return *this;
    }
    // "succession" is only sent as "0", for a play that did not continue another.
    Keys& succession(bool succession) {
        if (!succession) text("succession", QStringLiteral("0"));
        return *this;
    }
    // Lets a finished chain be handed straight to send(), sendDirect() or merge(), or returned as
    // a QVariantMap, without a closing call.
    operator QVariantMap() const { return m_map; }

private:
    // Sorted by key, so the order in which different keys are added has no influence on the query
    // text.
    QVariantMap m_map;
};

// A dictionary entry as text; none when the key is absent or holds nothing.
std::optional<QString> entry(const QVariantMap& map, const char* key) {
    const auto it = map.constFind(QString::fromLatin1(key));
    // Only an absent, invalid or null value yields nullopt. An empty string counts as a value and
    // is sent.
    if (it == map.constEnd() || !it->isValid() || it->isNull()) return std::nullopt;
    return it->toString();
}

std::optional<QString> entry(const std::optional<QVariantMap>& map, const char* key) {
    return map ? entry(*map, key) : std::nullopt;
}

const QString kGuessYouLikeType = QStringLiteral("morvane20130319");

}  // namespace

// "e" is m_playid, which ties the action to the latest play id. Callers add what differs between
// actions, such as "source" or "s", after merging these keys.
QVariantMap KWLog::playerActionKeys(const QString& action, const QString& albumId, const QString& cid) const {
    return Keys()
        .text("t", "5")
        .text("a", action)
        .text("e", m_playid)
        .text("se", m_startupid)
        .text("r", albumId)
        .text("c1", cid)
        .text("ctm", ctm());
}

// Reads state that sendInitPlayerLog sets: m_playid, and m_vipUserType and m_videoType behind hu()
// and ht(). Before any initialisation "hu" and "ht" go out as "0" unless a setter changed them.
QVariantMap KWLog::playReportKeys(bool succession, bool withOffline) const {
    Keys keys;
    keys.text("e", m_playid).text("se", m_startupid).text("ctm", ctm());
    if (withOffline) keys.text("offline", offline());
    return keys.text("hu", hu()).text("ht", ht()).succession(succession);
}

// "e" is the second of this very step, not m_playid, so steps taken seconds apart have different
// "e" values and are tied together only by "se" and the album.
QVariantMap KWLog::castingKeys(const char* action, const QString& albumId) const {
    return Keys()
        .text("t", "5")
        .text("a", action)
        .text("r", albumId)
        .text("e", timeStamp())
        .text("se", m_startupid)
        .text("ctm", ctm());
}

// ---- Start-up, environment, page loading and exit --------------------------

void KWLog::sendStartupLog(const QString& launchMilliseconds) {
    // Off the main thread this queues a call of the same method with copied arguments and returns;
    // on the main thread deferToMain gives false and the body runs. The event methods below open
    // with the same guard, so members and clock are read when the queued call runs, not when the
    // caller asked.
    if (deferToMain([=, this] { sendStartupLog(launchMilliseconds); })) return;
    qCInfo(lcLogging) << "startup!";
    // "e" is the start-up id itself, the value that later reports carry as "se", so the two can be
    // matched.
    send(Keys()
             .text("t", "3")
             .text("result", "0")
             .text("e", m_startupid)
             .text("td", launchMilliseconds)
             .text("starttype", isOpenedWithFile.load() ? "2" : "1"));
}

void KWLog::sendEnvironmentLog() {
    if (deferToMain([=, this] { sendEnvironmentLog(); })) return;
    const KWIdentifier identity;
    QList<QSize> screens;
    // QScreen::size is in device-independent pixels, so a display scaled up reports fewer than its
    // physical ones. With no screens the merge below adds nothing.
    for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->size());
    send(Keys()
             .text("t", "10")
             .text("r", "0")
             .text("se", m_startupid)
             .text("e", timeStamp())
             .maybe("device", identity.modelIdentifier())
             .text("os", identity.getSystemVersion())
             .merge(environmentDisplayKeys(screens)));
}

void KWLog::sendJSCompleteLog(const QString& elapsedMilliseconds, const QString& result) {
    if (deferToMain([=, this] { sendJSCompleteLog(elapsedMilliseconds, result); })) return;
    // Both texts are needed; if either is empty the report is dropped without a log line.
    if (elapsedMilliseconds.isEmpty() || result.isEmpty()) return;
    qCInfo(lcLogging) << "js complete!";
    send(Keys()
             .text("t", "11")
             .text("type", "100")
             .text("e", timeStamp())
             .text("se", m_startupid)
             .text("td", elapsedMilliseconds)
             .text("result", result));
}

void KWLog::sendExitLog() {
    // Runs inline on the main thread: the program is about to end.
    if (deferToMain([=, this] { sendExitLog(); })) return;
    sendDirect(Keys()
                   .text("t", "14")
                   .text("exittype", "1")
                   .text("r", "0")
                   .text("e", timeStamp())
                   .text("se", m_startupid),
               "send exit log: %1");
}

void KWLog::sendCrashPingback() {
    if (deferToMain([=, this] { sendCrashPingback(); })) return;
    Keys keys;
    keys.text("t", "11").text("type", "11");
    // A tv id left by sendInitPlayerLog makes the report name that play; otherwise it names the
    // run. After an initialisation with tv id "42" and play id 1700000100 the keys are
    // e=1700000100 and r=42. A second call finds the tv id cleared and sends the start-up id with
    // r=0.
    if (m_lastCrashTvId) keys.text("e", m_playid).text("r", *m_lastCrashTvId);
    else keys.text("e", m_startupid).text("r", "0");
    m_lastCrashTvId.reset();
    sendDirect(keys, "send crash log: %1");
}

// ---- Account -----------------------------------------------------------------

void KWLog::sendLoginLog(const QString& loginFrom, const QString& userType) {
    if (deferToMain([=, this] { sendLoginLog(loginFrom, userType); })) return;
    // Stored before the report is built because "e" reads it. sendLogoutLog later sends the same
    // id and user type, which pairs the two reports.
    m_loginId = timeStamp();
    m_loginFrom = loginFrom;
    m_userType = userType;
    send(Keys()
             .text("r", "0")
             .text("t", "5")
             .text("a", "7")
             .maybe("e", m_loginId)
             .text("loginfrom", loginFrom)
             .text("usertype", userType)
             .text("se", m_startupid));
}

void KWLog::sendLogoutLog() {
    if (deferToMain([=, this] { sendLogoutLog(); })) return;
    // The login values are left out when no login was reported in this run. They are not cleared
    // here, so they last until the next sendLoginLog.
    send(Keys()
             .text("r", "0")
             .text("t", "5")
             .text("a", "8")
             .maybe("e", m_loginId)
             .maybe("usertype", m_userType)
             .text("se", m_startupid));
}

void KWLog::sendRegisterSuccessLog(const QString& regType) {
    if (deferToMain([=, this] { sendRegisterSuccessLog(regType); })) return;
    // "se" is the current second in place of the start-up id, and "e" is one second later: at
    // 1700000000200 ms "se" is 1700000000 and "e" 1700000001. The clock is read separately for
    // each, so the two come out equal when the rounded second changes in between.
    send(Keys()
             .text("t", "11")
             .text("type", "106")
             .text("c1", "")
             .text("r", "0")
             .text("regtype", regType)
             .text("e", nowPlusOne())
             .text("se", timeStamp()));
}

void KWLog::sendVipEntryLog(const QString& clickType) {
    if (deferToMain([=, this] { sendVipEntryLog(clickType); })) return;
    // While m_playid has not been renewed, "e" is the second at which the logger was constructed.
    send(Keys()
             .text("r", "0")
             .text("t", "11")
             .text("type", "111")
             .text("e", m_playid)
             .text("se", m_startupid)
             .text("clicktype", clickType));
}

void KWLog::sendShowAccountTipLog(const QString& tip) {
    if (deferToMain([=, this] { sendShowAccountTipLog(tip); })) return;
    send(Keys().text("t", "11").text("r", tip).text("se", m_startupid));
}

void KWLog::sendAccountTipClickedLog(const QString& type, const QString& clickId) {
    if (deferToMain([=, this] { sendAccountTipClickedLog(type, clickId); })) return;
    send(Keys()
             .text("r", "0")
             .text("t", "11")
             .text("se", m_startupid)
             .text("e", timeStamp())
             .text("click", clickId)
             .text("type", type));
}

// ---- Downloads -----------------------------------------------------------------

void KWLog::sendStartDownloadLogWithCount(const QString& count, const QString& downloadSource,
                                          const QString& channelId) {
    if (deferToMain([=, this] { sendStartDownloadLogWithCount(count, downloadSource, channelId); })) return;
    send(Keys()
             .text("r", "")
             .text("t", "11")
             .text("type", "21")
             .text("e", m_playid)
             .text("dlsource", downloadSource)
             .text("c1", channelId)
             .text("se", m_startupid)
             .text("count", count));
}

void KWLog::sendDownloadEndLogWithResult(const QVariantMap& result) {
    if (deferToMain([=, this] { sendDownloadEndLogWithResult(result); })) return;
    std::optional<QString> added;
    // A missing or unreadable date gives an invalid QDateTime; "added" then stays empty and "se"
    // is left out.
    const QDateTime addTime = result.value(QStringLiteral("addTime")).toDateTime();
    // Whole seconds, the fraction dropped.
    if (addTime.isValid()) added = QString::number(addTime.toMSecsSinceEpoch() / 1000);
    // "se" is the time the download was added, not the start-up id. A date of 1700000000999 ms
    // gives 1700000000, where timeStamp would round to 1700000001.
    send(Keys()
             .text("t", "11")
             .text("type", "22")
             .maybe("r", entry(result, "tvid"))
             .text("e", m_playid)
             .maybe("dlsource", entry(result, "dlSource"))
             .maybe("se", added)
             .maybe("result", entry(result, "result"))
             .maybe("c1", entry(result, "c1")));
}

void KWLog::sendOfflinePageSpeedDownloadClick() {
    if (deferToMain([=, this] { sendOfflinePageSpeedDownloadClick(); })) return;
    // Starts a new id that outlasts this report: a later sendStartDownloadLogWithCount, for one,
    // sends it as "e" until something renews m_playid again.
    m_playid = timeStamp();
    send(Keys()
             .text("r", "0")
             .text("t", "11")
             .text("type", "119")
             .text("click", "1")
             .text("e", m_playid)
             .text("se", m_startupid)
             .text("ctm", ctm()));
}

void KWLog::sendImportClickedLog() {
    if (deferToMain([=, this] { sendImportClickedLog(); })) return;
    send(Keys()
             .text("r", "0")
             .text("t", "11")
             .text("click", "1")
             .text("type", "121")
             .text("se", m_startupid)
             .text("e", timeStamp()));
}

void KWLog::sendImportResultLog(bool flag, quint64 count) {
    if (deferToMain([=, this] { sendImportResultLog(flag, count); })) return;
    // The flag is inverted on the wire: true is sent as result 0 and false as 1. fromValue keeps
    // the count an unsigned 64-bit type, which queryString lists among its plain numbers.
    send(Keys()
             .text("r", "0")
             .text("t", "11")
             .text("type", "123")
             .text("se", m_startupid)
             .text("e", timeStamp())
             .number("result", flag ? 0 : 1)
             .number("count", QVariant::fromValue(count)));
}

// ---- Search and navigation -----------------------------------------------------

void KWLog::sendSearchLogWithSearchsource(const QString& searchSource, const QString& pos, const QString& keyword) {
    if (deferToMain([=, this] { sendSearchLogWithSearchsource(searchSource, pos, keyword); })) return;
    Keys keys;
    keys.text("t", "9")
        .text("rt", "3")
        .text("c1", "")
        .text("e", nowPlusOne())
        .text("se", timeStamp())
        .text("searchsource", searchSource);
    // The comparison is on text, so exactly "0" drops the key while an empty position is still
    // sent as "pos=".
    if (pos != QLatin1String("0")) keys.text("pos", pos);
    keys.text("r", keyword);
    send(keys);
}

void KWLog::sendSuggestLogWithType(const QString& type, const QString& keyword, const QString& pos,
                                   const QString& id) {
    if (deferToMain([=, this] { sendSuggestLogWithType(type, keyword, pos, id); })) return;
    // Escaped here once for the service, so the query carries it escaped twice.
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(keyword, "!*'();:@&=+$,/?[]"));
    // A keyword of "a b&c" became "a%20b&c" above, because "&" is in the set left alone, and
    // queryString turns that into "a%2520b%26c". The first pass yields ASCII only, so reading it
    // as Latin-1 loses nothing.
    send(Keys()
             .text("t", "5")
             .text("s2", "6")
             .text("e", nowPlusOne())
             .text("pos", pos)
             .text("se", timeStamp())
             .text("keyword", escaped)
             .text("rt", type)
             .text("r", id));
}

void KWLog::sendDeleteSearchHistoryLogWithDeleType(const QString& deleType, bool failed) {
    if (deferToMain([=, this] { sendDeleteSearchHistoryLogWithDeleType(deleType, failed); })) return;
    // "result" is "0" unless the deletion failed. The report has "e" but no "se", so it does not
    // carry the start-up id.
    send(Keys()
             .text("t", "11")
             .text("type", "101")
             .text("c1", "")
             .text("e", nowPlusOne())
             .text("deltype", deleType)
             .text("result", failed ? "1" : "0"));
}

void KWLog::sendShowSearchResultPageLog() {
    if (deferToMain([=, this] { sendShowSearchResultPageLog(); })) return;
    // sendShowOfflinePageLog sends the same "type" with "r" 7 and renews m_playid; here "e" is a
    // fresh second and m_playid keeps its value.
    send(Keys()
             .text("r", "3")
             .text("t", "11")
             .text("type", "108")
             .text("e", timeStamp())
             .text("se", m_startupid)
             .text("ctm", ctm()));
}

void KWLog::sendNavigateBackAndForwardLog(const QString& navType) {
    if (deferToMain([=, this] { sendNavigateBackAndForwardLog(navType); })) return;
    // The empty "r" and "rt" are sent as "r=" and "rt=". The start-up id is absent as a key and
    // enters only through ctm(), which measures from it.
    send(Keys()
             .text("r", "")
             .text("t", "11")
             .text("type", "107")
             .text("rt", "")
             .text("se", timeStamp())
             .text("e", nowPlusOne())
             .text("navtype", navType)
             .text("ctm", ctm()));
}

void KWLog::sendThemeChangeLog(const QString& before, const QString& current) {
    if (deferToMain([=, this] { sendThemeChangeLog(before, current); })) return;
    send(Keys()
             .text("r", "")
             .text("t", "11")
             .text("type", "113")
             .text("rt", "")
             .text("se", timeStamp())
             .text("e", nowPlusOne())
             .text("skinbef", before)
             .text("skinaft", current)
             .text("ctm", ctm()));
}

void KWLog::sendQuintoraLoadTimeLog(const QString& td, const QString& result, const QString& cid) {
    if (deferToMain([=, this] { sendQuintoraLoadTimeLog(td, result, cid); })) return;
    // The three arguments are passed on unchecked: an empty one goes out as "key=", while
    // sendJSCompleteLog drops the whole report for an empty value.
    send(Keys()
             .text("t", "9")
             .text("type", "103")
             .text("r", "0")
             .text("rt", "18")
             .text("e", nowPlusOne())
             .text("se", timeStamp())
             .text("result", result)
             .text("td", td)
             .text("c1", cid));
}

void KWLog::sendPerformanceStatisticsLog(const QString& text) {
    if (deferToMain([=, this] { sendPerformanceStatisticsLog(text); })) return;
    // The page's pairs go under the common set: a page cannot pose as another
    // device or user, nor choose "rn".
    QVariantMap params;
    const QVariantMap pairs = Utils::strToDictionary(text, QStringLiteral("&"));
    for (auto it = pairs.constBegin(); it != pairs.constEnd(); ++it) {
        // An empty key would put a bare "=value" into the query.
        if (!it.key().isEmpty()) params.insert(it.key(), it.value());
    }
    // With no keys of its own, eventParams returns the common set plus "rn", which is laid over
    // the page's pairs, the reverse of send(). If the page gives u=x and fps=30, "u" is replaced
    // by the device id and "fps" stays.
    const QVariantMap common = eventParams({});
    for (auto it = common.constBegin(); it != common.constEnd(); ++it) params.insert(it.key(), it.value());
    // Calling send() here would run eventParams again and put the page's values back on top.
    startRequest(params);
}

void KWLog::sendPlayThirdPartyContentsLog(const QString& source, const QString& site, bool isSwf) {
    if (deferToMain([=, this] { sendPlayThirdPartyContentsLog(source, site, isSwf); })) return;
    send(Keys()
             .text("r", "0")
             .text("t", "11")
             .text("type", "98")
             .text("e", timeStamp())
             .text("source", source)
             .text("se", m_startupid)
             .text("site", site)
             .text("swf", isSwf ? "0" : "1"));
}

void KWLog::sendShowOfflinePageLog() {
    if (deferToMain([=, this] { sendShowOfflinePageLog(); })) return;
    // Set before the chain so that m_playid and the report's "e" are the same value; reports that
    // use m_playid from now on carry this id until it is renewed.
    m_playid = timeStamp();
    send(Keys()
             .text("r", "7")
             .text("t", "11")
             .text("type", "108")
             .text("e", m_playid)
             .text("se", m_startupid)
             .text("ctm", ctm()));
}

void KWLog::sendOfflinePageClickToPlayLog() {
    if (deferToMain([=, this] { sendOfflinePageClickToPlayLog(); })) return;
    m_playid = timeStamp();
    send(Keys()
             .text("r", "7")
             .text("t", "11")
             .text("type", "109")
             .text("e", m_playid)
             .text("se", m_startupid)
             .text("ctm", ctm()));
}

// ---- Recommendations -----------------------------------------------------------

void KWLog::sendGetRecommendListLog(const QVariant& albumId, const QString& tvidList, const QVariantMap& attribute) {
    if (deferToMain([=, this] { sendGetRecommendListLog(albumId, tvidList, attribute); })) return;
    // An invalid or null album drops "r" altogether instead of sending it empty.
    const std::optional<QString> album =
        albumId.isValid() && !albumId.isNull() ? std::optional<QString>(albumId.toString()) : std::nullopt;
    // The list's values come from the attribute argument. setGuessYoulikeLog reads the same names
    // from m_guessUlikeAttributes, so the attributes of a shown list have to be stored there for
    // the play report to match.
    send(Keys()
             .text("t", "5")
             .text("s2", "5")
             .text("rt", "5")
             .text("a", "0")
             .text("type", kGuessYouLikeType)
             .text("usract", "show")
             .maybe("e", entry(attribute, "eventId"))
             .maybe("area", entry(attribute, "area"))
             .maybe("bucket", entry(attribute, "bucket"))
             .maybe("r", album)
             .text("se", timeStamp())
             .text("albumlist", tvidList));
}

void KWLog::setGuessYoulikeLog(const QVariantMap& info) {
    if (deferToMain([=, this] { setGuessYoulikeLog(info); })) return;
    // Needs the attributes given to setGuessUlikeAttributes beforehand and at least a "usract" key
    // in info; otherwise nothing is sent and no play id is made.
    if (!m_guessUlikeAttributes || !info.contains(QStringLiteral("usract"))) return;
    // All plays of one list share its play id.
    if (!m_guessUlikePlayid) m_guessUlikePlayid = timeStamp();
    // The play id above is fixed even if the report is dropped below, and stays until
    // setGuessUlikePlayid replaces it. A new list therefore needs that call with nullopt to get a
    // new id.
    const std::optional<QString> eventId = entry(m_guessUlikeAttributes, "eventId");
    const std::optional<QString> bucket = entry(m_guessUlikeAttributes, "bucket");
    // These two are mandatory, while a missing "area" or "pos" only loses its own key.
    if (!eventId || !bucket) return;
    qCInfo(lcLogging) << "guess you like start play!";
    send(Keys()
             .text("t", "5")
             .text("s2", "5")
             .text("playsource", "5")
             .text("rt", "5")
             .text("a", "0")
             .text("type", kGuessYouLikeType)
             .text("e", *eventId)
             .maybe("area", entry(m_guessUlikeAttributes, "area"))
             .text("bucket", *bucket)
             .maybe("r", entry(info, "albumid"))
             .maybe("se", m_guessUlikePlayid)
             .maybe("usract", entry(info, "usract"))
             .maybe("pos", entry(info, "pos"))
             .maybe("tcid", entry(info, "tcid"))
             .maybe("taid", entry(info, "taid")));
}

// ---- Playback reports ----------------------------------------------------------

void KWLog::sendInitPlayerLog(const QString& playSource, const QString& albumId, const QString& tvId,
                              bool succession, bool videoType) {
    if (deferToMain([=, this] { sendInitPlayerLog(playSource, albumId, tvId, succession, videoType); })) return;
    // Opens a play and sets what other playback reports read, so it has to come first:
    // sendPlaySucessLog, sendPlayCompleteLog, sendPlayTimingLog and sendPlayStuckLog send nothing
    // until m_playSource and m_tvId are set.
    m_playid = timeStamp();
    m_playSource = playSource;
    m_tvId = tvId;
    // Makes sendCrashPingback name this video until the play completes or a window report clears
    // the id.
    m_lastCrashTvId = tvId;
    setVideoType(videoType);
    resetPUPingback();
    if (const std::shared_ptr<CurrentUserInfo> user = currentUser()) {
        const std::optional<QString> status = user->vipStatus();
        // Status "1" with type "0" gives -1, "1" with another type gives 1, and "2" gives 0. With
        // another status, or no user, m_vipUserType keeps its earlier value, and "hu" sends that.
        if (status == QLatin1String("1")) setVipUserType(user->vipType() == QLatin1String("0") ? -1 : 1);
        // An expired membership counts as none.
        else if (status == QLatin1String("2")) setVipUserType(0);
    }
    // Built last, because playReportKeys reads the play id, video type and membership value set
    // above.
    send(Keys()
             .text("t", "25")
             .maybe("playsource", m_playSource)
             .maybe("r", m_tvId)
             .text("albumid", albumId)
             .merge(playReportKeys(succession)));
}

void KWLog::sendStartPlayLog(const QString& source, const QString& tvId, const QString& cid, const QString& albumId,
                             bool succession) {
    if (deferToMain([=, this] { sendStartPlayLog(source, tvId, cid, albumId, succession); })) return;
    qCInfo(lcLogging) << "start play!";
    // "playsource" and "r" are the values sendInitPlayerLog stored. Without that call the two keys
    // are missing but the report still goes out, unlike sendPlaySucessLog, which returns early.
    send(Keys()
             .text("t", "15")
             .maybe("playsource", m_playSource)
             .maybe("r", m_tvId)
             .text("c1", cid)
             .text("albumid", albumId)
             .merge(playReportKeys(succession)));
}

void KWLog::sendPlaySucessLog(const QString& albumId, const QString& ra, const QString& td, const QString& cid,
                              bool succession) {
    if (deferToMain([=, this] { sendPlaySucessLog(albumId, ra, td, cid, succession); })) return;
    // cid is not tested, so an empty channel is sent as "c1=", while an empty albumId, ra or td
    // drops the report.
    if (!m_playSource || !m_tvId || albumId.isEmpty() || ra.isEmpty() || td.isEmpty()) return;
    qCInfo(lcLogging) << "play sucess!";
    send(Keys()
             .text("t", "1")
             .text("playsource", *m_playSource)
             .text("albumid", albumId)
             .text("ra", ra)
             .text("tm", td)
             .text("r", *m_tvId)
             .text("c1", cid)
             .merge(playReportKeys(succession)));
}

void KWLog::sendPlayCompleteLog(const QString& t, const QString& cid, const QString& tm, bool succession) {
    if (deferToMain([=, this] { sendPlayCompleteLog(t, cid, tm, succession); })) return;
    if (!m_playSource || !m_tvId) return;
    qCInfo(lcLogging) << "playComplete!";
    send(Keys()
             .text("t", t)
             .text("tm", tm)
             .text("r", *m_tvId)
             .text("playsource", *m_playSource)
             .text("c1", cid)
             .merge(playReportKeys(succession)));
    // The play is over, so a later crash report falls back to the start-up id. m_playSource and
    // m_tvId stay set, and a further report for the same video still passes the check above.
    m_lastCrashTvId.reset();
}

void KWLog::sendLocalPlayCompleteLog(const QString& fileFormat, const QString& source, const QString& tm,
                                     const QString& result) {
    if (deferToMain([=, this] { sendLocalPlayCompleteLog(fileFormat, source, tm, result); })) return;
    qCInfo(lcLogging) << "playComplete!";
    // Needs no earlier sendInitPlayerLog. Lower-casing the format makes "MKV" and "mkv" the same
    // value, and tm is sent under "td".
    send(Keys()
             .text("t", "11")
             .text("type", "99")
             .text("e", m_playid)
             .text("se", m_startupid)
             .text("ctm", ctm())
             .text("fileformat", fileFormat.toLower())
             .text("result", result)
             .text("td", tm)
             .text("localsource", source));
}

void KWLog::sendPlayTimingLog(const QString& tm, bool succession) {
    if (deferToMain([=, this] { sendPlayTimingLog(tm, succession); })) return;
    if (!m_playSource || !m_tvId) return;
    send(Keys()
             .text("t", "2")
             .text("tm", tm)
             .text("r", *m_tvId)
             .text("playsource", *m_playSource)
             .merge(playReportKeys(succession)));
}

// The tm argument goes out as "cachepos", and the false passed to playReportKeys is what omits
// "offline".
void KWLog::sendPlayStuckLog(const QString& albumId, const QString& tvId, const QString& vid, const QString& tm,
                             bool succession) {
    if (deferToMain([=, this] { sendPlayStuckLog(albumId, tvId, vid, tm, succession); })) return;
    if (!m_playSource || !m_tvId) return;
    // The stall report carries no "offline"; the tv id is the initialised one.
    send(Keys()
             .text("t", "8")
             .text("cachepos", tm)
             .text("r", *m_tvId)
             .text("playsource", *m_playSource)
             .text("vid", vid)
             .text("albumid", albumId)
             .merge(playReportKeys(succession, false)));
}

void KWLog::sendForwardOrBackLog(bool forward, int source, const QString& cid, const QString& albumId) {
    if (deferToMain([=, this] { sendForwardOrBackLog(forward, source, cid, albumId); })) return;
    // Not built on playerActionKeys, which would add "ctm"; the album still goes under "r", as it
    // does there.
    send(Keys()
             .text("t", "5")
             .text("a", forward ? "9" : "10")
             .text("e", m_playid)
             .text("se", m_startupid)
             .text("source", QString::number(source))
             .text("c1", cid)
             .text("r", albumId));
}

// ---- Player window -------------------------------------------------------------

void KWLog::sendPlayerWindowEnterFullScreenLog(const QString& albumId, const QString& cid, const QString& type) {
    if (deferToMain([=, this] { sendPlayerWindowEnterFullScreenLog(albumId, cid, type); })) return;
    send(Keys().merge(playerActionKeys(QStringLiteral("5"), albumId, cid)).text("source", type));
    // Until the next sendInitPlayerLog, a crash report will now use the start-up id and "r" 0.
    m_lastCrashTvId.reset();
}

void KWLog::sendPlayerWindowExitFullScreenLog(const QString& albumId, const QString& cid, const QString& type) {
    if (deferToMain([=, this] { sendPlayerWindowExitFullScreenLog(albumId, cid, type); })) return;
    send(Keys().merge(playerActionKeys(QStringLiteral("6"), albumId, cid)).text("source", type));
    m_lastCrashTvId.reset();
}

void KWLog::sendPlayerWindowZoomLog(const QString& albumId, const QString& cid) {
    if (deferToMain([=, this] { sendPlayerWindowZoomLog(albumId, cid); })) return;
    send(Keys().merge(playerActionKeys(QStringLiteral("14"), albumId, cid)).text("source", "1"));
    m_lastCrashTvId.reset();
}

void KWLog::sendSwitchBitStreamLog(const QString& albumId, const QString& cid, const QString& bitStream) {
    if (deferToMain([=, this] { sendSwitchBitStreamLog(albumId, cid, bitStream); })) return;
    send(Keys().merge(playerActionKeys(QStringLiteral("4"), albumId, cid))
             .text("source", "1")
             .text("dwnto", bitStream));
}

void KWLog::sendNextFilmBtnClickedLog(const QString& albumId, const QString& cid) {
    if (deferToMain([=, this] { sendNextFilmBtnClickedLog(albumId, cid); })) return;
    send(Keys().merge(playerActionKeys(QStringLiteral("11"), albumId, cid)).text("source", "1"));
}

void KWLog::sendPauseFilmBtnClickedLog(const QString& albumId, const QString& source, const QString& cid, int type) {
    if (deferToMain([=, this] { sendPauseFilmBtnClickedLog(albumId, source, cid, type); })) return;
    // A non-zero type selects "1" and zero selects "2". "source" comes from the caller, while the
    // next-film report fixes it at "1".
    send(Keys().merge(playerActionKeys(QLatin1String(type != 0 ? "1" : "2"), albumId, cid)).text("source", source));
}

void KWLog::sendChangeFilmFrameLog(const QString& albumId, const QString& cid) {
    if (deferToMain([=, this] { sendChangeFilmFrameLog(albumId, cid); })) return;
    send(Keys().merge(playerActionKeys(QStringLiteral("15"), albumId, cid)).text("source", "1"));
}

void KWLog::sendSetTopButtonLog(const QString& albumId, const QString& cid, int type) {
    if (deferToMain([=, this] { sendSetTopButtonLog(albumId, cid, type); })) return;
    // Zero selects "101", other values "100". This report has "s" and no "source"; "s" is a
    // separate key from the common "s1", so nothing is overwritten.
    send(Keys().merge(playerActionKeys(QLatin1String(type != 0 ? "100" : "101"), albumId, cid)).text("s", "1"));
}

void KWLog::sendSliderMouseDraggedLog(const QString& albumId, const QString& cid, const QString& source) {
    if (deferToMain([=, this] { sendSliderMouseDraggedLog(albumId, cid, source); })) return;
    send(Keys().merge(playerActionKeys(QStringLiteral("3"), albumId, cid)).text("s", "1").text("source", source));
}

void KWLog::sendSkipTitleTrailerLog(const QString& albumId, const QString& cid) {
    if (deferToMain([=, this] { sendSkipTitleTrailerLog(albumId, cid); })) return;
    send(Keys().merge(playerActionKeys(QStringLiteral("27"), albumId, cid)).text("s", "1"));
}

void KWLog::sendPreviewImageShowLog(const QString& albumId, const QString& cid) {
    if (deferToMain([=, this] { sendPreviewImageShowLog(albumId, cid); })) return;
    // The show and click reports differ only in "a", 102 against 103, so a click can be set
    // against a showing that shares its "e".
    send(Keys().merge(playerActionKeys(QStringLiteral("102"), albumId, cid)).text("s", "1").text("source", "1"));
}

void KWLog::sendPreviewImageClickedLog(const QString& albumId, const QString& cid) {
    if (deferToMain([=, this] { sendPreviewImageClickedLog(albumId, cid); })) return;
    send(Keys().merge(playerActionKeys(QStringLiteral("103"), albumId, cid)).text("s", "1").text("source", "1"));
}

void KWLog::sendSubtitleLogSource(const QString& source, const QString& type) {
    if (deferToMain([=, this] { sendSubtitleLogSource(source, type); })) return;
    // There is no album or channel argument; playerActionKeys would send "r" and "c1" anyway, so
    // the keys are listed here.
    send(Keys()
             .text("t", "5")
             .text("a", "104")
             .text("e", m_playid)
             .text("se", m_startupid)
             .text("ctm", ctm())
             .text("source", source)
             .text("subtitle", type));
}

// ---- Advertisements ------------------------------------------------------------

void KWLog::sendAdStartLog() {
    if (deferToMain([=, this] { sendAdStartLog(); })) return;
    // The start and end reports both send m_playid as "e" and so match up as long as the id is not
    // renewed between them.
    send(Keys().text("t", "11").text("type", "104").text("e", m_playid).text("se", m_startupid).text("ctm", ctm()));
}

void KWLog::sendAdEndLog() {
    if (deferToMain([=, this] { sendAdEndLog(); })) return;
    send(Keys().text("t", "11").text("type", "105").text("e", m_playid).text("se", m_startupid).text("ctm", ctm()));
}

// ---- Casting -------------------------------------------------------------------

void KWLog::sendSearchDLNADeviceLog(const QString& albumId, qint64 number) {
    if (deferToMain([=, this] { sendSearchDLNADeviceLog(albumId, number); })) return;
    // number goes out as a 64-bit integer without escaping; a negative or zero value is not
    // filtered.
    send(Keys().merge(castingKeys("114", albumId)).number("result", QVariant::fromValue(number)));
}

void KWLog::sendShowDLNADeviceLog(const QString& albumId, qint64 number, const QString& source) {
    if (deferToMain([=, this] { sendShowDLNADeviceLog(albumId, number, source); })) return;
    send(Keys().merge(castingKeys("120", albumId))
             .text("source", source)
             .number("result", QVariant::fromValue(number)));
}

void KWLog::sendStartDLNAToDeviceLog(const QString& albumId) {
    if (deferToMain([=, this] { sendStartDLNAToDeviceLog(albumId); })) return;
    // A start has no "result"; a success is reported by sendDLNAToDeviceSuccessLog, whose "e" is
    // its own second and may differ.
    send(Keys().merge(castingKeys("115", albumId)).text("source", "1"));
}

void KWLog::sendDLNAToDeviceSuccessLog(const QString& albumId) {
    if (deferToMain([=, this] { sendDLNAToDeviceSuccessLog(albumId); })) return;
    // "result" is the fixed text "1" here, not the caller's number as in the two device reports.
    send(Keys().merge(castingKeys("122", albumId)).text("result", "1"));
}

void KWLog::sendStopDLNALog(const QString& albumId, const QString& type) {
    if (deferToMain([=, this] { sendStopDLNALog(albumId, type); })) return;
    send(Keys().merge(castingKeys("116", albumId)).text("source", type));
}
