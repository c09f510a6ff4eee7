#pragma once

#include "tests/support/SimModule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <mutex>

// The play-record service ("/apis/velmrc/*rc", "/apis/urc/*rc" and "delall")
// and the favourites service ("getqd", unsubscribe, delete all). State is kept
// per user: a signed-in user by the authorisation cookie, an anonymous one by
// the device id. Uploads name only the episode; the rest of a record comes
// from the catalogue, one record per album (or album source) and user.
class SimPlayRecordModule : public SimModule {
public:
    const char* name() const override { return "playrecord"; }
    std::optional<SimReply> handle(const SimRequest& request, const SimContext& context) override;

    // The state keys of the two kinds of user.
    static QString signedInUser(const QString& authCookie) { return QStringLiteral("auth:") + authCookie; }
    static QString device(const QString& ckuid) { return QStringLiteral("ckuid:") + ckuid; }

    // Play records in the "getrc" shape, newest first.
    QJsonArray records(const QString& user) const;
    void setRecords(const QString& user, const QJsonArray& records);
    // Favourite entries in the "getqd" shape, in list order.
    QJsonArray favourites(const QString& user) const;
    void setFavourites(const QString& user, const QJsonArray& entries);

    // A service record of `tvId` from the catalogue; empty when unknown.
    static QJsonObject recordFor(const QJsonObject& catalogue, const QString& tvId, qint64 playTime, qint64 addtime,
                                 qint64 terminalId = 12);

    // A favourite entry of `tvId` from the catalogue, in the "getqd" shape; empty when unknown.
    static QJsonObject favouriteFor(const QJsonObject& catalogue, const QString& tvId, qint64 subKey, qint32 subType);

private:
    std::optional<SimReply> playRecord(const SimRequest& request, const SimContext& context);
    std::optional<SimReply> favourite(const SimRequest& request);

    mutable std::mutex m_mutex;
    QMap<QString, QJsonArray> m_records;
    QMap<QString, QJsonArray> m_favourites;
};
