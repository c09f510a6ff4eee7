#pragma once

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

// The texts and numbers the download windows show, kept apart from the views
// so that each rule is one function.
namespace DownloadText {

// "%.1fMB  " below 1000 decimal megabytes, else "%.1fGB  ".
QString recordSize(qint64 fileLen);
// The disk taken by all downloads: megabytes below 1024, else gigabytes.
QString diskUse(qint64 bytes);
// Kilobytes per second below 1000, else megabytes per second.
QString averageSpeed(double kilobytesPerSecond);
// The add time in local time, with one trailing blank.
QString addDate(const QDateTime& addTime);

// The bar of a record row in percent, from the bytes themselves, so that
// files under 1 MiB move too.
double rowProgress(qint64 fileLen, qint64 downloadLen);
// A progress report in whole percent; at most 99, since completion is shown
// by the status.
int liveProgress(qint64 fileLen, qint64 downloadLen);

// A trial is free when none was taken or more than seven days have passed.
bool canTrySpeedDownload(const std::optional<QDateTime>& lastTrial, const QDateTime& now);

// "已离线%d集/共%d集" and its kin; empty for a type that is neither 1 nor 2.
QString groupCount(int videoType, int containVideosCount, int totalCount);

// The category names by category id; 32 stands for every id above 31.
const QStringList& categoryNames();

// The confirm button's title for the number of chosen episodes.
QString confirmTitle(quint64 count);

// The series chooser's title line.
QString seriesTitleLine(const QString& name, int episodes, int planned);

}  // namespace DownloadText

// Where the series chooser puts its buttons for n episodes; rectangles are
// bottom-up, relative to the window's frame, of the row's first button.
struct SeriesChooserGeometry {
    int ranges = 0;          // range buttons (0 up to 50 episodes)
    int extraRangeRows = 0;  // range rows beyond the first
    int windowHeight = 0;
    int episodeButtons = 0;  // buttons laid out: n, at most 50
    QRectF firstRange;       // the first range button (ranges only)
    QRectF firstEpisode;     // the first episode button
    static SeriesChooserGeometry forEpisodes(quint64 n);
    // The title of range k (1-based) among `ranges` for n episodes.
    static QString rangeTitle(quint64 k, quint64 n);
};

// The filter drop-down's arrangement for a number of choices.
struct FilterDropdownLayout {
    int background = 0;     // 1, 2 or 3; 0 for no choices
    QList<QPointF> origins; // bottom-up, one per choice
    double maxWidth = 0;
    double maxHeight = 0;
    // `itemSizes` are the choices' measured sizes; `backgroundSizes` those of
    // the three backgrounds.
    static FilterDropdownLayout arrange(const QList<QSizeF>& itemSizes, const QSizeF backgroundSizes[3]);
};
