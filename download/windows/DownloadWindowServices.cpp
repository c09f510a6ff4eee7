/*
 * Helpers that read loosely typed values as flags or ids, check membership and post a delayed
 * purchase request.
 */
#include "download/windows/DownloadWindowServices.h"

#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QTimer>

namespace DownloadValues {

bool isActiveMember() { return ::isActiveMember(currentUser().get()); }

// Text must be "true" or a non-zero whole number: "2" is true, "yes" and "0.5" are false, though a
// numeric 0.5 is true.
bool flag(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::QString: {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s.toLongLong() != 0;
    }
    default: return v.canConvert<double>() && v.toDouble() != 0;
    }
}

// Whole numbers print without a fraction or exponent, so 123.0 becomes "123".
QString idText(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    if (v.canConvert<double>() && v.isValid() && !v.isNull()) {
        const double d = v.toDouble();
        if (d == double(qint64(d))) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    return QString();
}

void postBuyVipLater(const QString& albumId) {
    QTimer::singleShot(200, QCoreApplication::instance(), [albumId] {
        NotificationCenter::defaultCenter().post(kShowBuyVipWindow, nullptr, {{QStringLiteral("albumId"), albumId}});
    });
}

}  // namespace DownloadValues
