// Saves pictures of the main window with the search field's suggestions and
// its hot and recent searches open, in each theme, into $MC_SCREENSHOT_DIR
// (skipped when it is not set). Run under a display (xvfb-run) to see the
// page behind them as well.
#include "tests/mainwindow/LaunchFixture.h"
#include "foundation/ThemeManager.h"
#include "mainwindow/MainWindowController.h"
#include "search/SearchFieldController.h"
#include "tests/support/Screenshots.h"
#include "ui/CustomMainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

using SearchScreenshots = LaunchTest;

// Saved, and nothing of it in the desktop style's default looks.
void expectShownAndSaved(QWidget* window, const QString& dir, const QString& file) {
    const QImage shot = Screenshots::grab(window);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(file))) << file.toStdString();
    EXPECT_EQ(Screenshots::defaultLookPatches(shot), 0) << file.toStdString();
}

TEST_F(SearchScreenshots, SavedWhenAsked) {
    const QString dir = qEnvironmentVariable("MC_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(dir));
    launch();
    ASSERT_TRUE(waitForPage());
    CustomMainWindow* window = mainWindowController->mainWindow();
    SearchFieldController* search = delegate.searchField();
    ASSERT_NE(search, nullptr);
    search->setHintWord(QString::fromUtf8("周末欢乐汇"));
    search->setHotWords({QString::fromUtf8("繁花"), QString::fromUtf8("山海情"), QString::fromUtf8("周末欢乐汇"),
                         QString::fromUtf8("老街寻味")});
    for (const char* word : {"城市夜跑", "纪录片", "海岛露营"}) {
        search->field()->setText(QString::fromUtf8(word));
        search->searchFieldClicked();
    }
    search->resetSearchField();
    // Back to the home page behind the drop-downs.
    mainWindowController->switchToChannel(101);
    waitFor([] { return false; }, 1000);

    for (const char* name : {"BlackTheme", "WhiteTheme"}) {
        ThemeManager theme;
        theme.changeTheme(QString::fromLatin1(name), false);
        mainWindowController->applyTheme(theme);
        search->applyTheme(theme);

        search->field()->clear();
        search->showHistoryView();
        ASSERT_TRUE(waitFor([&] { return search->historyView()->isVisible(); }));
        waitFor([] { return false; }, 500);
        expectShownAndSaved(window, dir, QStringLiteral("search-history-%1.png").arg(QLatin1String(name)));

        search->hidePopups();
        search->field()->setFocus();
        for (const QString& ch : {QString::fromUtf8("欢"), QString::fromUtf8("乐")}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
            QCoreApplication::sendEvent(search->field(), &press);
        }
        ASSERT_TRUE(waitFor([&] { return search->suggestView()->isVisible(); }));
        waitFor([] { return false; }, 500);
        expectShownAndSaved(window, dir, QStringLiteral("search-suggestions-%1.png").arg(QLatin1String(name)));
        search->hidePopups();
    }
}

}  // namespace
