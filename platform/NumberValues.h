#pragma once

#include "platform/Numbers.h"

#include <QJsonValue>
#include <QVariant>

#include <optional>

// The number a loosely typed value holds, as a whole T, range-checked (see
// Numbers.h). Texts are left to the caller, whose reading rules differ.
namespace NumberValues {

// Nothing for a missing value, a text or other non-number, and a number T
// cannot hold; a bool reads as 0 or 1.
template <typename T = qint64>
std::optional<T> numberIn(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return T(value.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return Numbers::integerOf<T>(value.toDouble());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return Numbers::narrowed<T>(value.toULongLong());
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return Numbers::narrowed<T>(value.toLongLong());
    default:
        return std::nullopt;
    }
}

template <typename T = qint64>
std::optional<T> numberIn(const QJsonValue& value) {
    if (value.isDouble()) return Numbers::integerOf<T>(value.toDouble());
    if (value.isBool()) return T(value.toBool() ? 1 : 0);
    return std::nullopt;
}

}  // namespace NumberValues
