/*
 * Drives the code box on its own, then the registration pane that holds two of them, against a
 * simulated account service. Reloads are judged by the number of picture requests that service has
 * received, so a test waits for a request to arrive before it counts, and waits again to show that
 * no further one follows. Mouse and hover events are sent straight to the widgets, and the results
 * are read from child visibility, grabbed pixels, posted notifications and delegate calls.
 */
#include "account/windows/CodeView.h"

#include "LoginWindowFixture.h"
#include "foundation/Extensions.h"
#include "platform/NotificationCenter.h"
#include "tests/support/SimAccountModule.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Presses : public CodeViewDelegate {
public:
    void getPhoneMessageClicked() override { ++count; }
    int count = 0;
};

class CodeViewTest : public LoginWindowTest {
protected:
    // Built at each call because the address comes from the running simulator.
    QString codeAddress() const { return sim.baseUrl() + "/apis/register/vcode.action?width=86&height=30"; }
    // A running total for the test: nothing here resets it, so an expectation of 2 means the first
    // load plus one reload.
    int codeRequests() const { return int(sim.requestsTo("/apis/register/vcode.action").size()); }
    // The event goes straight to the widget, so the real pointer's position plays no part.
    // sendEvent returns after the handler has run, so the hover layer can be checked on the next
    // line.
    static void enter(QWidget* w) {
        QEnterEvent e(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
};

}  // namespace

// Walks picture, SMS and picture again. Setting the mode the view already has must not ask for a
// new code, since that would replace the one the user is reading.
TEST_F(CodeViewTest, ModesShowOneChildAndOnlyAChangeOfModeReloads) {
    CodeView view;
    EXPECT_EQ(view.codeViewType(), CodeView::kImage);
    EXPECT_EQ(view.size(), QSize(86, 30));
    EXPECT_TRUE(view.phoneMessageView()->isHidden());
    EXPECT_FALSE(view.codeImageView()->isHidden());
    EXPECT_TRUE(view.codePassed()->isHidden());
    EXPECT_EQ(view.phoneMessageView()->title(), "免费获取短信");

    // Giving the address is enough to start the first load; no mode change is needed.
    view.setCodeImageURL(codeAddress());
    ASSERT_TRUE(waitFor([&] { return codeRequests() == 1; }));
    // The request reaches the service before the picture is back and decoded, so a grab after the
    // first wait alone could show an empty box.
    ASSERT_TRUE(waitFor([&] { return !view.codeImageView()->stillPicture().isNull(); }));
    // The service's picture is what the box shows.
    const QImage shown = view.grab().toImage();
    // A light corner and at least one dark pixel together rule out a blank box and a box filled
    // with one colour. Lightness runs from 0 to 255, so below 128 is the darker half.
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::white));
    bool drawn = false;
    for (int x = 0; x < shown.width() && !drawn; ++x) {
        for (int y = 0; y < shown.height() && !drawn; ++y) drawn = shown.pixelColor(x, y).lightness() < 128;
    }
    EXPECT_TRUE(drawn) << "the code's text is drawn";
    view.setCodeViewType(CodeView::kImage);
    // Gives a wrongly sent reload time to show up before the count is read.
    waitForRepliesSoFar();
    EXPECT_EQ(codeRequests(), 1);

    view.setCodeViewType(CodeView::kSmsButton);
    EXPECT_FALSE(view.phoneMessageView()->isHidden());
    EXPECT_TRUE(view.phoneMessageView()->isEnabled());
    EXPECT_TRUE(view.codeImageView()->isHidden());
    // A pass in SMS mode must not show the tick; the same call a few lines on, in picture mode,
    // does.
    view.setCodePass();
    EXPECT_TRUE(view.codePassed()->isHidden());
    view.setCodeViewType(CodeView::kImage);
    // Coming back to the picture is a real change of mode, so the total goes from 1 to 2.
    ASSERT_TRUE(waitFor([&] { return codeRequests() == 2; }));
    view.setCodePass();
    EXPECT_FALSE(view.codePassed()->isHidden());
    // A tick, not the always-on-top button's arrow.
    const QImage tick = view.codePassed()->pixmap().toImage();
    EXPECT_FALSE(tick.isNull());
    // Both images are brought to one format first, because QImage treats images of different
    // formats as unequal and the check would then pass whatever the pictures showed.
    EXPECT_NE(tick.convertToFormat(QImage::Format_ARGB32), loadImage("top").convertToFormat(QImage::Format_ARGB32));
}

TEST_F(CodeViewTest, AClickOnThePictureReloadsOnceOnReleaseAndTheHoverLayerGoes) {
    CodeView view;
    view.setCodeImageURL(codeAddress());
    ASSERT_TRUE(waitFor([&] { return codeRequests() == 1; }));

    // Entering creates the layer and leaving removes it, with no click involved.
    enter(&view);
    ASSERT_NE(view.hoverLayer(), nullptr);
    leave(&view);
    EXPECT_EQ(view.hoverLayer(), nullptr);

    // The layer has to be there again, so that its absence after the release is the release's
    // doing.
    enter(&view);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(20, 10));
    waitForRepliesSoFar();
    EXPECT_EQ(codeRequests(), 1) << "nothing on the press";
    EXPECT_NE(view.hoverLayer(), nullptr);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(view.hoverLayer(), nullptr);
    ASSERT_TRUE(waitFor([&] { return codeRequests() == 2; }));
    // The total has just reached 2; waiting once more would reveal a second reload from the same
    // click.
    waitForRepliesSoFar();
    EXPECT_EQ(codeRequests(), 2);
}

// The picture is loaded once before the switch to SMS mode, and the total must still be 1 at the
// end, after all the hovering and clicking.
TEST_F(CodeViewTest, SmsModeIgnoresTheMouseAndTheButtonReachesTheDelegateOnlyWhileEnabled) {
    CodeView view;
    view.setCodeImageURL(codeAddress());
    ASSERT_TRUE(waitFor([&] { return codeRequests() == 1; }));
    view.setCodeViewType(CodeView::kSmsButton);
    Presses presses;

    enter(&view);
    // Sent to the view itself, not to the button inside it. In picture mode this release would
    // reload the code.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(20, 10));
    leave(&view);
    EXPECT_EQ(view.hoverLayer(), nullptr);
    view.getphoneMessageClicked();  // no delegate yet: nothing
    view.setDelegate(&presses);

    view.setPhoneMessageEnable(false);
    // Kept to compare with the enabled look, grabbed from the same button below.
    const QImage disabled = view.phoneMessageView()->grab().toImage();
    QTest::mouseClick(view.phoneMessageView(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(presses.count, 0);
    view.setPhoneMessageEnable(true);
    EXPECT_NE(view.phoneMessageView()->grab().toImage(), disabled) << "the disabled look is its own";
    // The same click at the same point as before, so only the enabled state explains why the count
    // goes from 0 to 1.
    QTest::mouseClick(view.phoneMessageView(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(presses.count, 1);
    waitForRepliesSoFar();
    EXPECT_EQ(codeRequests(), 1);
}

// The order matters: the field must have taken the click, and with it the focus, before observers
// hear of it.
TEST_F(CodeViewTest, AClickIntoACodeFieldPostsBothNotificationsAfterTheFieldTookIt) {
    QWidget window;
    auto* field = new VCodeTextField(&window);
    window.show();
    QObject receiver;
    QStringList posted;
    bool focusedFirst = false;
    for (const char* name : {"CLEARERRORTIP", "REGISTERACCOUNTENDEDIT"}) {
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), &receiver,
                                                        [&, field](const Notification& n) {
                                                            // The list is empty only at the first notification,
                                                            // so the focus is sampled then and not overwritten
                                                            // by the second.
                                                            if (posted.isEmpty()) focusedFirst = field->hasFocus();
                                                            posted << n.name;
                                                        });
    }
    // A field gets keyboard focus only in the active window, so without this hasFocus() could be
    // false for a reason unrelated to the click.
    QApplication::setActiveWindow(&window);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(posted, QStringList({"CLEARERRORTIP", "REGISTERACCOUNTENDEDIT"}));
    EXPECT_TRUE(focusedFirst);
}

TEST_F(LoginWindowTest, RegistrationPaneCarriesItsTextsTermsLinkAndGreenAgreementBox) {
    LoginWindowController& w = makeWindow(LoginViewController::RegisterWindowType);
    LoginPanes& panes = w.panes();
    QList<QUrl> opened;
    int backToLogin = 0;
    LoginViewHooks hooks;
    hooks.openInBrowser = [&](const QUrl& url) { opened << url; };
    hooks.showLoginWindow = [&] { ++backToLogin; };
    // The hooks stand in for the browser and the window switch, and must be set before the links
    // are clicked.
    panes.controller().setHooks(hooks);

    const std::vector<std::pair<QLineEdit*, const char*>> placeholders = {
        {panes.registerUserAccount(), "请输入大陆或台湾地区手机号码"},
        {panes.registerUserPassword(), "请输入8-20位字母、数字或字符"},
        {panes.imageVerfiycodeForPhone(), "请输入右侧图片验证码"},
        {panes.code(), "请输入短信中的6位数字"}};
    for (const auto& [field, text] : placeholders) EXPECT_EQ(field->placeholderText(), QString::fromUtf8(text));
    // Only this field class posts the two notifications tested above, so a plain line edit here
    // would pass the placeholder check and still lose them.
    EXPECT_NE(qobject_cast<VCodeTextField*>(panes.code()), nullptr);
    EXPECT_NE(qobject_cast<VCodeTextField*>(panes.imageVerfiycodeForPhone()), nullptr);
    EXPECT_EQ(panes.codeView()->codeViewType(), CodeView::kSmsButton);
    EXPECT_EQ(panes.imagecodeForPhoneView()->codeViewType(), CodeView::kImage);
    EXPECT_EQ(panes.phoneMessageButton()->title(), "免费获取短信");
    EXPECT_EQ(panes.registerCheckBox()->title(), "阅读并同意");
    EXPECT_EQ(panes.registerBtn()->title(), "注册");
    EXPECT_EQ(panes.loginLink()->title(), "登录");

    // On the white pane the box is the green one, not the white one of the dark strip.
    EXPECT_EQ(panes.registerCheckBox()->checkedImage(), loadImage("checkedGreen"));
    EXPECT_EQ(panes.registerCheckBox()->unCheckedImage(), loadImage("unCheckedGreen"));

    ASSERT_NE(panes.termsLink(), nullptr);
    EXPECT_EQ(panes.termsLink()->title(), "《用户服务协议》");
    EXPECT_EQ(panes.termsLink()->toolTip(), "访问沃澜星网站查看服务协议");
    QTest::mouseClick(panes.termsLink(), Qt::LeftButton, {}, QPoint(5, 5));
    // Stops the test here if nothing was opened, since the next lines index the first entry.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "http");
    EXPECT_EQ(opened[0].path(), "/register/protocol.php");

    QTest::mouseClick(panes.loginLink(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(backToLogin, 1);

    // The SMS box's press reaches the controller, which asks the service.
    panes.registerUserAccount()->setText("13900000009");
    // setText() does not emit textEdited, so the controller is told of the number directly.
    panes.controller().controlTextDidChange(LoginViewController::RegisterAccount, "13900000009");
    QTest::mouseClick(panes.phoneMessageButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitFor([&] { return !sim.requestsTo("/apis/phone/send_cellphone_authcode_vcode.action").empty(); }));
}
