/*
 * Splits whole seconds into clock fields: 3725 gives 1, 2 and 5, so "01:02:05" with Auto but
 * "02:05" with Never.
 */
#include "player/overlays/TimeText.h"

QString timeText(qint64 seconds, TimeTextHours hours) {
    const qint32 s = qint32(seconds);
    const qint32 h = s / 3600;
    const qint32 m = (s - h * 3600) / 60;
    const qint32 r = s % 60;
    if (r == -1) return QString();
    const bool withHours = hours == TimeTextHours::Always || (hours == TimeTextHours::Auto && h != 0);
    if (withHours) return QString::asprintf("%.2d:%.2d:%.2d", h, m, r);
    return QString::asprintf("%.2d:%.2d", m, r);
}
