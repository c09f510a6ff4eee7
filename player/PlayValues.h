#pragma once

#include "foundation/Utils.h"
#include "platform/NumberValues.h"

// Readings of loosely typed values (dictionary entries and JSON members) as
// the player needs them. Internal to the player library.

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <cmath>
#include <optional>

namespace PlayValues {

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

// A whole number of T; nothing when the value is missing, not a number or
// out of T's range (a number from the network can be anything).
template <typename T = qint64>
std::optional<T> integerIn(const QVariant& value) {
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return Numbers::narrowed<T>(Utils::integerReading(value.toString()));
    return NumberValues::numberIn<T>(value);
}

template <typename T = qint64>
std::optional<T> integerIn(const QJsonValue& value) {
    if (value.isString()) return Numbers::narrowed<T>(Utils::integerReading(value.toString()));
    return NumberValues::numberIn<T>(value);
}

// As integerIn, 0 for missing.
inline qint64 integerOf(const QVariant& value) { return integerIn(value).value_or(0); }
inline qint64 integerOf(const QJsonValue& value) { return integerIn(value).value_or(0); }

// A text reads as Utils::boolReading; a number is true when it is not 0.
inline bool boolOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return false;
    if (value.typeId() == QMetaType::QString) return Utils::boolReading(value.toString());
    if (value.typeId() == QMetaType::Double) return value.toDouble() != 0.0;
    return value.toBool();
}

inline bool boolOf(const QJsonValue& value) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0.0;
    if (value.isString()) return Utils::boolReading(value.toString());
    return false;
}

}  // namespace PlayValues
