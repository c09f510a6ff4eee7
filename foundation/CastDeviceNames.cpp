/*
 * Compares device ids in one spelling and tells apart devices that share a name.
 */
#include "foundation/CastDeviceNames.h"

#include <QHash>
#include <QVariantMap>

QString CastDeviceNames::key(const QString& id) {
    QString k = id.trimmed().toLower();
    if (k.startsWith(QLatin1String("uuid:"))) k = k.mid(5);
    return k;
}

QStringList CastDeviceNames::labels(const QVariantList& entries) {
    const QString name = QStringLiteral("deviceName");
    QHash<QString, int> uses;
    // Counted first, since a name's first entry must already know whether it recurs.
    for (const QVariant& v : entries) ++uses[v.toMap().value(name).toString()];
    QStringList out;
    for (const QVariant& v : entries) {
        const QVariantMap m = v.toMap();
        const QString shown = m.value(name).toString();
        if (uses.value(shown) < 2) {
            out << shown;
            continue;
        }
        // Two entries "TV", one with UDN "uuid:12-ABcd", give "12-abcd", then "12abcd" and the
        // label "TV (ABCD)".
        QString id = key(m.value(QStringLiteral("deviceUDN")).toString());
        if (id.isEmpty()) id = key(m.value(QStringLiteral("deviceUUID")).toString());
        id.remove(QLatin1Char('-'));
        out << QStringLiteral("%1 (%2)").arg(shown, id.right(4).toUpper());
    }
    return out;
}
