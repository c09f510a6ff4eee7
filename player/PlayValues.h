#pragma once

#include "Utils.h"

// Readings of loosely typed values (dictionary entries and JSON members) as
// the player needs them. Internal to the player library.

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <cmath>
#include <limits>

namespace PlayValues {

// Leading blanks, an optional sign and the digits after it; 0 without digits.
inline qint64 leadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i).isDigit(); ++i) {
        const int digit = text.at(i).digitValue();
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return negative ? std::numeric_limits<qint64>::min()
                                                                                     : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// A number as its decimal digits (no exponent for whole ids), a text as it stands.
inline QString textOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
    }
    return value.toString();
}

inline QString textOf(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return textOf(QVariant(value.toDouble()));
    if (value.isBool()) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

inline qint64 integerOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return 0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return leadingInteger(value.toString());
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    return value.toLongLong();
}

inline qint64 integerOf(const QJsonValue& value) {
    if (value.isDouble()) return qint64(value.toDouble());
    if (value.isString()) return leadingInteger(value.toString());
    if (value.isBool()) return value.toBool() ? 1 : 0;
    return 0;
}

// A text reads true when it starts (after blanks, a sign and zeros) with Y, T
// or a non-zero digit; a number when it is not 0.
inline bool boolOfText(const QString& text) { return Utils::boolReading(text); }

inline bool boolOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return false;
    if (value.typeId() == QMetaType::QString) return boolOfText(value.toString());
    if (value.typeId() == QMetaType::Double) return value.toDouble() != 0.0;
    return value.toBool();
}

inline bool boolOf(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0.0;
    if (value.isString()) return boolOfText(value.toString());
    return false;
}

}  // namespace PlayValues
