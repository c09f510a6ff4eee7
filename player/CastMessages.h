#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The texts of the messages to the service's own television, each with the
// short code that goes with it (-1: none). The fixed parts are the
// television's own spelling, spacing included; what the player puts in is
// written as JSON string content, so a quote or a backslash in a value can
// never end its string early.
namespace CastMessages {

constexpr int kNoShortCode = -1;
constexpr int kClickCode = 50;
constexpr int kGoBackCode = 51;
constexpr int kStepBackCode = 53;
constexpr int kStepForwardCode = 54;
constexpr qint64 kStepMs = 15000;

struct PushVideo {
    QString albumId;
    QString tvId;
    qint64 historyMs = 0;
    QString auth;  // "" when nobody is signed in
    quint64 bitStream = 0;
};

QByteArray pushVideo(const PushVideo& video);
QByteArray goBack();
QByteArray getPosition();
QByteArray sync();
QByteArray click();
// Back and forward differ only in their short code.
QByteArray stepSeek();
QByteArray seekTo(qint64 ms);
QByteArray changeQuality(qint64 bitStream);
QByteArray setVolume(qint64 volume);

// `value` as the content of a JSON string, without the quotes.
QByteArray escaped(const QString& value);

}  // namespace CastMessages
