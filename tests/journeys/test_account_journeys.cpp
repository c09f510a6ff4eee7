// Sign-in, the user panel and sign-out as a user meets them, and the
// membership purchase window from the openers a user has.
#include "tests/journeys/Journey.h"

#include "app/AppDelegate.h"

#include "account/windows/LoginButton.h"
#include "download/windows/EpisodeChooserButtons.h"
#include "download/windows/OfflineButtons.h"
#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"
#include "mainwindow/MainWindowController.h"
#include "platform/UserDefaults.h"
#include "tests/support/SimAccountModule.h"
#include "tests/support/SimDownloadModule.h"
#include "ui/ColorTextButton.h"
#include "ui/ModalWindow.h"
#include "ui/SecureTextField.h"
#include "ui/TextField.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

class AccountJourney : public Journey {
protected:
    SimAccountModule* accountSim() const { return dynamic_cast<SimAccountModule*>(sim.module("account")); }
    static bool isWindowNamed(QWidget* w, const char* name) {
        return w->isWindow() && w->objectName() == QLatin1String(name);
    }
    static ColorTextButton* buttonIn(QWidget* root, const char* name) {
        return root->findChild<ColorTextButton*>(QLatin1String(name));
    }
    LoginButton* loginButton() const { return waitForWidget<LoginButton>(); }
    // The QR image service drew a code `width` pixels wide (it draws one for
    // a correctly signed request only).
    bool servedCode(const char* width) const {
        for (const SimExchange& e : sim.exchanges()) {
            if (e.request.path == "/qrcoder" && e.request.params.value("width") == QLatin1String(width) &&
                e.status == 200) {
                return true;
            }
        }
        return false;
    }
    // A code `side` pixels wide shows in `root`.
    static bool shownCode(QWidget* root, int side) {
        for (QLabel* l : root->findChildren<QLabel*>()) {
            if (l->isVisible() && l->width() == side && !l->pixmap().isNull()) return true;
        }
        return false;
    }
    // When the login window shows, the demo account's password is typed there and sent.
    // `title`, when given, gets the window's title as it shows.
    void whenLoginWindowShowsSignInWithPassword(QString* title = nullptr) {
        whenShown<QWidget>([](QWidget* w) { return isWindowNamed(w, "loginWindow"); }, [this, title](QWidget* window) {
            if (title) *title = window->windowTitle();
            auto* account = window->findChild<TextField*>();
            auto* password = window->findChild<SecureTextField*>();
            account->setFocus();
            account->selectAll();
            QTest::keyClicks(account, "demo@ravlo.com");
            password->setFocus();
            QTest::keyClicks(password, "goodpass1");
            screenshot("login-window");
            click(buttonIn(window, "loginArrow"));
        });
    }
    // Signs the demo account in with its password through the login window.
    void signInWithPassword() {
        whenLoginWindowShowsSignInWithPassword();
        click(loginButton());
        ASSERT_TRUE(waitFor([] { return isSignedIn.load(); }, 20000));
    }
    QString cookie() const {
        const auto user = currentUser();
        return user ? user->authcookie().value_or(QString()) : QString();
    }

    // The user panel opened from the login button: its nickname shows and its face is drawn.
    void expectUserPanelWithFace(const QString& nickname) {
        click(loginButton());
        ColorTextButton* logout = waitForWidget<ColorTextButton>([](ColorTextButton* b) { return b->title() == "退出"; });
        ASSERT_NE(logout, nullptr) << "no user panel";
        QWidget* panel = logout->window();
        EXPECT_TRUE(textsIn(panel).contains(nickname)) << textsIn(panel).join('|').toStdString();
        EXPECT_TRUE(waitFor([&] {
            for (QLabel* l : panel->findChildren<QLabel*>()) {
                if (l->isVisible() && l->size() == QSize(56, 56) && !l->pixmap().isNull()) return true;
            }
            return false;
        })) << "no face in the panel";
        EXPECT_FALSE(sim.requestsTo("/face/").empty());
        screenshot("user-panel");
        // Signing out from the panel leaves no session and no cookie.
        click(logout);
        EXPECT_TRUE(waitFor([] { return !isSignedIn.load(); }));
        EXPECT_TRUE(cookie().isEmpty());
    }

    // The login window opened from the title bar's button does what the steps
    // given say; the demo account is then signed in, its panel shows, and it signs out.
    void signInFromTheLoginButtonAndSignOut() {
        click(loginButton());
        ASSERT_TRUE(waitFor([] { return isSignedIn.load(); }, 20000));
        EXPECT_TRUE(stepsDone());
        EXPECT_EQ(cookie(), "cookie-demo");
        ASSERT_TRUE(waitFor([] {
            const auto user = currentUser();
            return user && user->nickName().value_or(QString()) == "演示用户";
        }));
        expectUserPanelWithFace("演示用户");
    }

    // The first episode of the home tile's series picked in its chooser and
    // downloaded; the added alert's "查看列表" then shows the offline page.
    void downloadTheFirstEpisodeFromTheHomeTile() {
        answerAlertsWith(QStringLiteral("查看列表"));
        whenShown<SetButton>([](SetButton* b) { return b->setNum() == 1; }, [this](SetButton* first) {
            click(first);
            click(waitForWidget<PopupConfirmButton>());
        });
        ASSERT_TRUE(clickInPage(R"(.tile[data-tvid="20286110101"] button.download)"));
        ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the series chooser did not open";
    }

    // The purchase window that opened: its page's pop-up type, then closed by its close button.
    void whenPurchaseWindowShows(QString* popType) {
        whenShown<ModalWindow>([](ModalWindow* w) { return w->findChild<QWebEngineView*>() != nullptr; },
                               [this, popType](ModalWindow* w) {
            auto* view = w->findChild<QWebEngineView*>();
            waitFor([&] { return !view->url().isEmpty(); });
            *popType = QUrlQuery(view->url()).queryItemValue("popType");
            // Drawn once its way on to the order page is there.
            auto drawn = std::make_shared<bool>(false);
            waitFor([&] {
                view->page()->runJavaScript("!!document.getElementById('buy')",
                                            [drawn](const QVariant& v) { *drawn = v.toBool(); });
                return *drawn;
            }, 10000);
            EXPECT_TRUE(*drawn) << "the purchase page offers no way on";
            screenshot("purchase-window-" + *popType);
            w->onCloseButtonClicked(nullptr);
        });
    }
};

TEST_F(AccountJourney, PasswordSignInShowsTheUserPanelWithTheFaceAndSignsOut) {
    ASSERT_TRUE(startProgram());
    QString title;
    whenLoginWindowShowsSignInWithPassword(&title);
    signInFromTheLoginButtonAndSignOut();
    EXPECT_EQ(title, QStringLiteral("登录"));
}

TEST_F(AccountJourney, QRCodeSignInConfirmedByTheMobileAppSignsIn) {
    ASSERT_TRUE(startProgram());
    whenShown<QWidget>([](QWidget* w) { return isWindowNamed(w, "loginWindow"); },
                       [](QWidget* window) { click(buttonIn(window, "qrcodeLogin")); });
    whenShown<QWidget>([this](QWidget* w) {
        return isWindowNamed(w, "thirdPartyloginWindow") && !accountSim()->lastToken().isEmpty();
    }, [this](QWidget* window) {
        // The code on show is the image service's, asked for the token's sign-in address.
        EXPECT_TRUE(waitFor([&] { return servedCode("82") && shownCode(window, 82); }))
            << "no code from the QR image service";
        screenshot("login-qrcode");
        // The mobile app scans the code and confirms it.
        accountSim()->confirmToken(accountSim()->lastToken(), "demo@ravlo.com");
    });
    signInFromTheLoginButtonAndSignOut();
}

// Pages the program opens in the default browser.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Signed in, the user panel's QR face shows the code the image service drew
// for the mobile-app sign-in, and its "游戏中心" opens the game site in the
// browser, signed in as the user through the relogin page.
TEST_F(AccountJourney, TheUserPanelShowsTheServicesCodeAndOpensTheGameSiteSignedIn) {
    BrowserCatcher browser;
    QDesktopServices::setUrlHandler("http", &browser, "open");
    QDesktopServices::setUrlHandler("https", &browser, "open");
    ASSERT_TRUE(startProgram());
    signInWithPassword();
    ASSERT_TRUE(waitFor([] {
        const auto user = currentUser();
        return user && user->nickName().value_or(QString()) == "演示用户";
    }));

    click(loginButton());
    ColorTextButton* game = waitForWidget<ColorTextButton>([](ColorTextButton* b) { return b->title() == "游戏中心"; });
    ASSERT_NE(game, nullptr) << "no user panel";
    QWidget* panel = game->parentWidget()->parentWidget();
    // The switch to the QR face: the untitled button at the panel's top right.
    ColorTextButton* toCode = nullptr;
    for (ColorTextButton* b : panel->findChildren<ColorTextButton*>()) {
        if (b->isVisible() && b->title().isEmpty() && b->size() == QSize(18, 18)) toCode = b;
    }
    ASSERT_NE(toCode, nullptr);
    click(toCode);
    EXPECT_TRUE(waitFor([&] { return servedCode("80") && shownCode(panel, 112); })) << "no code from the QR image service";
    screenshot("user-panel-qrcode");
    for (ColorTextButton* b : panel->findChildren<ColorTextButton*>()) {
        if (b->isVisible() && b->title().isEmpty() && b->size() == QSize(18, 18)) toCode = b;
    }
    click(toCode);  // back to the personal face
    ASSERT_TRUE(waitFor([&] { return game->isVisible(); }));

    click(game);
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    EXPECT_FALSE(game->isVisible()) << "the panel closes first";
    const QUrl relogin = browser.opened.first();
    EXPECT_EQ(relogin.path(), "/user/relogin.php");
    // The browser follows the relogin page to the game site.
    QNetworkAccessManager net;
    std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(relogin)));
    ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->url().path(), "/game/");
    const QString page = QString::fromUtf8(reply->readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("游戏中心"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("演示用户"))) << "signed in with the program's session";
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
}

// Which window was raised last.
class RaiseWatcher : public QObject {
public:
    QPointer<QWidget> last;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::ZOrderChange && widget && widget->isWindow()) last = widget;
        return false;
    }
};

TEST_F(AccountJourney, TheSignInWindowStaysInFrontWhenTheProgramBecomesActiveAgain) {
    ASSERT_TRUE(startProgram());
    bool checked = false;
    whenShown<QWidget>([](QWidget* w) { return isWindowNamed(w, "loginWindow"); }, [this, &checked](QWidget* window) {
        RaiseWatcher watcher;
        qApp->installEventFilter(&watcher);
        // The user comes back from another program while the window is open.
        delegate()->applicationWillBecomeActive();
        delegate()->applicationDidBecomeActive();
        qApp->removeEventFilter(&watcher);
        EXPECT_EQ(watcher.last.data(), window) << "raised last: "
                                               << (watcher.last ? watcher.last->windowTitle().toStdString() : "none");
        checked = true;
        window->close();
    });
    click(loginButton());
    EXPECT_TRUE(waitFor([&] { return checked; }));
}

TEST_F(AccountJourney, Choosing1080pInTheDownloadSettingsWithoutMembershipOpensThePurchaseWindow) {
    ASSERT_TRUE(startProgram());
    // An episode downloaded first: the offline page then shows its settings button.
    ASSERT_NO_FATAL_FAILURE(downloadTheFirstEpisodeFromTheHomeTile());
    QString popType;
    whenShown<ColorTextButton>([](ColorTextButton* b) { return b->title() == "1080p"; },
                               [this](ColorTextButton* b) {
                                   screenshot("download-settings");
                                   // The purchase window's own loop must not hold this step.
                                   QTimer::singleShot(0, b, [b] { click(b); });
                               });
    whenPurchaseWindowShows(&popType);
    ASSERT_TRUE(waitFor([] { return mainWindowController && mainWindowController->offlineView() &&
                                    mainWindowController->offlineView()->isVisible(); }))
        << "the offline page did not show";
    screenshot("offline-page");
    auto* settings = waitForWidget<ColorTextButton>([](ColorTextButton* b) { return b->title() == "离线设置"; });
    ASSERT_NE(settings, nullptr);
    click(settings);
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the purchase window did not open";
    EXPECT_EQ(popType, "1080");
}

// Both of the results' download buttons of a film members only download: the
// tile's and the album bar's "离线"; neither queues it.
TEST_F(AccountJourney, AResultsDownloadButtonOfAFilmMembersOnlyDownloadOpensThePurchaseWindow) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(searchFor(QStringLiteral("灯塔"))) << "no search results";
    for (const char* button : {R"(.tile[data-tvid="20286150101"] button.download)",
                               R"(.album[data-albumid="202861501"] button.offline)"}) {
        SCOPED_TRACE(button);
        QString popType;
        whenPurchaseWindowShows(&popType);
        ASSERT_TRUE(clickInPage(QString::fromUtf8(button)));
        ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the purchase window did not open";
        EXPECT_EQ(popType, "vip");
    }
    EXPECT_TRUE(rows("download/Download.sqlite", "SELECT ZTVID FROM ZDOWNLOADDETAILS").isEmpty());
}

TEST_F(AccountJourney, TheSpeedUpButtonWithoutATrialLeftOpensThePurchaseWindow) {
    // A download that lasts: a long episode under a low limit.
    auto* download = static_cast<SimDownloadModule*>(sim.module("download"));
    download->setLevelOneLimit(16);
    download->setEpisodeFile("20286110101", sim.clipsDir() + "/clip-long.mp4");
    ASSERT_TRUE(startProgram());
    // This week's trial is taken already.
    UserDefaults::standard().setObject(QDateTime::currentDateTime(), QStringLiteral("TrySpeedDownload"));
    ASSERT_NO_FATAL_FAILURE(downloadTheFirstEpisodeFromTheHomeTile());
    auto* speed = waitForWidget<ControlButton>([](ControlButton* b) { return b->textContent() == "加速"; });
    ASSERT_NE(speed, nullptr) << "the downloading row shows no speed-up button";
    screenshot("offline-page-speed-up");
    QString popType;
    whenPurchaseWindowShows(&popType);
    click(speed);
    ASSERT_TRUE(waitFor([&] { return stepsDone(); }, 20000)) << "the purchase window did not open";
    EXPECT_EQ(popType, "speed");
}

}  // namespace

#include "test_account_journeys.moc"
