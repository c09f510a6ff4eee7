// The main window, the search and the player as a user meets them: a channel's
// tile played and found again in the history pop-up and the home page's
// "继续观看" row, a keyword of the suggestions picked and its result played, a
// video row of the suggestions played, a film with a pre-roll reopened to
// resume, the offline page and back, the player's keys and quality list, and
// a paid episode's free preview ending in the purchase page, bought there and
// played on.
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
#include "player/overlays/PlayerChrome.h"
#include "player/overlays/PlayerTipsView.h"
#include "player/overlays/PlayControlBar.h"
#include "player/overlays/PlaySlider.h"
#include "player/overlays/PlayerTipsView.h"
#include "player/overlays/PlayerChrome.h"
#include "player/overlays/TitleButtons.h"
#include "player/overlays/QualityChooser.h"
#include "player/overlays/SliderGeometry.h"
#include "search/SearchPopupView.h"
#include "tests/support/Catalogue.h"
#include "ui/ColorTextButton.h"
#include "ui/CustomMainWindow.h"
#include "ui/TitleBar.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrlQuery>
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
    // The tips strip showing the tip `key`.
    PlayerTipsView* waitForTip(const QString& key, int timeoutMs = 20000) {
        return waitForWidget<PlayerTipsView>([key](PlayerTipsView* t) { return t->tipType() == key; }, timeoutMs);
    }
    QLineEdit* searchField() {
        return waitForWidget<QLineEdit>([](QLineEdit* e) { return e->objectName() == "SearchField"; });
    }
    SearchPopupView* suggestionPopup() {
        return waitForWidget<SearchPopupView>([](SearchPopupView* p) { return p->objectName() == "SearchSuggestView"; });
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
    // Starts the program and plays the first tile of a channel row; its title
    // comes back in `title`.
    void startAndPlayFirstTile(QString& title) {
        ASSERT_TRUE(startProgram());
        const QString tile = QStringLiteral(".row:not(.history) .tile");
        ASSERT_TRUE(waitForJs("document.querySelector('" + tile + "') !== null"));
        title = pageText(tile + " .title");
        ASSERT_TRUE(clickInPage(tile));
        ASSERT_TRUE(waitForPlaying(title)) << title.toStdString();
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
    QLineEdit* field = searchField();
    ASSERT_NE(field, nullptr);
    type(field, QStringLiteral("山"));
    SearchPopupView* popup = suggestionPopup();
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

TEST_F(MainWindowJourney, AVideoRowOfTheSuggestionsPlaysThatVideo) {
    ASSERT_TRUE(startProgram());
    QLineEdit* field = searchField();
    ASSERT_NE(field, nullptr);
    type(field, QStringLiteral("山海"));
    SearchPopupView* popup = suggestionPopup();
    ASSERT_NE(popup, nullptr);
    int row = -1;
    ASSERT_TRUE(waitFor([&] {
        const QList<SearchPopupView::Row> rows = popup->sections().value(0).rows;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].mark == QStringLiteral("▶") && popup->rowLabel(0, i) && popup->rowLabel(0, i)->isVisible()) row = i;
        }
        return row >= 0;
    })) << "the suggestions hold a video row";
    const QString name = popup->sections().value(0).rows[row].text;
    click(popup->rowLabel(0, row)->parentWidget());
    ASSERT_TRUE(waitForPlaying(name)) << name.toStdString();
    screenshot("journey-suggested-video-playing");
    EXPECT_FALSE(popup->isVisible());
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

// The offline page on show when the title bar's "换肤" is pressed: its filter
// bar, its column header and the list's empty space all take the new theme.
TEST_F(MainWindowJourney, TheOfflinePageOnShowIsRedrawnInTheThemeSwitchedTo) {
    ASSERT_TRUE(startProgram());
    QPushButton* offline = tab(QStringLiteral("离线"));
    ASSERT_NE(offline, nullptr);
    click(offline);
    ASSERT_TRUE(waitFor([] { return mainWindowController->offlineView() && mainWindowController->offlineView()->isVisible(); }));
    QWidget* page = mainWindowController->offlineView();
    auto* themeButton = waitForWidget<QPushButton>([](QPushButton* b) { return b->text() == "换肤"; });
    ASSERT_NE(themeButton, nullptr);
    struct Spot { const char* part; QPoint at; };
    const Spot spots[] = {{"filter bar", {5, 15}}, {"column header", {5, 52}}, {"empty list", {page->width() / 2, page->height() - 10}}};
    // Every spot light (or dark), as the user sees the page now.
    auto allShaded = [&](bool light) {
        const QImage picture = page->grab().toImage();
        for (const Spot& s : spots) {
            const int v = picture.pixelColor(s.at).lightness();
            if (light ? v < 200 : v > 80) return false;
        }
        return true;
    };
    auto shades = [&] {
        const QImage picture = page->grab().toImage();
        QStringList out;
        for (const Spot& s : spots) out << QStringLiteral("%1 %2").arg(QLatin1String(s.part), picture.pixelColor(s.at).name());
        return out.join(", ").toStdString();
    };
    ASSERT_TRUE(waitFor([&] { return allShaded(false); })) << shades();
    for (const bool light : {true, false}) {
        click(themeButton);
        EXPECT_TRUE(waitFor([&] { return allShaded(light); }, 5000))
            << (light ? "to the light theme: " : "back to the dark theme: ") << shades();
        screenshot(light ? "offline-page-light" : "offline-page-dark");
    }
}

// Under a display (its own test entry runs it so) the movie after the
// advertisement sometimes stood still at its start.
TEST_F(MainWindowJourney, AFilmWithAPreRollReopenedToResumeGoesOnEachTime) {
    // The free film, which the service opens with a pre-roll advertisement.
    QString tvId;
    for (const QJsonValue& album : sim.catalogue().value("albums").toArray()) {
        if (album.toObject().value("albumName").toString() == QStringLiteral("雪山来信")) {
            tvId = QString::number(album.toObject().value("episodes").toArray().first().toObject().value("tvId").toInteger());
        }
    }
    ASSERT_FALSE(tvId.isEmpty());
    ASSERT_TRUE(startProgram());
    click(tab(QStringLiteral("电影")));
    const QString tile = ".row:not(.history) .tile[data-tvid=\"" + tvId + "\"]";
    ASSERT_TRUE(waitForJs("document.querySelector('" + tile + "') !== null"));
    const auto position = [this] { return player()->krelplayer()->GetCurrentPlayerTime(); };
    for (int opening = 0; opening < 15; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(clickInPage(tile));
        ASSERT_TRUE(waitForPlaying(QStringLiteral("雪山来信")));
        // Positions are kept in whole seconds: left at 2.5 s it resumes at 2 s.
        const qint64 from = position();
        if (opening > 0) {
            EXPECT_GE(from, 2000);
        }
        ASSERT_TRUE(waitFor([&] { return position() > std::max<qint64>(from + 400, 2500); }, 5000))
            << "still at " << position() << " from " << from;
        closePlayer();
    }
}

TEST_F(MainWindowJourney, ThePlayersKeysAndQualityListReachTheEngine) {
    QString title;
    ASSERT_NO_FATAL_FAILURE(startAndPlayFirstTile(title));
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
    // The tip names the quality after "已切换到".
    PlayerTipsView* tip = pwc->chrome()->tips().view();
    ASSERT_TRUE(waitFor([&] {
        return !tip->isHidden() && tip->content().text.startsWith(QStringLiteral("已切换到 ") + otherName + " ");
    })) << tip->content().text.toStdString();
    screenshot("journey-quality-switched-tip");
    EXPECT_FALSE(list->isOpen());
    EXPECT_TRUE(window->windowTitle().contains(title));
}

TEST_F(MainWindowJourney, SignedOutAPaidEpisodesPreviewEndsInThePurchasePageAndBoughtThereItPlaysOn) {
    QJsonObject paid;
    for (const QJsonValue& e : sim.catalogue().value("albums").toArray().first().toObject().value("episodes").toArray()) {
        if (paid.isEmpty() && e.toObject().value("isPurchase").toBool()) paid = e.toObject();
    }
    ASSERT_FALSE(paid.isEmpty());
    const QString tile = ".tile[data-tvid=\"" + Catalogue::idText(paid.value("tvId")) + "\"]";
    ASSERT_TRUE(startProgram());
    click(tab(QStringLiteral("电视剧")));
    ASSERT_TRUE(waitForJs("document.querySelector('" + tile + "') !== null"));
    EXPECT_EQ(pageText(tile + " .mark"), QStringLiteral("VIP"));
    const QString title = pageText(tile + " .title");
    ASSERT_TRUE(clickInPage(tile));
    ASSERT_TRUE(waitForPlaying(title)) << title.toStdString();
    PlayerWindowController* pwc = player();

    // The tip says how long the free preview is.
    PlayerTipsView* tip = waitForTip(QStringLiteral("test_see_begin"));
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->content().text.contains(QStringLiteral(" 6 "))) << tip->content().text.toStdString();
    screenshot("journey-preview-tip");

    // A click on the slider three seconds before the preview's end; the
    // progress tick meets the end there.
    const qint64 end = Catalogue::kPreviewMs;
    PlaySlider* slider = pwc->overlays()->slider();
    ASSERT_TRUE(waitFor([&] { return slider->maxValue() > end; }));
    click(slider, QPoint(qRound(SliderGeometry::xOfTime(double(end - 3000), slider->width(), slider->maxValue())),
                         slider->height() / 2));
    PaidGate& gate = pwc->paidGate();
    ASSERT_TRUE(waitFor([&] { return gate.isShown(); }, 30000)) << pwc->krelplayer()->GetCurrentPlayerTime();
    const qint64 stopped = pwc->krelplayer()->GetCurrentPlayerTime();
    EXPECT_GE(stopped, end);
    EXPECT_EQ(QUrlQuery(gate.pageUrl()).queryItemValue(QStringLiteral("source")), QStringLiteral("2"));
    EXPECT_NE(waitForTip(QStringLiteral("test_see_end")), nullptr);
    EXPECT_EQ(pwc->GetPlayerCoreState(), KrelPlayer::kCorePaused);
    screenshot("journey-preview-purchase-page");

    // Bought on the service's order page the purchase page leads to.
    ASSERT_TRUE(clickInView(gate.webView(), QStringLiteral("#buy")));
    ASSERT_TRUE(waitFor([&] { return gate.webView()->url().path() == QStringLiteral("/order/vod.action"); }));
    ASSERT_TRUE(waitForJsIn(gate.webView(), QStringLiteral("document.getElementById('pay')")));
    screenshot("journey-preview-order-page");
    ASSERT_TRUE(clickInView(gate.webView(), QStringLiteral("#pay")));

    // The episode plays on from the second it stopped at, past the preview's end.
    ASSERT_TRUE(waitFor([&] {
        return !gate.isShown() && pwc->GetPlayerState() == KrelPlayer::kStateMoviePlaying &&
               pwc->GetPlayerCoreState() == KrelPlayer::kCorePlaying && pwc->krelplayer()->GetCurrentPlayerTime() > end + 1500;
    }, 30000)) << pwc->krelplayer()->GetCurrentPlayerTime();
    EXPECT_EQ(pwc->playinfo()->playTime(), QString::number(stopped / 1000));
    EXPECT_TRUE(pwc->playerWindow()->windowTitle().contains(title));
    screenshot("journey-preview-bought-plays-on");
}

// The player's dialogs, its settings and its feedback form, open over the
// player window wherever it stands, not in the middle of the screen.
TEST_F(MainWindowJourney, ThePlayersDialogsOpenOverThePlayerWindow) {
    QString title;
    ASSERT_NO_FATAL_FAILURE(startAndPlayFirstTile(title));
    PlayerWindowController* pwc = player();
    PlayerWindow* window = pwc->playerWindow();
    // Off the screen's middle, and small enough for the dialogs to fit beside it.
    const QRect area = window->screen()->availableGeometry();
    window->setGeometry(QRect(area.topLeft() + QPoint(8, 12), QSize(640, 440)));
    ASSERT_TRUE(waitFor([&] { return window->geometry().topLeft() == area.topLeft() + QPoint(8, 12); }));

    struct Dialog {
        const char* title;
        QWidget* button;
    };
    for (const Dialog& d : {Dialog{"播放设置", pwc->overlays()->controlBar()->setButton()},
                            Dialog{"意见反馈", pwc->chrome()->titleButtons().feedbackButton()}}) {
        SCOPED_TRACE(d.title);
        window->activateWindow();
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; }));
        QRect placed;
        const QString name = QString::fromUtf8(d.title);
        whenShown<QWidget>([name](QWidget* w) { return w->isWindow() && w->windowTitle() == name; },
                           [&](QWidget* w) {
                               placed = w->frameGeometry();
                               screenshot(QStringLiteral("journey-dialog-over-player-") + name);
                               w->close();
                           });
        ASSERT_NE(d.button, nullptr);
        click(d.button);
        ASSERT_TRUE(waitFor([&] { return stepsDone(); }));
        ASSERT_FALSE(placed.isEmpty());
        EXPECT_LE((placed.center() - window->frameGeometry().center()).manhattanLength(), 4)
            << placed.x() << "," << placed.y() << " over " << window->x() << "," << window->y();
    }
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
