#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// XML property lists. Mapping: dict <-> QVariantMap, array <-> QVariantList,
// string <-> QString, integer <-> qint64, real <-> double, true/false <-> bool,
// date <-> QDateTime (UTC), data <-> QByteArray.
namespace PropertyList {

std::optional<QVariant> fromXml(const QByteArray& xml);
QByteArray toXml(const QVariant& root);

// Nothing when the file is missing, empty or not a property list.
std::optional<QVariant> readFile(const QString& path);
// Writes atomically (temporary file renamed over the old one). `permissions`
// of 0 keeps the default mode; e.g. 0600 for files holding secrets.
bool writeFile(const QString& path, const QVariant& root, int permissions = 0);

}  // namespace PropertyList
