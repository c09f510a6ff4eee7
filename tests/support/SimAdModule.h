#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The service's advertisements: the pre-roll before the film and the pause
// advertisement offered over paused videos, with the picture and the
// advertiser's page they lead to (served by the module).
namespace SimAds {

inline constexpr qint64 kPauseAdId = 8801;
// The resource the advertisement overlay asks for: the skip panel's picture and address.
inline constexpr const char* kSkipPanelResourcePath = "/mixin/resources/205442612";

// The pre-roll of an album's videos; empty for none (only the film has one).
QJsonObject prerollFor(const QJsonObject& album, const QString& baseUrl);
// The pause advertisements of an album's videos ("pause_ad" of the stream data).
QJsonArray pauseAdsFor(const QJsonObject& album, const QString& baseUrl);

}  // namespace SimAds
