/*
 * Thin wrappers over Qt's MD5 and Base64 functions, with no state of their own.
 */
#include "platform/Crypto.h"

#include <QCryptographicHash>

namespace Crypto {

QString md5Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString md5Hex(const QString& utf8Text) {
    return md5Hex(utf8Text.toUtf8());
}

QByteArray base64Encode(const QByteArray& data) {
    return data.toBase64();
}

QByteArray base64Decode(const QByteArray& text) {
    // By default Qt skips characters outside the alphabet; this option makes one bad character
    // reject the whole text.
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return QByteArray();
    return std::move(result.decoded);
}

}  // namespace Crypto
