// The main window, the search and the player as a user meets them: a channel's
// tile played and found again in the history pop-up and the home page's
// "继续观看" row, a suggestion picked and its result played, the offline page
// and back, and the player's keys and quality list.
#include "tests/journeys/Journey.h"

#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/HistoryPanel.h"
#include "mainwindow/MainWindowController.h"
#include "player/PlayerController.h"
#include "player/PlayerEngine.h"
#include "player/PlayerWindow.h"
#include "player/PlayerWindowController.h"
#include "player/overlays/OverlayFrame.h"
#include "player/overlays/PlayControlBar.h"
#include "player/overlays/QualityChooser.h"
#include "search/SearchPopupView.h"
#include "ui/ColorTextButton.h"
#include "ui/CustomMainWindow.h"
#include "ui/TitleBar.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineView>

namespace {

class MainWindowJourney : public Journey {
protected:
    PlayerWindowController* player() const {
        return playerController ? playerController->playerWindowController() : nullptr;
    }
    // The player window shows `title` and its engine plays the movie.
    bool waitForPlaying(const QString& title, int timeoutMs = 30000) {
        return waitFor(
            [&] {
                PlayerWindowController* pwc = player();
                return pwc && pwc->playerWindow()->isVisible() && pwc->playerWindow()->windowTitle().contains(title) &&
                       pwc->GetPlayerState() == KrelPlayer::kStateMoviePlaying && pwc->krelplayer() &&
                       pwc->krelplayer()->GetCurrentBitStream() > 0;
            },
            timeoutMs);
    }
    QPushButton* tab(const QString& name) {
        return waitForWidget<QPushButton>([name](QPushButton* b) { return b->text() == name; });
    }
    // The text of the page's first element matching `selector`.
    QString pageText(const QString& selector) {
        return runJs(QStringLiteral("(function(){var e=document.querySelector('%1');return e?e.textContent:'';})()")
                         .arg(selector))
            .toString();
    }
    void closePlayer() {
        PlayerWindowController* pwc = player();
        ASSERT_NE(pwc, nullptr);
        click(pwc->playerWindow()->titleBar()->closeButton());
        ASSERT_TRUE(waitFor([&] { return !pwc->playerWindow()->isVisible(); }));
    }
    // Typed as an input method hands characters over.
    static void type(QWidget* field, const QString& text) {
        field->setFocus();
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(field, &release);
        }
    }
};

TEST_F(MainWindowJourney, AChannelsTilePlaysAndComesBackInTheHistoryPopUpAndTheContinueRow) {
    ASSERT_TRUE(startProgram());
    click(tab(QStringLiteral("电视剧")));
    ASSERT_TRUE(waitFor([] { return mainWindowController->currentChannelType() == 2; }));
    const QString tile = QStringLiteral(".row:not(.history) .tile");
    ASSERT_TRUE(waitForJs("document.querySelector('" + tile + "') !== null"));
    const QString title = pageText(tile + " .title");
    const QString tvId = runJs("document.querySelector('" + tile + "').getAttribute('data-tvid')").toString();
    ASSERT_FALSE(title.isEmpty());
    ASSERT_TRUE(clickInPage(tile));
    ASSERT_TRUE(waitForPlaying(title)) << title.toStdString();
    screenshot("journey-channel-tile-playing");
    closePlayer();

    // The history pop-up lists it.
    click(mainWindowController->historyButton());
    HistoryView* history = waitForWidget<HistoryView>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitFor([&] {
        return textsIn(history).join('\n').contains(FavouriteAndPlayHistoryViewController::rowTitle(title));
    })) << textsIn(history).join('\n').toStdString();
    screenshot("journey-history-popup");

    // The home page's "继续观看" row shows it.
    click(tab(QStringLiteral("推荐")));
    ASSERT_TRUE(waitForJs("document.querySelector('.row.history .tile[data-tvid=\"" + tvId + "\"]') !== null"));
    EXPECT_EQ(pageText(".row.history h2"), QStringLiteral("继续观看"));
}

TEST_F(MainWindowJourney, ASuggestionPickedRunsItsSearchAndAResultPlays) {
    ASSERT_TRUE(startProgram());
    QLineEdit* field = waitForWidget<QLineEdit>([](QLineEdit* e) { return e->objectName() == "SearchField"; });
    ASSERT_NE(field, nullptr);
    type(field, QStringLiteral("山"));
    SearchPopupView* popup =
        waitForWidget<SearchPopupView>([](SearchPopupView* p) { return p->objectName() == "SearchSuggestView"; });
    ASSERT_NE(popup, nullptr);
    type(field, QStringLiteral("海"));
    // The rows of the newest word, at their height, and their texts.
    ASSERT_TRUE(waitFor([&] {
        QLabel* first = popup->rowLabel(0, 0);
        return first && first->isVisible() && first->text().contains(QStringLiteral("山海")) &&
               popup->height() >= 28 * popup->sections().value(0).rows.size();
    })) << popup->height();
    const QString word = popup->rowLabel(0, 0)->text();
    screenshot("journey-search-suggestions");
    click(popup->rowLabel(0, 0)->parentWidget());
    ASSERT_TRUE(waitForJs("location.href.indexOf('pageType=search') >= 0 && document.querySelector('.tile') !== null"));
    EXPECT_EQ(field->text(), word);
    EXPECT_FALSE(popup->isVisible());
    const QString title = pageText(".tile .title");
    ASSERT_TRUE(clickInPage(".tile"));
    ASSERT_TRUE(waitForPlaying(title)) << title.toStdString();
}

TEST_F(MainWindowJourney, TheOfflinePageKeepsTheTabsThatLeadBackToAChannel) {
    ASSERT_TRUE(startProgram());
    QPushButton* offline = tab(QStringLiteral("离线"));
    ASSERT_NE(offline, nullptr);
    click(offline);
    ASSERT_TRUE(waitFor([] { return mainWindowController->offlineView() && mainWindowController->offlineView()->isVisible(); }));
    screenshot("journey-offline-page");
    QPushButton* films = tab(QStringLiteral("电影"));
    ASSERT_NE(films, nullptr) << "the tabs stay over the offline page";
    click(films);
    ASSERT_TRUE(waitFor([] { return mainWindowController->currentChannelType() == 3 || mainWindowController->webView()->isVisible(); }));
    EXPECT_TRUE(mainWindowController->webView()->isVisible());
    EXPECT_FALSE(mainWindowController->offlineView()->isVisible());
    ASSERT_TRUE(waitForJs("document.querySelector('.tile') !== null"));
}

TEST_F(MainWindowJourney, ThePlayersKeysAndQualityListReachTheEngine) {
    ASSERT_TRUE(startProgram());
    const QString tile = QStringLiteral(".row:not(.history) .tile");
    ASSERT_TRUE(waitForJs("document.querySelector('" + tile + "') !== null"));
    const QString title = pageText(tile + " .title");
    ASSERT_TRUE(clickInPage(tile));
    ASSERT_TRUE(waitForPlaying(title)) << title.toStdString();
    PlayerWindowController* pwc = player();
    PlayerWindow* window = pwc->playerWindow();

    // Space pauses and plays again.
    for (int core : {KrelPlayer::kCorePaused, KrelPlayer::kCorePlaying}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(window, &release);
        ASSERT_TRUE(waitFor([&] { return pwc->GetPlayerCoreState() == core; })) << core;
    }

    // The quality list: another stream chosen there is the one the engine plays, and the button says so.
    OverlayFrame* frame = pwc->overlays();
    ColorTextButton* button = frame->controlBar()->bitStreamButton();
    const int before = pwc->krelplayer()->GetCurrentBitStream();
    click(button);
    DefinitionViewController* list = frame->qualityList();
    ASSERT_TRUE(waitFor([&] { return list->isOpen(); }));
    // The list is filled once the player has handled its start, which may
    // come just after the engine reports that it plays.
    DefinitionItem* other = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (DefinitionItem* item : list->definitionItems()) {
            if (item->bitId() > 0 && item->bitId() != before) other = item;
        }
        return other != nullptr;
    })) << "the simulator offers a second stream";
    const QString otherName = other->textContent();
    const int otherId = int(other->bitId());
    screenshot("journey-quality-list");
    click(other);
    ASSERT_TRUE(waitFor([&] { return pwc->krelplayer()->GetCurrentBitStream() == otherId; }));
    ASSERT_TRUE(waitFor([&] { return button->title() == otherName; })) << button->title().toStdString();
    EXPECT_FALSE(list->isOpen());
    EXPECT_TRUE(window->windowTitle().contains(title));
}

// The control bar's casting button opens the television-device window, which
// the program loads from its plug-in in the plug-ins folder; its close
// button closes it and the video plays on.
TEST_F(MainWindowJourney, TheCastingButtonOpensTheDeviceWindowFromItsPlugIn) {
    ASSERT_TRUE(startProgram());
    const QString tile = QStringLiteral(".row:not(.history) .tile");
    ASSERT_TRUE(waitForJs("document.querySelector('" + tile + "') !== null"));
    const QString title = pageText(tile + " .title");
    ASSERT_TRUE(clickInPage(tile));
    ASSERT_TRUE(waitForPlaying(title)) << title.toStdString();
    PlayerWindowController* pwc = player();

    QStringList shown;
    const auto isDeviceWindow = [](QWidget* w) {
        if (!w->isWindow()) return false;
        for (QLabel* label : w->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == QStringLiteral("选择要投屏的设备（电视与电脑需在同一网络）")) return true;
        }
        return false;
    };
    whenShown<QWidget>(isDeviceWindow, [this, &shown](QWidget* window) {
        for (QLabel* label : window->findChildren<QLabel*>()) shown << label->text();
        screenshot("journey-device-window");
        // The window's own controls are the plug-in's classes, known here by
        // their names only: the close button is its title bar's picture button.
        QWidget* close = nullptr;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->isVisible() && qstrcmp(w->metaObject()->className(), "ImageButton") == 0 && w->parentWidget() &&
                qstrcmp(w->parentWidget()->metaObject()->className(), "ModalTitleBar") == 0) {
                close = w;
            }
        }
        ASSERT_NE(close, nullptr);
        click(close);
    });
    click(pwc->overlays()->controlBar()->expendScreenButton());
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "no device window";
    EXPECT_TRUE(shown.contains(QStringLiteral("正在搜索可投屏的设备…"))) << shown.join('|').toStdString();
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("/plugins/libdevicewindow.so")) << "the window comes from the plug-in";
    EXPECT_TRUE(waitForPlaying(title));
}

}  // namespace
