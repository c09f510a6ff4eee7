/*
 * Passes the script bridge's calls on to the player, the play records, the usage logger, the alert
 * and the link handler. An absent target makes a call do nothing or return an empty answer, so
 * pages can call at any time.
 */
#include "app/AppBridgeServices.h"

#include "foundation/AlertHook.h"
#include "foundation/AppGlobals.h"
#include "history/PlayRecordDBManager.h"
#include "logging/KWLog.h"
#include "player/PlayerController.h"
#include "player/PlayerWindowController.h"

// The player is tracked and may go first; the records and the logger are plain pointers that must
// outlive this object or be null.
AppBridgeServices::AppBridgeServices(PlayerController* player, PlayRecordDBManager* records, KWLog* logger)
    : m_player(player), m_records(records), m_logger(logger) {}

void AppBridgeServices::playMovieByDic(const QVariantMap& dictionary) {
    if (m_player) m_player->playMovieByDic(dictionary);
}

std::optional<QString> AppBridgeServices::currentPlayVideoInfo() {
    if (!m_player || !m_player->playerWindowController()) return std::nullopt;
    const QString info = m_player->playerWindowController()->currentPlayVideoInfo();
    // An empty text is turned into no value, the same answer as having no player.
    if (info.isEmpty()) return std::nullopt;
    return info;
}

std::optional<QString> AppBridgeServices::playRecordsForPages() {
    if (!m_records) return std::nullopt;
    return m_records->fetechPlayRecordsForJSAndFeedback(isSignedIn.load(), false);
}

void AppBridgeServices::deletePlayRecord(const QString& albumId, const QString& tvId) {
    if (m_records) m_records->deletePlayRecordWithAlbumId(albumId, tvId);
}

void AppBridgeServices::sendPerformanceStatistics(const QString& text) {
    if (m_logger) m_logger->sendPerformanceStatisticsLog(text);
}

QString AppBridgeServices::pingbackQuery() {
    if (!m_logger) return {};
    // The reset comes before the parameters are read, so the query is built from the state it
    // leaves.
    m_logger->resetPUPingback();
    QVariantMap params = m_logger->pingbackDic();
    // Replaces an "se" entry already in the local map.
    params.insert(QStringLiteral("se"), m_logger->startupid());
    return KWLog::queryString(params);
}

void AppBridgeServices::showAlert(const QString& message, const QString& informative) {
    // The left button's text is empty and the user's choice is not passed back.
    showCustomAlert(message, informative, QString(), QStringLiteral("确定"), 2);
}

// Returns false without a handler, otherwise the handler's own answer.
bool AppBridgeServices::openUrl(const QUrl& url) { return m_linkHandler && m_linkHandler(url); }
