#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>

// Readings of dictionary values that arrive as texts (the player) or as JSON
// numbers (the service). JSON null and a missing key are no value.
namespace RecordValues {

bool isNone(const QVariant& value);
// A text unchanged, a number as its decimal text; null for no value.
QString textOf(const QVariant& value);
// A number truncated, a text by its leading integer; 0 without one.
qint64 integerOf(const QVariant& value);
double doubleOf(const QVariant& value);
// Non-zero numbers; texts starting with a non-zero integer or Y/y/T/t.
bool boolOf(const QVariant& value);

inline QString textOf(const QJsonValue& value) { return textOf(value.toVariant()); }
inline qint64 integerOf(const QJsonValue& value) { return integerOf(value.toVariant()); }
inline bool boolOf(const QJsonValue& value) { return boolOf(value.toVariant()); }

}  // namespace RecordValues
