#pragma once

#include <QByteArray>
#include <QString>

namespace Crypto {

QString md5Hex(const QByteArray& data);          // 32 lower-case hex digits
QString md5Hex(const QString& utf8Text);
QByteArray base64Encode(const QByteArray& data);
QByteArray base64Decode(const QByteArray& text);  // empty on malformed input

}  // namespace Crypto
