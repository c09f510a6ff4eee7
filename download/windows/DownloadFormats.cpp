/*
 * Computes the texts, percentages and positions the download windows show. The functions keep no
 * state and depend only on their arguments, apart from the local time zone in addDate, so they can
 * be called in any order. The two layout builders return plain structures for a view to apply,
 * with positions measured from the bottom, so a larger y is higher up. Empty input gives an empty
 * or zero result in most of them, and the exceptions are noted where they occur.
 */
#include "download/windows/DownloadFormats.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace DownloadText {

// The unit is chosen on the whole megabytes before rounding: 1,500,000 bytes give "1.5MB  " and
// 1,500,000,000 give "1.5GB  ". The two trailing blanks belong to the text.
QString recordSize(qint64 fileLen) {
    const double megabytes = double(fileLen) / 1000 / 1000;
    if (qint64(megabytes) >= 1000) return QString::asprintf("%.1fGB  ", megabytes / 1000);
    return QString::asprintf("%.1fMB  ", megabytes);
}

// The limit is 1024 here but 1000 in recordSize: 1,010,000,000 bytes read "1010.0MB  " here and
// "1.0GB  " there.
QString diskUse(qint64 bytes) {
    const float megabytes = float(bytes) / 1000 / 1000;
    if (megabytes < 1024) return QString::asprintf("%.1fMB  ", double(megabytes));
    return QString::asprintf("%.1fGB  ", double(megabytes / 1000));
}

// The switch comes at 1000 but the division is by 1024, so 1000 reads "0.98MB/s  " and 2048 reads
// "2.00MB/s  ".
QString averageSpeed(double kilobytesPerSecond) {
    if (kilobytesPerSecond < 1000) return QString::asprintf("%.fKB/s  ", kilobytesPerSecond);
    return QString::asprintf("%.2fMB/s  ", double(float(kilobytesPerSecond / 1024)));
}

QString addDate(const QDateTime& addTime) {
    if (!addTime.isValid()) return QString();
    return addTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ');
}

// An unknown or zero length gives 0 rather than a division by zero. There is no upper limit: more
// bytes than fileLen give over 100.
double rowProgress(qint64 fileLen, qint64 downloadLen) {
    if (fileLen <= 0) return 0;
    return double(std::max<qint64>(downloadLen, 0)) * 100.0 / double(fileLen);
}

int liveProgress(qint64 fileLen, qint64 downloadLen) {
    if (fileLen <= 0) return 0;
    const qint64 percent = std::max<qint64>(downloadLen, 0) * 100 / fileLen;
    return int(std::min<qint64>(percent, 99));
}

// Exactly seven days (604800 seconds) is not enough yet. A last trial later than `now` gives a
// negative difference and so refuses.
bool canTrySpeedDownload(const std::optional<QDateTime>& lastTrial, const QDateTime& now) {
    if (!lastTrial || !lastTrial->isValid()) return true;
    return lastTrial->secsTo(now) > 7 * 24 * 3600;
}

QString groupCount(int videoType, int containVideosCount, int totalCount) {
    const char* unit = nullptr;
    if (videoType == 1) unit = "集";
    else if (videoType == 2) unit = "期";
    else return QString();
    const QString u = QString::fromUtf8(unit);
    // `%2` stands twice and one arg call fills both: type 1 with 3 of 10 gives "已离线3集/共10集". A
    // total of 0 counts as unknown and drops the second half.
    if (totalCount != 0)
        return QStringLiteral("已离线%1%2/共%3%2").arg(containVideosCount).arg(u).arg(totalCount);
    return QStringLiteral("已离线%1%2").arg(containVideosCount).arg(u);
}

// The position in the list is the category id, so entries may not be removed or reordered; even
// "已废弃" has to keep place 14.
const QStringList& categoryNames() {
    static const QStringList names = {
        QStringLiteral("全部"), QStringLiteral("电影"), QStringLiteral("电视剧"), QStringLiteral("纪录片"),
        QStringLiteral("动漫"), QStringLiteral("音乐"), QStringLiteral("综艺"), QStringLiteral("娱乐"),
        QStringLiteral("游戏"), QStringLiteral("旅游"), QStringLiteral("片花"), QStringLiteral("公开课"),
        QStringLiteral("教育"), QStringLiteral("时尚"), QStringLiteral("已废弃"), QStringLiteral("少儿"),
        QStringLiteral("微电影"), QStringLiteral("体育"), QStringLiteral("奥运"), QStringLiteral("直播"),
        QStringLiteral("广告"), QStringLiteral("生活"), QStringLiteral("搞笑"), QStringLiteral("UGC"),
        QStringLiteral("财经"), QStringLiteral("资讯"), QStringLiteral("汽车"), QStringLiteral("原创"),
        QStringLiteral("军事"), QStringLiteral("母婴"), QStringLiteral("科技"), QStringLiteral("脱口秀"),
        QStringLiteral("其他")};
    return names;
}

QString confirmTitle(quint64 count) {
    if (count == 0) return QStringLiteral("开始离线");
    if (count < 100) return QStringLiteral("开始离线(%1)").arg(count);
    return QStringLiteral("开始离线(99+)");
}

// With 12 episodes of 40 planned the name is followed by "(更新12集/共40集)", with 40 of 40 by
// "(40集全)", and with none planned by "(更新12集)".
QString seriesTitleLine(const QString& name, int episodes, int planned) {
    if (episodes < planned) return QStringLiteral("%1(更新%2集/共%3集)").arg(name).arg(episodes).arg(planned);
    if (planned != 0) return QStringLiteral("%1(%2集全)").arg(name).arg(planned);
    return QStringLiteral("%1(更新%2集)").arg(name).arg(episodes);
}

}  // namespace DownloadText

// Episodes come in ranges of 50, five range buttons to a row. For 300 episodes there are 6 ranges,
// so 1 extra row and a height of 406.
SeriesChooserGeometry SeriesChooserGeometry::forEpisodes(quint64 n) {
    SeriesChooserGeometry g;
    if (n == 0) return g;
    const int ranges = int((n - 1) / 50 + 1);
    g.extraRangeRows = (ranges - 1) / 5;
    g.windowHeight = 374 + 32 * g.extraRangeRows;
    const double h = g.windowHeight;
    if (n <= 50) {
        g.episodeButtons = int(n);
        g.firstEpisode = QRectF(64, h - 106, 40, 24);
    } else {
        g.ranges = ranges;
        g.episodeButtons = 50;
        g.firstRange = QRectF(64, h - 106, 80, 24);
        // The extra height and the extra rows cancel out, so the first episode row stays at y 230:
        // 374 - 144, or 406 - 144 - 32.
        g.firstEpisode = QRectF(64, h - 144 - 32 * g.extraRangeRows, 40, 24);
    }
    return g;
}

// Both arguments must be at least 1, as the unsigned subtractions would wrap at 0. Range 3 of 120
// episodes gives "101-120", the last range ending at n rather than at 150.
QString SeriesChooserGeometry::rangeTitle(quint64 k, quint64 n) {
    const quint64 last = (n - 1) / 50 + 1;
    const quint64 end = k == last ? n : 50 * k;
    return QStringLiteral("%1-%2").arg(50 * k - 49).arg(end);
}

FilterDropdownLayout FilterDropdownLayout::arrange(const QList<QSizeF>& itemSizes, const QSizeF backgroundSizes[3]) {
    FilterDropdownLayout layout;
    const int n = int(itemSizes.size());
    if (n == 0) return layout;
    if (n <= 6) {
        layout.background = 1;
        const QSizeF bg = backgroundSizes[0];
        for (int k = 0; k < n; ++k) {
            double y = 0;
            if (n == 1) y = 68;
            else if (n == 2) y = k == 0 ? 68 : 40;
            else y = 28.0 * (n - k) - 16;
            layout.origins.append(QPointF((bg.width() - itemSizes[k].width()) / 2, y));
        }
        layout.maxWidth = bg.width();
        // The first background is as high as three rows need; each further row adds 28, so five
        // choices add 56.
        layout.maxHeight = n <= 3 ? bg.height() : bg.height() + 28.0 * n - 84;
    } else if (n <= 12) {
        layout.background = 2;
        const QSizeF bg = backgroundSizes[1];
        static const double xs[3] = {142, 24, 82};
        static const double ys[4] = {102, 72, 42, 12};
        // m counts from 1, so m % 3 runs 1, 2, 0 and picks x 24, 82, 142 from left to right. The
        // 7th choice gets x 24 in the third row, y 42.
        for (int m = 1; m <= n; ++m) layout.origins.append(QPointF(xs[m % 3], ys[(m + 2) / 3 - 1]));
        layout.maxWidth = bg.width();
        layout.maxHeight = bg.height();
    } else {
        layout.background = 3;
        const QSizeF bg = backgroundSizes[2];
        static const double xs[6] = {12, 73, 133, 202, 260, 318};
        const int rows = (n + 5) / 6;
        // Filled by rows from the top, with the last row at y 18. Thirteen choices make 3 rows at
        // 78, 48 and 18.
        for (int i = 0; i < n; ++i) layout.origins.append(QPointF(xs[i % 6], 30.0 * rows - 12 - 30.0 * (i / 6)));
        layout.maxWidth = bg.width();
        layout.maxHeight = rows <= 4 ? bg.height() : 30.0 * rows + 24;
    }
    return layout;
}
