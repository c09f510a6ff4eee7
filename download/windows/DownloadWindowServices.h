#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// What the download windows hand on to the rest of the program; app/ fills it.
struct DownloadWindowServices {
    // The request {"task": [task dictionaries]} for the download manager;
    // whoever fills it runs the preparation off the GUI thread.
    std::function<void(const QVariantMap& request)> prepareToDownload;
    // The download-start usage event (count, source text, channel id).
    std::function<void(const QString& count, const QString& source, const QString& channelId)> sendStartDownloadLog;
    // Plays a dictionary through the player controller.
    std::function<void(const QVariantMap& playDic)> playMovieByDic;
    // Opens the membership purchase window modally (pop type, source); left
    // empty while the account windows are not there.
    std::function<qint64(const QString& popType, int source)> showBuyVIPWindow;
    // Whether the download list holds the episode `tvId` already.
    std::function<bool(const QString& tvId)> isDownloaded;
};

// Posted (user info "albumId") when someone without membership chooses a
// members-only download; the main window offers the purchase.
inline const QString kShowBuyVipWindow = QStringLiteral("SHOW_BUY_VIP_WINODW");
// Posted when a chooser opened over a pinned window has closed.
inline const QString kModalWindowClosed = QStringLiteral("modalWindowClosed");

namespace DownloadValues {
// The current user is a member whose membership is in force.
bool isActiveMember();
// A JSON-ish value as a flag: true, a non-zero number, or "1"/"true".
bool flag(const QVariant& v);
// A number or text id as decimal text; empty for anything else.
QString idText(const QVariant& v);
// Posts the purchase request for `albumId` 0.2 s later from the event loop.
void postBuyVipLater(const QString& albumId);
}  // namespace DownloadValues
