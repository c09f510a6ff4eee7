#pragma once

#include "mainwindow/JSBridgeServices.h"

#include <QPointer>

#include <functional>

class KWLog;
class PlayRecordDBManager;
class PlayerController;

// The script bridge's reach into playback, the play records, the usage logger,
// the custom alert and the link policy.
class AppBridgeServices : public JSBridgeServices {
public:
    using LinkHandler = std::function<bool(const QUrl&)>;

    AppBridgeServices(PlayerController* player, PlayRecordDBManager* records, KWLog* logger);

    // Until one is set, no address is opened.
    void setLinkHandler(LinkHandler handler) { m_linkHandler = std::move(handler); }

    void playMovieByDic(const QVariantMap& dictionary) override;
    std::optional<QString> currentPlayVideoInfo() override;
    std::optional<QString> playRecordsForPages() override;
    void deletePlayRecord(const QString& albumId, const QString& tvId) override;
    void sendPerformanceStatistics(const QString& text) override;
    QString pingbackQuery() override;
    void showAlert(const QString& message, const QString& informative) override;
    bool openUrl(const QUrl& url) override;

private:
    QPointer<PlayerController> m_player;
    PlayRecordDBManager* m_records;
    KWLog* m_logger;
    LinkHandler m_linkHandler;
};
