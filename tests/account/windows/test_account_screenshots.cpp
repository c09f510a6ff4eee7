// Pictures of the account windows, saved only when MC_SCREENSHOT_DIR is set
// (run under Xvfb to look at them).
#include "tests/account/windows/LoginWindowFixture.h"

#include "account/QRCodeImage.h"
#include "account/windows/BuyVIPWindowController.h"
#include "account/windows/LoginUserInfoViewController.h"
#include "foundation/AppGlobals.h"
#include "foundation/ThemeManager.h"
#include "foundation/UserInfo.h"
#include "mainwindow/JSBridgeInstaller.h"
#include "mainwindow/JSHandler.h"
#include "mainwindow/ServicePageBridge.h"
#include "tests/support/Screenshots.h"
#include "ui/ModalWindow.h"

#include <QDir>
#include <QPainter>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

QString shotDir() { return qEnvironmentVariable("MC_SCREENSHOT_DIR"); }

// The grey fill shows through wherever the widget paints nothing, because the flags leave out
// DrawWindowBackground. The checks are EXPECT, so one bad picture does not stop the later ones.
void save(QWidget* w, const QString& name) {
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(QColor(90, 90, 90));
    QPainter p(&image);
    w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    EXPECT_TRUE(image.save(QDir(shotDir()).filePath(name))) << name.toStdString();
    // Nothing of it in the desktop style's default looks.
    EXPECT_EQ(Screenshots::defaultLookPatches(image), 0) << name.toStdString();
}

// Writes a plain square with the first letter of the name in the middle, as name.png in dir. A
// second call with the same name overwrites the first picture.
QString makeFace(const QString& dir, const QString& name, const QColor& color) {
    QImage face(72, 72, QImage::Format_ARGB32);
    face.fill(color);
    QPainter p(&face);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("sans"), 28));
    p.drawText(face.rect(), Qt::AlignCenter, name.left(1).toUpper());
    p.end();
    const QString path = QDir(dir).filePath(name + ".png");
    face.save(path);
    return path;
}

}  // namespace

TEST_F(LoginWindowTest, ScreenshotsOfTheLoginWindowSavedWhenAsked) {
    if (shotDir().isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(shotDir()));
    remember({"13800000003", "13800000002", "13800000001"});
    const QColor colors[] = {QColor(231, 76, 60), QColor(52, 152, 219), QColor(46, 204, 113)};
    int i = 0;
    for (const auto& info : accounts->userInfoArray()) {
        // The last digit names the file, so the three accounts remembered above get 1.png, 2.png
        // and 3.png; the modulo keeps the index inside colors.
        info->setFaceImagePath(makeFace(home.path(), info->account().value_or("x").right(1), colors[i++ % 3]));
    }
    LoginWindowController& w = makeWindow();
    // Queued before the window is shown, so the steps run from the event loop with the window up,
    // and closeLoginWindow at their end lets the test go on.
    QTimer::singleShot(0, [&] {
        waitFor([&] { return w.dropDownWindow()->y() == w.stripOutY(); });
        // A condition that never holds makes this a plain wait of 300 ms, to let the window settle
        // once the strip is out.
        waitFor([] { return false; }, 300);
        save(w.mainWindow(), "login-window-password.png");
        Q_EMIT w.panes().userFaceImage()->clicked(w.panes().userFaceImage());
        waitFor([&] { return w.panes().userSmallFaceContainerView()->pos() == QPoint(0, 0); });
        save(w.mainWindow(), "login-window-faces.png");
        w.onTransimiteButtonClicked(nullptr);
        // Visible alone is not enough, since a picture taken during the flip would show it
        // halfway. The code image arrives separately and has its own limit of 5000 ms.
        waitFor([&] { return w.thirdPartyLoginWindow() && w.thirdPartyLoginWindow()->isVisible() && !w.isFlipping(); });
        waitFor([&] { return !w.panes().qrcodeImageView()->pixmap().isNull(); }, 5000);
        waitFor([] { return false; }, 300);
        save(w.thirdPartyLoginWindow(), "login-window-qrcode.png");
        w.closeLoginWindow();
    });
    w.showLoginWindow();

    LoginWindowController& r = makeWindow(LoginViewController::RegisterWindowType);
    QTimer::singleShot(0, [&] {
        // Without this wait the picture could be taken before the image code has arrived.
        waitFor([&] { return !r.panes().imagecodeForPhoneView()->codeImageView()->stillPicture().isNull(); });
        r.panes().registerUserAccount()->setText(QStringLiteral("13900000009"));
        waitFor([] { return false; }, 300);
        save(r.mainWindow(), "register-window.png");
        r.closeLoginWindow();
    });
    r.showLoginWindow();
}

TEST_F(LoginWindowTest, ScreenshotsOfTheUserPanelAndPurchaseWindowSavedWhenAsked) {
    if (shotDir().isEmpty()) GTEST_SKIP() << "MC_SCREENSHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(shotDir()));
    auto user = std::make_shared<CurrentUserInfo>();
    user->setAuthcookie(QStringLiteral("cookie-demo"));
    user->setVipType(QStringLiteral("1"));
    user->setNickName(QStringLiteral("旅行的猫"));
    setCurrentUser(user);
    isSignedIn = true;
    sim.setHandler("GET", "/apis/qrcode/opt/gen_login_token.action",
                   [](const SimRequest&) { return SimReply::envelope(QJsonObject{{"token", "tok-shot"}}); });
    ThemeManager theme;
    LoginUserInfoViewController panel(AccountSettings::fromServiceConfig(), QStringLiteral("dev"));
    UserPanelHooks hooks;
    hooks.clearCookies = [] {};
    // Renders the code on the spot and calls done before returning, so this hook makes no request.
    hooks.fetchQRCode = [](const QString& text, int width, std::function<void(const QImage&)> done) {
        done(QRCodeImage::render(text, width));
    };
    panel.setHooks(hooks);
    panel.setTheme(&theme);
    panel.setAccount(QStringLiteral("旅行的猫"), makeFace(home.path(), "m", QColor(155, 89, 182)));
    panel.view()->show();
    waitFor([] { return false; }, 200);
    save(panel.view(), "user-panel.png");
    panel.showqrcodeView();
    waitFor([&] { return !panel.qrcodeImageView()->pixmap().isNull(); });
    panel.updateTimeTip()->setTitle(QStringLiteral("60秒后为您更新二维码"));
    waitFor([] { return false; }, 200);
    save(panel.view(), "user-panel-qrcode.png");
    panel.view()->hide();

    // The purchase window, the service's order page with its plans, and the
    // result page with its close button, for a member of the simulator.
    user->setAuthcookie(QStringLiteral("cookie-phone"));
    BuyVIPWindowController purchase;
    purchase.setBridgeInstaller(installPurchaseBridge);
    // Stays false unless the result page is reached and its script answers true, so a run that
    // ends early fails the check below.
    bool resultPageCloses = false;
    // Each load moves the run one step on, chosen by the address: the local page leads to the
    // order page, the order page to its pay button, and any other page is taken for the result.
    // Connected before showBuyVIPWebView, whose first load starts the chain.
    QObject::connect(&purchase, &BuyVIPWindowController::pageLoaded, [&](bool) {
        QTimer::singleShot(800, [&] {
            QWebEnginePage* page = purchase.webView()->page();
            const QString path = purchase.webView()->url().path();
            if (JSHandler::isLocalPage(purchase.webView()->url())) {
                save(purchase.window(), "purchase-window.png");
                // The way on: the service's order page in the same window.
                purchase.showOrderPage();
            } else if (path == QLatin1String("/order/preview.action")) {
                // runJavaScript returns before the script has run, hence the wait before the
                // picture.
                page->runJavaScript("document.querySelector('input[name=plan][value=quarter]').click()");
                waitFor([] { return false; }, 200);
                save(purchase.window(), "purchase-window-order.png");
                page->runJavaScript("document.getElementById('pay').click()");
            } else {
                save(purchase.window(), "purchase-window-paid.png");
                // The close button is on the page where a user sees it.
                page->runJavaScript(
                    "var b = document.getElementById('close'); var r = b && b.getBoundingClientRect();"
                    "!!r && r.width > 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth",
                    [&](const QVariant& shown) {
                        // The answer comes back later, so the window is closed from inside this
                        // callback; closing right after runJavaScript could end the page before it
                        // answers. The button counts as shown if it has a width and its bottom and
                        // right edges lie within the viewport.
                        resultPageCloses = shown.toBool();
                        purchase.closeBuyVIPWindow();
                    });
            }
        });
    });
    purchase.showBuyVIPWebView(QStringLiteral("1080"), 3);
    EXPECT_TRUE(resultPageCloses);
    // Both are globals, so later tests in the process would otherwise start signed in.
    isSignedIn = false;
    setCurrentUser(nullptr);
}
