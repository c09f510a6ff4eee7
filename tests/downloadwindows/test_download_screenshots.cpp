// Saves pictures of the download windows, drawn from each theme, into
// $MC_SCREENSHOT_DIR (skipped when it is not set).

#include "download/windows/DownloadPopupWindowController.h"
#include "download/windows/DownloadSetting.h"
#include "download/windows/DownloadThemeManager.h"
#include "download/windows/OfflineDownloadController.h"
#include "download/windows/VarietyDownloadManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/ThemeManager.h"
#include "tests/downloadwindows/OfflineTestSource.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "ui/ModalWindow.h"

#include <QDir>
#include <QJsonDocument>
#include <QTimer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Puts the download windows into fixed sample states and writes each as a PNG. For both themes it
// saves the offline page filled, with its filter open and empty, then the settings window; the two
// choosers follow once, after that loop. Data comes from in-memory sources and canned replies. The
// shared helper shows a widget, waits with a condition that never holds so that pending painting
// can happen, then grabs it, and reports a null image or a failed write as false.
bool save(QWidget* w, const QString& dir, const QString& name) {
    w->show();
    waitFor([] { return false; }, 200);
    const QImage shot = w->grab().toImage();
    return !shot.isNull() && shot.save(QDir(dir).filePath(name));
}

// The two albums cover both group texts: a1 has type 1 and a total of 40, a2 has type 2 and a
// total of 0, which leaves the total out. The entry under "m" has no album record. The two byte
// counts are file size, then loaded size.
void fill(OfflineTestSource& s) {
    constexpr qint64 MB = 1000 * 1000;
    s.albums["a1"] = {QStringLiteral("山河故事"), 1, 40};
    s.albums["a2"] = {QStringLiteral("周末欢乐秀"), 2, 0};
    s.add("a1", "11", QStringLiteral("山河故事 第1集"), 6, 420 * MB, 420 * MB, 2, 30);
    s.add("a1", "12", QStringLiteral("山河故事 第2集"), 5, 418 * MB, 250 * MB, 2, 29);
    s.add("a1", "13", QStringLiteral("山河故事 第3集"), 1, 421 * MB, 0, 2, 28);
    s.add("a2", "21", QStringLiteral("2024-03-15 春日特辑"), 2, 1250 * MB, 310 * MB, 6, 20);
    s.add("a2", "22", QStringLiteral("2024-03-08 开春游戏"), 4, 980 * MB, 120 * MB, 6, 19);
    s.add("m", "31", QStringLiteral("远方的灯塔"), 5, 1800 * MB, 900 * MB, 1, 10);
    s.speed = 1536;
}

}  // namespace

TEST(DownloadWindowScreenshots, SavedWhenAsked) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    // An empty value counts as unset. The skip leaves the test body, so nothing below runs.
    if (dir.isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    // mkpath also succeeds when the folder is already there.
    ASSERT_TRUE(QDir().mkpath(dir));
    isNewVersionRun.store(false);
    for (const QString& themeName : {QStringLiteral("BlackTheme"), QStringLiteral("WhiteTheme")}) {
        // The objects are declared in the order they depend on each other. They are destroyed in
        // reverse, so the page goes before the source and themes it was built from.
        ThemeManager theme;
        theme.changeTheme(themeName, false);
        DownloadThemeManager downloadTheme(theme);
        OfflineTestSource source;
        fill(source);
        OfflineDownloadController page(source, downloadTheme, {}, {});
        page.root()->resize(1000, 560);
        page.refreshCategoryFilterItemsArray();
        page.setDataWithNeedsDisplay();
        // Here the loaded bytes come before the total, the reverse of fill(). Entry 31 goes from
        // 900 MB to 1100 MB of 1800 MB, about 61 percent.
        page.recordProgressed("m", "31", 1'100'000'000, 1'800'000'000);
        page.myTableView()->viewAtRow(2)->highlight();
        EXPECT_TRUE(save(page.root(), dir, "offline-page-" + themeName + ".png"));
        // Opened only after the first picture, so the two files show the same page without and
        // with the filter.
        page.speedView()->categoryFilterButtonClicked();
        EXPECT_TRUE(save(page.root(), dir, "offline-page-filter-" + themeName + ".png"));

        OfflineTestSource empty;
        OfflineDownloadController emptyPage(empty, downloadTheme, {}, {});
        emptyPage.root()->resize(1000, 560);
        emptyPage.setDataWithNeedsDisplay();
        EXPECT_TRUE(save(emptyPage.root(), dir, "offline-page-empty-" + themeName + ".png"));

        // Must come before applyStoredSettings(), which lights the buttons from these values.
        setDownloadSettings({{"downloadBitStream", 4}, {"concurrenceDownloadNum", 3}, {"autoDownload", true}, {"downloadNotify", false}});
        DownloadSetting settings{DownloadWindowServices{}};
        settings.applyStoredSettings();
        EXPECT_TRUE(save(settings.window(), dir, "download-settings-" + themeName + ".png"));
        // Nothing of it in the desktop style's default looks.
        EXPECT_EQ(Screenshots::defaultLookPatches(Screenshots::grab(settings.window())), 0);
        // save() leaves its window on screen, so it is hidden before the next theme's turn.
        settings.window()->hide();
    }

    QVariantList videos;
    // Episode 60 is marked for purchase and 62 has mdown set. With the preselected 75 they all
    // fall in the range 51-100.
    for (int k = 1; k <= 120; ++k)
        videos.append(QVariantMap{{"album_id", 1}, {"tv_id", k}, {"is_purchase", k == 60 ? 1 : 0}, {"mdown", k == 62}});
    DownloadPopupWindowController chooser{DownloadWindowServices{}};
    chooser.whichType = 1;
    chooser.dicVideoInfo = {{"name", QStringLiteral("山河故事")}, {"video_list", QVariantMap{{"video", videos}}}};
    // Inserted before the buttons are laid out, so the selection is already there when they are
    // made.
    chooser.buttonsHasSelected.insert(75);
    chooser.showWindow();
    chooser.fileNameLable()->setText(QStringLiteral("山河故事(更新120集/共140集)"));
    chooser.putAllButtons(120);
    // The handler is called directly with its button. 120 episodes make three ranges: 1-50, 51-100
    // and 101-120.
    chooser.buttonSingle(chooser.setButtons().at(2));
    EXPECT_TRUE(save(chooser.window(), dir, "episode-chooser.png"));
    chooser.window()->hide();

    // The dated-programme chooser, its replies from a table.
    const auto json = [](const QVariantMap& m) { return QJsonDocument::fromVariant(m).toJson(QJsonDocument::Compact); };
    QMap<QString, QByteArray> replies;
    // Keys must equal the path of the requested URL exactly; the 6 and 777 are the channelId and
    // sourceCode passed in at the end. The data maps a year to its months.
    replies["/sdlst/6/777/"] = json({{"code", "A00000"}, {"timestamp", "20240315"}, {"count", "96"},
                                     {"data", QVariantMap{{"2023", QVariantList{10, 11, 12}}, {"2024", QVariantList{1, 2, 3}}}}});
    QVariantList march;
    const QStringList titles = {"春日特辑", "开春游戏", "嘉宾返场", "年度回顾", "幕后花絮", "观众来信"};
    // The days run down in twos from 15 to 05 and are padded to two digits; k = 3 gives
    // 2024-03-09, the one with mdown set.
    for (int k = 0; k < titles.size(); ++k)
        march << QVariantMap{{"tvSbtitle", titles[k]}, {"tvYear", QStringLiteral("2024-03-%1").arg(15 - 2 * k, 2, 10, QChar('0'))},
                             {"tvId", 300 + k}, {"vid", "v"}, {"mdown", k == 3}};
    // The last path part is the year and the month without padding: 2024 and 3.
    replies["/sdvlst/6/777/20243/"] = json({{"code", "A00000"}, {"data", march}});
    VarietyDownloadManager variety{DownloadWindowServices{}};
    variety.setFetch([&](const QUrl& url, std::function<void(std::optional<QByteArray>)> done) {
        const auto it = replies.constFind(url.path());
        const std::optional<QByteArray> body = it == replies.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
        // The answer comes from the event loop, after the fetch call has returned. done and body
        // are captured by value because the local variables are gone by then.
        QTimer::singleShot(0, [done, body] { done(body); });
    });
    bool saved = false;
    // Replaces the modal run: the picture is taken while the window is handed over, and the stop
    // response is returned at once instead of waiting for a user.
    variety.setRunWindow([&](ModalWindow* w) -> qint64 {
        waitFor([] { return false; }, 100);
        // This changes only the item's own state; the reload on the next line brings it into the
        // view.
        variety.varietyView()->itemButtons()[1]->varietyItem->setBSelected(true);
        variety.varietyView()->reloadVarietyItemViewWithVariety(variety.variety());
        saved = save(w, dir, "variety-chooser.png");
        return ModalWindow::kStopResponse;
    });
    // Starts the chain of list reply, month reply and window. The replies arrive through timers,
    // so the test has to wait for the outcome below.
    variety.parseVarietyDownloadData({{"sourceCode", "777"}, {"channelId", "6"}, {"albumId", "9"}, {"albumName", "周末欢乐秀"}},
                                     0, false);
    EXPECT_TRUE(waitFor([&] { return variety.canShowWindow(); }));
    EXPECT_TRUE(saved);
}
