// The login view's logic over the simulator: password sign-in, QR-code
// sign-in and registration.
#include "AccountFixture.h"

#include "account/LoginViewController.h"
#include "platform/NotificationCenter.h"

#include <QSignalSpy>

namespace {

using LVC = LoginViewController;

// Adds to the session fixture what a login view reports: the notifications it leads to and the
// window hooks it calls. Tests type into a view, wait for the simulator's replies and then compare
// these records.
class LoginViewTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        if (HasFatalFailure()) return;
        session->addNotifications();
        // Keeps the payload of each LOGINSUCCESS, so the size of signIns is the number of sign-ins
        // announced and a duplicate shows up as a second entry.
        NotificationCenter::defaultCenter().addObserver("LOGINSUCCESS", &receiver, [this](const Notification& n) {
            signIns << n.userInfo;
        });
        NotificationCenter::defaultCenter().addObserver("closeThirdpartyWindow", &receiver,
                                                        [this](const Notification&) { ++thirdPartyCloses; });
    }
    // Every view made here gets the same session, account list and countdown state. A second view
    // in one test therefore adds to the same started count and replaces the same tick callback.
    std::unique_ptr<LVC> makeView(int type) {
        auto view = std::make_unique<LVC>(type, config, LoginIdentity{"device-1", std::nullopt, QString("aa:bb")},
                                          session.get(), accounts.get());
        view->setCountdown(std::make_unique<ManualCountdown>(countdown));
        LoginViewHooks hooks;
        hooks.closeRegisterWindow = [this] { ++registerWindowsClosed; };
        hooks.showWelcomeWithNickName = [this](const QString& nick) { welcomes << "nick:" + nick; };
        hooks.showWelcomeWithMailAddress = [this](const QString& mail) { welcomes << "mail:" + mail; };
        hooks.sendRegisterLog = [this](const QString& kind) { registerLogs << kind; };
        view->setHooks(hooks);
        return view;
    }
    // Goes through the text-change handler, so length limits, character filtering and the arrow's
    // state are applied as they are for real typing.
    void typeInto(LVC& view, LVC::Field field, const QString& text) { view.controlTextDidChange(field, text); }

    QObject receiver;
    QList<QVariantMap> signIns;
    int thirdPartyCloses = 0;
    int registerWindowsClosed = 0;
    QStringList welcomes;
    QStringList registerLogs;
    std::shared_ptr<ManualCountdown::State> countdown = std::make_shared<ManualCountdown::State>();
};

}  // namespace

TEST_F(LoginViewTest, FieldRulesOfTheLoginPane) {
    auto view = makeView(LVC::LoginWindowType);
    // The rows run in order on one view, and arrowEnabled is the state after all typing so far.
    // The account rows expect true only because the twenty-character password from the row before
    // them is still in its field.
    struct Case {
        LVC::Field field;
        QString typed;
        QString kept;
        bool arrowEnabled;
    };
    // Surrounding blanks stay in the field but do not count towards the six characters the arrow
    // needs: " \t12345 " is eight long, yet only five count. Login passwords are cut at 20 and
    // login accounts at 30, a control character is dropped, and a 40-character registration
    // account is kept whole.
    const Case cases[] = {
        {LVC::LoginPassword, "12345", "12345", false},
        {LVC::LoginPassword, "123456", "123456", true},
        {LVC::LoginPassword, "      ", "      ", false},
        {LVC::LoginPassword, " \t12345 ", " \t12345 ", false},
        {LVC::LoginPassword, QString(21, 'p'), QString(20, 'p'), true},
        {LVC::LoginAccount, QString(31, 'a'), QString(30, 'a'), true},
        {LVC::LoginAccount, QString(QChar(1)), "", true},
        {LVC::RegisterAccount, QString(40, 'r'), QString(40, 'r'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(*view, c.field, c.typed);
        EXPECT_EQ(view->text(c.field), c.kept);
        EXPECT_EQ(view->isLoginArrowEnabled(), c.arrowEnabled);
    }
}

TEST_F(LoginViewTest, ReturnAndTabMoveTheFocusOrAct) {
    auto view = makeView(LVC::LoginWindowType);
    QSignalSpy focus(view.get(), &LVC::focusRequested);
    // Each row fills in account and password, presses Return or Tab in control, and names the
    // field that must ask for focus. NoField means that no focus request may be made at all.
    struct Case {
        bool enter;
        LVC::Field control;
        QString account, password;
        LVC::Field focused;  // NoField: none
        bool signsIn;
    };
    // Return and the arrow differ on blanks: six spaces sign in by Return, though the arrow stays
    // disabled for them. Tab leaves the password for the arrow only when the arrow is enabled, as
    // with "123456"; with " 1234 " it goes back to the account.
    const Case cases[] = {
        {true, LVC::LoginAccount, "a@b.com", "", LVC::LoginPassword, false},
        {true, LVC::LoginAccount, " \t ", "", LVC::NoField, false},
        {true, LVC::LoginPassword, "a@b.com", "12345", LVC::NoField, false},
        {true, LVC::LoginPassword, "a@b.com", "      ", LVC::NoField, true},
        {true, LVC::RegisterAccount, "", "", LVC::RegisterPassword, false},
        {true, LVC::RegisterPassword, "", "", LVC::ImageCode, false},
        {true, LVC::ImageCode, "", "", LVC::SmsCode, false},
        {true, LVC::LoginVerifyCode, "", "", LVC::NoField, false},
        {false, LVC::LoginAccount, "", "", LVC::LoginPassword, false},
        {false, LVC::LoginPassword, "", "123456", LVC::LoginArrow, false},
        {false, LVC::LoginPassword, "", " 1234 ", LVC::LoginAccount, false},
        {false, LVC::LoginArrow, "", "", LVC::LoginAccount, false},
        {false, LVC::SmsCode, "", "", LVC::NoField, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.enter ? "Return in " : "Tab in ") + std::to_string(int(c.control)));
        typeInto(*view, LVC::LoginAccount, c.account);
        typeInto(*view, LVC::LoginPassword, c.password);
        // Typing comes first and the spy is emptied after it, so only signals caused by the key
        // press are counted.
        focus.clear();
        // The simulator's request log runs on across rows, so each row compares against the count
        // it started with.
        const size_t before = sim.requestsTo("/apis/reglogin/pc_login.action").size();
        if (c.enter) view->textFieldEnter(c.control);
        else view->textFieldTab(c.control);
        if (c.focused == LVC::NoField) {
            EXPECT_EQ(focus.count(), 0);
        } else {
            ASSERT_EQ(focus.count(), 1);
            EXPECT_EQ(focus.at(0).at(0).value<LVC::Field>(), c.focused);
        }
        // The reply has to be in before the next row, because a view with a sign-in in flight does
        // not send another.
        if (c.signsIn) { ASSERT_TRUE(waitFor([&] { return !view->isLoginInFlight(); })); }
        EXPECT_EQ(sim.requestsTo("/apis/reglogin/pc_login.action").size(), before + (c.signsIn ? 1 : 0));
    }
}

TEST_F(LoginViewTest, ErrorTipTypes) {
    auto view = makeView(LVC::RegisterWindowType);
    QSignalSpy focus(view.get(), &LVC::focusRequested);
    // For each tip type, the default text, the pane it belongs to and the field that gets the
    // focus. Type 11 has neither a text nor a field of its own; it is there for messages the
    // service supplies.
    struct Case {
        unsigned type;
        const char* text;
        LVC::Pane pane;
        LVC::Field field;
    };
    const Case cases[] = {
        {1, "帐号已注册，请登录", LVC::RegisterPane, LVC::RegisterAccount},
        {2, "帐号格式错误", LVC::RegisterPane, LVC::RegisterAccount},
        {3, "验证码错误", LVC::RegisterPane, LVC::SmsCode},
        {4, "密码包含无效字符", LVC::RegisterPane, LVC::RegisterPassword},
        {5, "密码须为8-20位字母、数字或字符", LVC::RegisterPane, LVC::RegisterPassword},
        {6, "密码过于简单", LVC::RegisterPane, LVC::RegisterPassword},
        {7, "注册超时，请重试", LVC::RegisterPane, LVC::RegisterPassword},
        {8, "帐号或密码错误，请重试", LVC::LoginPane, LVC::LoginAccount},
        {9, "登录超时，请重试", LVC::LoginPane, LVC::LoginAccount},
        {10, "发送邮件失败", LVC::RegisterPane, LVC::RegisterPassword},
        {11, "", LVC::RegisterPane, LVC::NoField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        focus.clear();
        // Without a message the type's own text is used; the second call below passes one, which
        // must replace that text for the same type.
        view->updateErrorMessageTip(c.type, std::nullopt, true);
        EXPECT_TRUE(view->errorTip().shown);
        EXPECT_EQ(view->errorTip().text, QString::fromUtf8(c.text));
        EXPECT_EQ(view->errorTip().pane, c.pane);
        if (c.field == LVC::NoField) {
            EXPECT_EQ(focus.count(), 0);
        } else {
            ASSERT_EQ(focus.count(), 1);
            EXPECT_EQ(focus.at(0).at(0).value<LVC::Field>(), c.field);
        }
        view->updateErrorMessageTip(c.type, QString("服务的话"), false);
        EXPECT_EQ(view->errorTip().text, QString("服务的话"));
    }
    // Type 0 is no error and hides the tip, which other tests use to reset a view between cases.
    view->updateErrorMessageTip(0, std::nullopt, true);
    EXPECT_FALSE(view->errorTip().shown);
}

TEST_F(LoginViewTest, PasswordSignInPostsTheResultAndKeepsNoPassword) {
    auto view = makeView(LVC::LoginWindowType);
    typeInto(*view, LVC::LoginAccount, "demo@ravlo.com");
    typeInto(*view, LVC::LoginPassword, "goodpass1");
    view->loginArrowClicked();
    EXPECT_TRUE(view->isLoginInFlight());
    EXPECT_EQ(view->text(LVC::LoginPassword), QString()) << "dropped once encrypted";
    // The password is typed again so that the second click has everything it needs. Only the
    // request still in flight can hold it back, and the single request counted below shows that it
    // did.
    typeInto(*view, LVC::LoginPassword, "goodpass1");
    view->loginArrowClicked();  // the first is still in flight
    ASSERT_TRUE(waitFor([&] { return signIns.size() == 1; }));
    EXPECT_EQ(sim.requestsTo("/apis/reglogin/pc_login.action").size(), 1u);
    // The simulator decrypts what it received, which shows that the password was encrypted with
    // the matching key and arrived unchanged.
    EXPECT_EQ(accountSim->lastDecryptedPassword(), "goodpass1");
    const QVariantMap& result = signIns.front();
    EXPECT_EQ(result.value("authcookie").toString(), "cookie-demo");
    EXPECT_EQ(result.value("isAutoLogin").toString(), "1");
    EXPECT_EQ(result.value("usertype").toString(), "0");
    EXPECT_EQ(result.value("userName").toString(), "demo@ravlo.com");
    const SimRequest request = sim.requestsTo("/apis/reglogin/pc_login.action").front();
    // With no code typed, vcode goes out as one space rather than empty or absent, and hid does
    // the same here.
    EXPECT_EQ(request.params.value("vcode"), " ");
    EXPECT_EQ(request.params.value("hid"), " ");
    EXPECT_EQ(request.params.value("QC005"), view->qc005());
    EXPECT_TRUE(view->qc005().startsWith("device-1_"));
    EXPECT_EQ(accounts->currentUserInfo()->account(), QString("demo@ravlo.com"));

    // A later window shows the account again, never the password.
    auto later = makeView(LVC::LoginWindowType);
    EXPECT_EQ(later->text(LVC::LoginAccount), "demo@ravlo.com");
    EXPECT_EQ(later->text(LVC::LoginPassword), QString());
    EXPECT_FALSE(later->isLoginArrowEnabled());
}

TEST_F(LoginViewTest, APhoneAccountSignsInAsUserTypeEightAndMissingInfoIsLeftOut) {
    auto view = makeView(LVC::LoginWindowType);
    // Unticking the box is what turns isAutoLogin into "0" and keeps the cookie out of the store;
    // the user type 8 comes from the account being a phone number.
    view->setAutoLoginChecked(false);
    typeInto(*view, LVC::LoginAccount, "13800000000");
    typeInto(*view, LVC::LoginPassword, "goodpass1");
    view->loginArrowClicked();
    ASSERT_TRUE(waitFor([&] { return signIns.size() == 1; }));
    EXPECT_EQ(signIns.front().value("usertype").toString(), "8");
    EXPECT_EQ(signIns.front().value("isAutoLogin").toString(), "0");
    EXPECT_FALSE(storedCookie()) << "no auto-login, nothing remembered";

    // Calls the result builder directly with a reply holding nothing but a cookie. Keys for
    // missing information must be absent, not present with empty values, so that readers can test
    // for them with contains.
    const QVariantMap noInfo = LVC::signInResult(QJsonObject{{"authcookie", "c"}}, "0", "0");
    EXPECT_FALSE(noInfo.contains("uid"));
    EXPECT_FALSE(noInfo.contains("userName"));
    EXPECT_EQ(noInfo.value("authcookie").toString(), "c");
}

TEST_F(LoginViewTest, EmptyOrUnencryptablePasswordIsRefusedLocally) {
    auto view = makeView(LVC::LoginWindowType);
    typeInto(*view, LVC::LoginAccount, "demo@ravlo.com");
    // No password has been typed. The refusal reuses tip type 8, the wrong-password type, but with
    // a text of its own.
    view->loginArrowClicked();
    EXPECT_TRUE(view->errorTip().shown);
    EXPECT_EQ(view->errorTip().type, 8u);
    EXPECT_EQ(view->errorTip().text, QString("请输入密码"));

    // Only the key differs from the working settings, so the failure can come from nothing but the
    // encryption. The view is built by hand because makeView passes the fixture's config.
    AccountSettings broken = config;
    broken.publicKeyPem = "not a key";
    LVC noKey(LVC::LoginWindowType, broken, LoginIdentity{"device-1", std::nullopt, std::nullopt}, session.get(),
              accounts.get());
    noKey.controlTextDidChange(LVC::LoginPassword, "goodpass1");
    noKey.loginArrowClicked();
    EXPECT_TRUE(noKey.errorTip().shown);
    EXPECT_FALSE(noKey.isLoginInFlight());
    // A request sent by mistake would reach the log only after a moment, so the test waits before
    // it claims there was none. This covers both refusals above.
    waitForRepliesSoFar();
    EXPECT_TRUE(sim.requestsTo("/apis/reglogin/pc_login.action").empty());
}

TEST_F(LoginViewTest, FailuresShowTheServiceMessageAndAddTheCodeRowOnce) {
    auto view = makeView(LVC::LoginWindowType);
    QSignalSpy rowAdded(view.get(), &LVC::loginVerifyCodeShown);
    QSignalSpy images(view.get(), &LVC::codeImageUrlChanged);
    typeInto(*view, LVC::LoginAccount, "demo@ravlo.com");
    // The password is typed anew for each attempt because the view drops it once it is encrypted.
    // Three failures yield two pictures but one added row: the picture is renewed with each demand
    // for a code, while the row stays once it is there.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        typeInto(*view, LVC::LoginPassword, "wrongpass");
        view->loginArrowClicked();
        ASSERT_TRUE(waitFor([&] { return !view->isLoginInFlight(); }));
        EXPECT_EQ(view->errorTip().type, 8u);
    }
    EXPECT_EQ(view->errorTip().text, QString("验证码错误"));
    EXPECT_TRUE(view->bShowloginVerifycode());
    EXPECT_EQ(rowAdded.count(), 1);
    EXPECT_EQ(images.count(), 2) << "a new picture with each request for a code";
    EXPECT_TRUE(images.last().at(1).toUrl().toString().contains("QC005=" + view->qc005()));

    // With the right code in the added row the sign-in goes through, and the last request in the
    // log must carry that code as vcode.
    typeInto(*view, LVC::LoginVerifyCode, SimAccountModule::kImageCode);
    typeInto(*view, LVC::LoginPassword, "goodpass1");
    view->textFieldEnter(LVC::LoginPassword);
    ASSERT_TRUE(waitFor([&] { return signIns.size() == 1; }));
    EXPECT_EQ(sim.requestsTo("/apis/reglogin/pc_login.action").back().params.value("vcode"), SimAccountModule::kImageCode);
}

TEST_F(LoginViewTest, QRCodeCountsDownRenewsAndSignsInOnce) {
    auto view = makeView(LVC::LoginWindowType);
    view->updateQRCode();
    // The countdown starts only when the token has arrived, so waiting for it also guarantees the
    // token and picture checked next.
    ASSERT_TRUE(waitFor([&] { return countdown->started == 1; }));
    EXPECT_FALSE(view->qrCodeImage().isNull());
    EXPECT_EQ(countdown->seconds, 60);
    const QString first = view->qrToken();
    EXPECT_EQ(first, accountSim->lastToken());
    EXPECT_TRUE(view->qrSignInAddress(first).endsWith("/apis/qrcode/token_login.action?agenttype=81&Code_type=0&token=" + first));

    // Each tick from 60 down to 1 sends one poll, which makes exactly 60 requests. The tick for 0
    // follows separately, as it fetches a new code, seen as a second start with a different token.
    for (int n = 60; n >= 1; --n) countdown->tick(n);
    EXPECT_EQ(view->qrCodeTip(), "1秒后为您更新二维码");
    ASSERT_TRUE(waitFor([&] { return sim.requestsTo("/apis/qrcode/is_token_login.action").size() == 60; }));
    countdown->tick(0);
    EXPECT_EQ(view->qrCodeTip(), "0秒后为您更新二维码");
    ASSERT_TRUE(waitFor([&] { return countdown->started == 2; })) << "a new code after 60 seconds";
    EXPECT_NE(view->qrToken(), first);
    EXPECT_TRUE(signIns.isEmpty());

    // The app confirms; overlapping polls answer success together.
    ASSERT_TRUE(accountSim->confirmToken(view->qrToken(), "demo@ravlo.com"));
    // The tick and the two direct calls put three polls on their way before any reply is handled.
    // All may answer success, but the first one to do so must be the only one that signs in.
    countdown->tick(60);
    view->queryQRcodeLogin();
    view->queryQRcodeLogin();
    ASSERT_TRUE(waitFor([&] { return view->isQRLoginSucceeded(); }));
    // Lets the remaining poll replies come in; without the wait a second LOGINSUCCESS could arrive
    // after the count was checked.
    waitForRepliesSoFar();
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(thirdPartyCloses, 1);
    EXPECT_FALSE(countdown->running);
    EXPECT_EQ(signIns.front().value("isAutoLogin").toString(), "1");
    EXPECT_EQ(signIns.front().value("usertype").toString(), "0");
    EXPECT_EQ(signIns.front().value("authcookie").toString(), "cookie-demo");
}

TEST_F(LoginViewTest, QRRepliesAfterLeavingThePaneAreDropped) {
    auto view = makeView(LVC::LoginWindowType);
    // Leaves the pane while the token request is still out. The late token must not start a
    // countdown for a code nobody sees.
    view->updateQRCode();
    view->leaveQRPane();
    waitForRepliesSoFar();
    EXPECT_EQ(countdown->started, 0) << "a token after the flip shows no code";

    view->updateQRCode();
    ASSERT_TRUE(waitFor([&] { return countdown->started == 1; }));
    // The token is confirmed first, so the poll's reply would be a success. If signIns stays
    // empty, it is because the reply was dropped on leaving, not because there was nothing to
    // report.
    ASSERT_TRUE(accountSim->confirmToken(view->qrToken(), "demo@ravlo.com"));
    view->queryQRcodeLogin();
    view->leaveQRPane();
    waitForRepliesSoFar();
    EXPECT_TRUE(signIns.isEmpty());
    EXPECT_FALSE(countdown->running);
}

// One reply code of the registration service with the tip type and text it must lead to.
struct RegisterReplyCase {
    const char* code;
    unsigned tipType;
    const char* text;
};

class RegisterReplyTest : public LoginViewTest, public ::testing::WithParamInterface<RegisterReplyCase> {};

TEST_P(RegisterReplyTest, CodesBecomeTipsAndClearTheSignedInFlag) {
    const RegisterReplyCase& c = GetParam();
    // Set beforehand, since a flag that was false from the start could not show that the refusal
    // clears it.
    isSignedIn = true;
    // A fixed reply takes the place of the simulator's own answer, so the short SMS code typed
    // below has no influence. Its msg text lets each case tell a service message from a built-in
    // one.
    sim.setReply("POST", "/apis/reglogin/pc_register.action",
                 SimReply::json(QJsonObject{{"code", c.code}, {"msg", "服务说明"}}));
    auto view = makeView(LVC::RegisterWindowType);
    typeInto(*view, LVC::RegisterAccount, "new@x.com");
    typeInto(*view, LVC::RegisterPassword, "a7c9e1gk");
    typeInto(*view, LVC::SmsCode, "123");
    view->registerBtnClicked();
    // Waits for the request first and the tip second, so a tip raised locally without asking the
    // service would fail here rather than pass as a reply.
    ASSERT_TRUE(waitFor([&] { return !sim.requestsTo("/apis/reglogin/pc_register.action").empty(); }));
    ASSERT_TRUE(waitFor([&] { return view->errorTip().shown; }));
    EXPECT_EQ(view->errorTip().type, c.tipType);
    EXPECT_EQ(view->errorTip().text, QString::fromUtf8(c.text));
    EXPECT_FALSE(isSignedIn) << "a refused registration leaves the signed-in flag cleared";
    EXPECT_TRUE(welcomes.isEmpty());
}

// Several codes share a tip, as P00107 and P00405 both become type 3. P00104 and the unknown
// P00999 show the service's msg instead of a built-in text. The reply code also serves as the
// test's name suffix, so it has to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Codes, RegisterReplyTest,
                         ::testing::Values(RegisterReplyCase{"P00105", 1, "帐号已注册，请登录"},
                                           RegisterReplyCase{"P00102", 2, "帐号格式错误"},
                                           RegisterReplyCase{"P00402", 2, "帐号格式错误"},
                                           RegisterReplyCase{"P00104", 5, "服务说明"},
                                           RegisterReplyCase{"P00107", 3, "验证码错误"},
                                           RegisterReplyCase{"P00405", 3, "验证码错误"},
                                           RegisterReplyCase{"P00999", 11, "服务说明"}),
                         [](const auto& info) { return std::string(info.param.code); });

TEST_F(LoginViewTest, AccountChecksAndPasswordRulesStopARegistration) {
    auto view = makeView(LVC::RegisterWindowType);
    view->registerBtnClicked();
    EXPECT_EQ(view->errorTip().type, 2u) << "a blank account";
    struct Case {
        const char* account;
        const char* password;
        unsigned tipType;
    };
    // The first account already exists in the simulator and the second has no valid form. The
    // others fail on the password: "short" has only five characters, "abcdefgh" is long enough but
    // too simple, and "abc def12" contains a space, which is reported as an invalid character.
    const Case cases[] = {
        {"demo@ravlo.com", "a7c9e1gk", 1},
        {"not an account", "a7c9e1gk", 2},
        {"new@x.com", "short", 5},
        {"new@x.com", "abcdefgh", 6},
        {"new@x.com", "abc def12", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        // Hides the tip of the previous row; otherwise the wait below would be satisfied at once
        // by the old one.
        view->updateErrorMessageTip(0, std::nullopt, false);
        typeInto(*view, LVC::RegisterAccount, c.account);
        typeInto(*view, LVC::RegisterPassword, c.password);
        view->registerBtnClicked();
        ASSERT_TRUE(waitFor([&] { return view->errorTip().shown; }));
        EXPECT_EQ(view->errorTip().type, c.tipType);
    }
    EXPECT_TRUE(sim.requestsTo("/apis/reglogin/pc_register.action").empty());
    view->setAgreementChecked(false);
    EXPECT_FALSE(view->isRegisterEnabled());
    // The rows above have sent account checks of their own, so the count is compared before and
    // after instead of expecting an empty log.
    const size_t checks = sim.requestsTo("/apis/user/check_account.action").size();
    view->textFieldEnter(LVC::SmsCode);
    waitForRepliesSoFar();
    EXPECT_EQ(sim.requestsTo("/apis/user/check_account.action").size(), checks) << "no registration without the agreement";
}

TEST_F(LoginViewTest, PhoneRegistrationSignsTheNewUserIn) {
    auto view = makeView(LVC::RegisterWindowType);
    typeInto(*view, LVC::RegisterAccount, "13900000000");
    typeInto(*view, LVC::RegisterPassword, "a7c9e1gk");
    EXPECT_GT(view->passwordStrengthLevel(), 0u);
    // With a wrong picture code no SMS is sent, so the tip appears and the countdown must not have
    // started.
    typeInto(*view, LVC::ImageCode, "wrong");
    view->getPhoneMessageClicked();
    ASSERT_TRUE(waitFor([&] { return view->errorTip().shown; }));
    EXPECT_EQ(view->errorTip().type, 11u);
    EXPECT_EQ(countdown->started, 0);

    typeInto(*view, LVC::ImageCode, SimAccountModule::kImageCode);
    view->getPhoneMessageClicked();
    ASSERT_TRUE(waitFor([&] { return countdown->started == 1; }));
    EXPECT_EQ(countdown->seconds, 60) << "a new SMS code may be asked for a minute later";
    EXPECT_FALSE(view->isPhoneMessageEnabled());
    // The button stays disabled while the label counts, and the tick for 0 hides the label and
    // enables the button again. The test fires just these two ticks, since the label follows the
    // number it is given.
    countdown->tick(60);
    EXPECT_EQ(view->countDownLabelText(), "60s");
    EXPECT_TRUE(view->isCountDownLabelShown());
    countdown->tick(0);
    EXPECT_FALSE(view->isCountDownLabelShown());
    EXPECT_TRUE(view->isPhoneMessageEnabled());

    typeInto(*view, LVC::SmsCode, SimAccountModule::kSmsCode);
    // Return in the SMS field submits the registration just as the button does.
    view->textFieldEnter(LVC::SmsCode);
    ASSERT_TRUE(waitFor([&] { return isSignedIn.load(); }));
    // Reads the account the simulator created, because its cookie and nickname are made there and
    // the checks below compare the session against them.
    const auto created = accountSim->account("13900000000");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->password, "a7c9e1gk");
    EXPECT_EQ(cookie(), created->cookie);
    // A phone registration is logged as "2" and a mail registration as "1".
    EXPECT_EQ(registerLogs, QStringList{"2"});
    EXPECT_EQ(registerWindowsClosed, 1);
    ASSERT_EQ(welcomes.size(), 1);
    EXPECT_EQ(welcomes.front(), "nick:" + created->nickname);
    EXPECT_EQ(settings->itemValueForKey("ISAUTOLOGIN").toString(), "1");
    // A registered phone user is remembered like one who signed in with auto-login, so both the
    // setting and the stored cookie are expected.
    EXPECT_EQ(storedCookie(), created->cookie);
    EXPECT_TRUE(pageCalls.contains("clientLogin"));
}

TEST_F(LoginViewTest, MailRegistrationShowsTheAddressAndSignsNobodyIn) {
    auto view = makeView(LVC::RegisterWindowType);
    typeInto(*view, LVC::RegisterAccount, "new@x.com");
    typeInto(*view, LVC::RegisterPassword, "a7c9e1gk");
    view->registerBtnClicked();
    ASSERT_TRUE(waitFor([&] { return !welcomes.isEmpty(); }));
    // Unlike a phone registration, the welcome names the mail address and not a nickname. The
    // account does exist in the simulator afterwards, yet the signed-in flag stays false.
    EXPECT_EQ(welcomes, QStringList{"mail:new@x.com"});
    EXPECT_EQ(registerLogs, QStringList{"1"});
    EXPECT_FALSE(isSignedIn);
    EXPECT_TRUE(accountSim->account("new@x.com"));
}

TEST_F(LoginViewTest, RepliesAfterTheWindowClosedAreDropped) {
    auto view = makeView(LVC::RegisterWindowType);
    typeInto(*view, LVC::RegisterAccount, "new@x.com");
    typeInto(*view, LVC::RegisterPassword, "a7c9e1gk");
    view->registerBtnClicked();
    // Closes the window before any reply can be handled. The registration request itself is then
    // never sent, and neither a welcome nor a tip may appear.
    view->windowWillClose();
    waitForRepliesSoFar();
    EXPECT_TRUE(welcomes.isEmpty());
    EXPECT_TRUE(sim.requestsTo("/apis/reglogin/pc_register.action").empty());
    EXPECT_FALSE(view->errorTip().shown);
}

TEST(RegisterRedirect, TheCookieIsTheQueryValue) {
    struct Case {
        const char* redirect;
        std::optional<QString> cookie;
    };
    // The value ends at the next ampersand and is percent-decoded, so "a%2Bb%3D" becomes "a+b=". A
    // bare query without a question mark works too. A parameter that is missing or has an empty
    // value gives nullopt, so callers never get an empty cookie.
    const Case cases[] = {
        {"http://h/welcome?from=reg&authcookie=abc&uid=1", QString("abc")},
        {"http://h/welcome?authcookie=abc", QString("abc")},
        {"http://h/welcome?authcookie=a%2Bb%3D&x", QString("a+b=")},
        {"from=reg&authcookie=xyz", QString("xyz")},
        {"http://h/welcome?from=reg", std::nullopt},
        {"http://h/welcome?authcookie=", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LVC::authcookieFromRedirect(c.redirect), c.cookie) << c.redirect;
}
