// The texts and layout numbers of the download windows.

#include "download/windows/DownloadFormats.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Calls the text, progress and trial helpers of DownloadText and the layout helpers of the episode
// chooser and the filter dropdown with plain values and compares the results with fixed
// expectations. No window is built, so a failure points at the helper itself. The table-driven
// tests append the input to the message, which tells which row broke. Their rows sit around the
// limits where a unit, a row count or a background changes, so moving a limit in a helper means
// moving the rows on both sides of it.
struct SizeCase {
    qint64 bytes;
    const char* record;
    const char* disk;
};

// recordSize goes over to GB at 1,000,000,000 bytes and diskUse only at 1,024,000,000, yet both
// divide by decimal units. So 1,000,000,000 bytes read 1.0GB in one and 1000.0MB in the other. The
// two trailing blanks are part of the text.
TEST(DownloadTexts, SizesSwitchUnitsAtTheirOwnLimits) {
    const SizeCase cases[] = {
        {0, "0.0MB  ", "0.0MB  "},
        {999'900'000, "999.9MB  ", "999.9MB  "},
        {1'000'000'000, "1.0GB  ", "1000.0MB  "},
        {1'023'900'000, "1.0GB  ", "1023.9MB  "},
        {1'024'000'000, "1.0GB  ", "1.0GB  "},
        {2'500'000'000, "2.5GB  ", "2.5GB  "},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(DownloadText::recordSize(c.bytes), QString::fromUtf8(c.record)) << c.bytes;
        EXPECT_EQ(DownloadText::diskUse(c.bytes), QString::fromUtf8(c.disk)) << c.bytes;
    }
}

// The unit changes at 1000 KB/s but the divisor is 1024: 1000 / 1024 = 0.977, shown as 0.98MB/s.
TEST(DownloadTexts, SpeedSwitchesToMegabytesAtAThousand) {
    const std::pair<double, const char*> cases[] = {
        {0, "0KB/s  "}, {999, "999KB/s  "}, {1000, "0.98MB/s  "}, {1024, "1.00MB/s  "}, {2560, "2.50MB/s  "}};
    for (const auto& [speed, text] : cases) EXPECT_EQ(DownloadText::averageSpeed(speed), QString::fromUtf8(text)) << speed;
}

TEST(DownloadTexts, AddDateShowsTheLocalClockWithOneBlank) {
    const QDateTime local(QDate(2024, 3, 9), QTime(21, 5, 7), Qt::LocalTime);
    // Going from local time to UTC here lets the expected text hold in whatever time zone the test
    // runs.
    const QDateTime stored = local.toUTC();
    EXPECT_EQ(DownloadText::addDate(stored), QStringLiteral("2024-03-09 21:05:07 "));
    // An invalid date gives an empty text, without the trailing blank.
    EXPECT_EQ(DownloadText::addDate(QDateTime()), QString());
}

// rowProgress keeps fractions and may pass 100, while liveProgress drops them and stops at 99:
// 999,999 of 1,000,000 bytes give 99.9999 and 99, and 11 MiB of 10 give 110 and 99. A file length
// of 0 gives 0 in both instead of a division by zero.
TEST(DownloadProgress, SmallFilesMoveAndReportsStopAt99) {
    struct Case {
        qint64 fileLen, downloadLen;
        double row;
        int live;
    };
    const Case cases[] = {
        {0, 0, 0, 0},                   // size not known yet
        {0, 5000, 0, 0},
        {500'000, 250'000, 50, 50},     // under 1 MiB
        {1'000'000, 999'999, 99.9999, 99},
        {10 << 20, 5 << 20, 50, 50},
        {10 << 20, 10 << 20, 100, 99},  // all bytes, not yet completed
        {10 << 20, 11 << 20, 110, 99},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DownloadText::rowProgress(c.fileLen, c.downloadLen), c.row, 1e-9) << c.fileLen << " " << c.downloadLen;
        EXPECT_EQ(DownloadText::liveProgress(c.fileLen, c.downloadLen), c.live) << c.fileLen << " " << c.downloadLen;
    }
}

TEST(SpeedUpTrial, FreeAfterMoreThanSevenDays) {
    const QDateTime now(QDate(2024, 5, 20), QTime(12, 0), QTimeZone::utc());
    // 604,800 seconds. An age of exactly that still refuses the trial; one second more frees it.
    const qint64 week = 7 * 24 * 3600;
    const std::pair<std::optional<QDateTime>, bool> cases[] = {
        {std::nullopt, true},
        {now.addSecs(-week), false},
        {now.addSecs(-week - 1), true},
        {now.addSecs(-3600), false},
        {now.addSecs(3600), false},  // a clock set back keeps the trial used
    };
    for (const auto& [last, free] : cases)
        EXPECT_EQ(DownloadText::canTrySpeedDownload(last, now), free) << (last ? last->toString().toStdString() : "none");
}

// Type 1 counts in 集 and type 2 in 期; another type gives no text. A total of 0 drops the part
// after the slash.
TEST(DownloadTexts, GroupCountsByVideoType) {
    EXPECT_EQ(DownloadText::groupCount(1, 3, 0), QStringLiteral("已离线3集"));
    EXPECT_EQ(DownloadText::groupCount(1, 3, 40), QStringLiteral("已离线3集/共40集"));
    EXPECT_EQ(DownloadText::groupCount(2, 5, 20), QStringLiteral("已离线5期/共20期"));
    EXPECT_EQ(DownloadText::groupCount(2, 5, 0), QStringLiteral("已离线5期"));
    EXPECT_EQ(DownloadText::groupCount(0, 5, 20), QString());
}

TEST(DownloadTexts, ConfirmTitleCountsUpTo99) {
    const std::pair<quint64, const char*> cases[] = {
        {0, "开始离线"}, {1, "开始离线(1)"}, {99, "开始离线(99)"}, {100, "开始离线(99+)"}, {250, "开始离线(99+)"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(DownloadText::confirmTitle(n), QString::fromUtf8(text)) << n;
}

// When the updated count equals the total, the line says the series is complete; with a total of 0
// it gives just the updated count.
TEST(DownloadTexts, SeriesTitleLine) {
    EXPECT_EQ(DownloadText::seriesTitleLine(QStringLiteral("剧"), 30, 40), QStringLiteral("剧(更新30集/共40集)"));
    EXPECT_EQ(DownloadText::seriesTitleLine(QStringLiteral("剧"), 40, 40), QStringLiteral("剧(40集全)"));
    EXPECT_EQ(DownloadText::seriesTitleLine(QStringLiteral("剧"), 12, 0), QStringLiteral("剧(更新12集)"));
}

TEST(DownloadTexts, CategoryTableHas33Names) {
    const QStringList& names = DownloadText::categoryNames();
    // An assertion, because the indexes below would run past a shorter list.
    ASSERT_EQ(names.size(), 33);
    EXPECT_EQ(names[0], QStringLiteral("全部"));
    EXPECT_EQ(names[2], QStringLiteral("电视剧"));
    EXPECT_EQ(names[31], QStringLiteral("脱口秀"));
    EXPECT_EQ(names[32], QStringLiteral("其他"));
}

// Up to 50 episodes there are no ranges; above that there is one for each started fifty. Five fit
// in a row, and each further row adds 32 to the height: 251 episodes need 6 ranges, so 1 extra row
// and 374 + 32 = 406. In the rows with ranges the episodes start at y = 230, since height and
// offset grow together.
TEST(SeriesChooserGeometry, RangesAndHeightFollowTheEpisodeCount) {
    struct Case {
        quint64 n;
        int ranges, extraRows, height, buttons;
        double episodeY;
        const char* lastRange;
    };
    const Case cases[] = {
        {1, 0, 0, 374, 1, 374 - 106, ""},
        {50, 0, 0, 374, 50, 374 - 106, ""},
        {51, 2, 0, 374, 50, 374 - 144, "51-51"},
        {250, 5, 0, 374, 50, 374 - 144, "201-250"},
        {251, 6, 1, 406, 50, 406 - 176, "251-251"},
        {501, 11, 2, 438, 50, 438 - 208, "501-501"},
    };
    for (const Case& c : cases) {
        const auto g = SeriesChooserGeometry::forEpisodes(c.n);
        EXPECT_EQ(g.ranges, c.ranges) << c.n;
        EXPECT_EQ(g.extraRangeRows, c.extraRows) << c.n;
        EXPECT_EQ(g.windowHeight, c.height) << c.n;
        EXPECT_EQ(g.episodeButtons, c.buttons) << c.n;
        EXPECT_EQ(g.firstEpisode.y(), c.episodeY) << c.n;
        if (c.ranges) {
            EXPECT_EQ(g.firstRange, QRectF(64, c.height - 106, 80, 24)) << c.n;
            // Ranges count from 1, and the last one ends at the episode count, so 51 episodes end
            // with "51-51".
            EXPECT_EQ(SeriesChooserGeometry::rangeTitle(c.ranges, c.n), QString::fromUtf8(c.lastRange)) << c.n;
            EXPECT_EQ(SeriesChooserGeometry::rangeTitle(1, c.n), QStringLiteral("1-50")) << c.n;
        }
    }
    EXPECT_EQ(SeriesChooserGeometry::forEpisodes(0).windowHeight, 0);
}

// The tabled counts up to 5 use one column with steps of 28, 8 uses three columns and 13 or more
// use six, both with steps of 30. The first choice has the largest y. Five choices need two rows
// more than the three that fit in 96, hence 96 + 56.
TEST(FilterDropdownLayout, PlacesChoicesByTheirNumber) {
    const QSizeF backgrounds[3] = {QSizeF(80, 96), QSizeF(200, 130), QSizeF(380, 130)};
    const QSizeF item(30, 16);
    struct Case {
        int n;
        int background;
        double maxHeight;
        QList<QPointF> someOrigins;  // the first ones, in order
        QPointF lastOrigin;
    };
    const Case cases[] = {
        {1, 1, 96, {{25, 68}}, {25, 68}},
        {2, 1, 96, {{25, 68}, {25, 40}}, {25, 40}},
        {3, 1, 96, {{25, 68}, {25, 40}, {25, 12}}, {25, 12}},
        {5, 1, 96 + 56, {{25, 124}, {25, 96}, {25, 68}, {25, 40}}, {25, 12}},
        {8, 2, 130, {{24, 102}, {82, 102}, {142, 102}, {24, 72}, {82, 72}, {142, 72}, {24, 42}}, {82, 42}},
        {13, 3, 130, {{12, 78}, {73, 78}, {133, 78}, {202, 78}, {260, 78}, {318, 78}, {12, 48}}, {12, 18}},
        {31, 3, 204, {{12, 168}}, {12, 18}},
    };
    for (const Case& c : cases) {
        const auto layout = FilterDropdownLayout::arrange(QList<QSizeF>(c.n, item), backgrounds);
        EXPECT_EQ(layout.background, c.background) << c.n;
        // Background numbers start at 1, hence the minus one; 0 is the answer for an empty list.
        EXPECT_EQ(layout.maxWidth, backgrounds[c.background - 1].width()) << c.n;
        EXPECT_EQ(layout.maxHeight, c.maxHeight) << c.n;
        ASSERT_EQ(layout.origins.size(), c.n);
        for (int i = 0; i < c.someOrigins.size(); ++i) EXPECT_EQ(layout.origins[i], c.someOrigins[i]) << c.n << " #" << i;
        EXPECT_EQ(layout.origins.last(), c.lastOrigin) << c.n;
    }
    EXPECT_EQ(FilterDropdownLayout::arrange({}, backgrounds).background, 0);
}

}  // namespace
