/*
 * Checks a tip controller in two ways: the geometry it lays out for each numeric type, and the
 * effects of pressing its links and buttons. The fixture writes an account host into the user
 * configuration file, sets a current user with a cookie, and routes the three effects of a click
 * into recorders: opened addresses, usage reports and delegate calls. Tests build a tip through
 * makeTip, trigger it, then read those recorders. Host, user and usage log are process-wide state,
 * so SetUp fills them before a tip exists and TearDown resets them for the next test.
 */
#include "foundation/AppGlobals.h"
#include "tests/ui/DialogTestSupport.h"
#include "foundation/ServiceConfig.h"
#include "tests/support/TestEnvironment.h"
#include "ui/TipViewController.h"
#include "foundation/UsageLogEvents.h"
#include "foundation/UserInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Keeps account tip clicks as (type, click id) pairs in call order. The other log calls are
// swallowed, so counts taken from tipClicks reflect tip clicks alone.
struct UsageRecorder : UsageLogEvents {
    std::vector<std::pair<QString, QString>> tipClicks;
    void sendStartupLog(const QString&) override {}
    void sendEnvironmentLog() override {}
    void sendJSCompleteLog(const QString&, const QString&) override {}
    void sendExitLog() override {}
    void sendCrashPingback() override {}
    void sendGetRecommendListLog(const QVariant&, const QString&, const QVariantMap&) override {}
    void sendAccountTipClickedLog(const QString& type, const QString& clickId) override {
        tipClicks.emplace_back(type, clickId);
    }
};

// Holds plain controller pointers without owning them. The tests compare them with tip.get() while
// that tip is still alive and clear the lists between tips.
struct RecordingDelegate : TipViewDelegate {
    std::vector<std::pair<quint64, TipViewController*>> actions;
    std::vector<TipViewController*> closes;
    void actionType(quint64 code, TipViewController* owner) override { actions.emplace_back(code, owner); }
    void closeButtonClicked(TipViewController* owner) override { closes.push_back(owner); }
};

// A cookie with characters that must not pass into a query unencoded.
const QString kCookie = QStringLiteral("c0ok1e+/=&x y");

class TipLinks : public ::testing::Test {
protected:
    void SetUp() override {
        setAccountHost(QStringLiteral("https://passport.example.test"));
        auto user = std::make_shared<CurrentUserInfo>();
        user->setAuthcookie(kCookie);
        setCurrentUser(user);
        // The global now points at a member of this fixture, so TearDown has to store null before
        // the fixture is destroyed.
        usageLogEvents.store(&usage);
    }
    void TearDown() override {
        usageLogEvents.store(nullptr);
        setCurrentUser(nullptr);
        // Removing the file is not enough, because the configuration object has already read it;
        // the reload drops the test host from memory too.
        QFile::remove(ServiceConfig::instance().userFilePath());
        ServiceConfig::instance().reload();
    }
    // Replaces the whole user file with {"hosts": {"account": base}} and loads it. The directory
    // is made first because QSaveFile does not create one, and the reload follows commit() because
    // the target file has its new content only then.
    static void setAccountHost(const QString& base) {
        const QString path = ServiceConfig::instance().userFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"hosts", QJsonObject{{"account", base}}}}).toJson());
        ASSERT_TRUE(f.commit());
        ServiceConfig::instance().reload();
    }
    // Returns a tip wired to the fixture's recorders, with its view already requested. The opener
    // captures this, so a tip must not outlive the fixture; the tests keep tips in local
    // variables.
    std::unique_ptr<TipViewController> makeTip(quint64 type) {
        auto tip = std::make_unique<TipViewController>(type);
        tip->setDelegate(&delegate);
        tip->setUrlOpener([this](const QString& address) { opened.push_back(address); });
        tip->view();
        return tip;
    }

    // Declared first, so it is constructed before the recorders and destroyed after them, and it
    // exists throughout SetUp and TearDown, which both use the configuration path.
    TestHome home;
    UsageRecorder usage;
    RecordingDelegate delegate;
    std::vector<QString> opened;
};

}  // namespace

TEST(TipView, LayoutForEachType) {
    TipViewController loginTip(0);
    EXPECT_EQ(loginTip.view()->size(), QSize(245, 50));
    // The close button keeps the same distance from the right edge in both sizes: 245 - (232 + 9)
    // = 4 here and 113 - (100 + 9) = 4 for type 2.
    EXPECT_EQ(loginTip.closeButton()->geometry(), QRect(232, 10, 9, 8));
    EXPECT_EQ(loginTip.lineOne()->text(), QStringLiteral("检测到您的帐号登录异常，请确认"));
    EXPECT_EQ(loginTip.lineTwo()->geometry(), QRect(97, 28, 28, 14));
    EXPECT_EQ(loginTip.loginHistory()->geometry(), QRect(47, 29, 50, 14));
    EXPECT_EQ(loginTip.modifyPassword()->geometry(), QRect(124, 29, 50, 14));
    // isHidden() is used because the view is never shown: isVisible() would be false for each
    // child and could not tell the types apart.
    EXPECT_FALSE(loginTip.loginHistory()->isHidden());
    EXPECT_TRUE(loginTip.bindPhone()->isHidden());

    TipViewController phoneTip(1);
    EXPECT_EQ(phoneTip.view()->size(), QSize(245, 50));
    EXPECT_EQ(phoneTip.lineTwo()->text(), QStringLiteral("权益，推荐立即"));
    EXPECT_EQ(phoneTip.bindPhone()->geometry(), QRect(134, 29, 50, 14));
    EXPECT_EQ(phoneTip.bindPhone()->title(), QStringLiteral("绑定手机"));
    EXPECT_TRUE(phoneTip.loginHistory()->isHidden());

    TipViewController importTip(2);
    EXPECT_EQ(importTip.view()->size(), QSize(113, 30));
    EXPECT_EQ(importTip.closeButton()->geometry(), QRect(100, 10, 9, 8));
    EXPECT_EQ(importTip.importTipBtn()->geometry(), QRect(6, 12, 90, 14));
    EXPECT_TRUE(importTip.lineOne()->isHidden());

    // An unknown type keeps the view as it was made.
    TipViewController other(5);
    EXPECT_EQ(other.view()->size(), QSize(245, 50));
    EXPECT_TRUE(other.closeButton()->isHidden());
    EXPECT_TRUE(other.lineOne()->text().isEmpty());
}

TEST_F(TipLinks, AccountLinksOpenTheRelayReportAndTellTheDelegate) {
    const struct {
        quint64 type;
        std::function<void(TipViewController&)> click;
        const char* page;
        const char* kind;
        const char* clickId;
        quint64 code;
    } cases[] = {
        {0, [](TipViewController& t) { QTest::mousePress(t.loginHistory(), Qt::LeftButton); },
         "/pages/secure/index.action", "118", "0", 3},
        {0, [](TipViewController& t) { QTest::mousePress(t.modifyPassword(), Qt::LeftButton); },
         "/pages/secure/password/modify_pwd.action", "118", "1", 1},
        {1, [](TipViewController& t) { QTest::mousePress(t.bindPhone(), Qt::LeftButton); },
         "/pages/secure/account/bind_phone.action", "117", "0", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // The recorders belong to the fixture and keep their content from row to row; without
        // clearing, the second row would find two entries where it expects one.
        opened.clear();
        usage.tipClicks.clear();
        delegate.actions.clear();
        auto tip = makeTip(c.type);
        tip->view()->show();
        // The rows send a press with no release, so the effects checked below must follow from the
        // press alone.
        c.click(*tip);

        ASSERT_EQ(opened.size(), 1u);
        const QString base = QStringLiteral("https://passport.example.test");
        // The link goes to a relay page that receives the real page and the cookie as two query
        // values, each percent-encoded on its own.
        EXPECT_EQ(opened[0], base + "/user/relogin.php?openurl=" + ServiceConfig::percentEncoded(base + c.page) +
                                 "&authcookie=" + ServiceConfig::percentEncoded(kCookie));
        const QUrl url(opened[0]);
        EXPECT_EQ(url.scheme(), "https");
        // Parsing the address back checks the encoding independently of percentEncoded. With a raw
        // ampersand the value would end early, at "c0ok1e+/=".
        EXPECT_EQ(QUrlQuery(url).queryItemValue("authcookie", QUrl::FullyDecoded), kCookie);
        EXPECT_EQ(QUrlQuery(url).queryItemValue("openurl", QUrl::FullyDecoded), base + c.page);
        ASSERT_EQ(usage.tipClicks.size(), 1u);
        EXPECT_EQ(usage.tipClicks[0], std::make_pair(QString(c.kind), QString(c.clickId)));
        ASSERT_EQ(delegate.actions.size(), 1u);
        EXPECT_EQ(delegate.actions[0].first, c.code);
        EXPECT_EQ(delegate.actions[0].second, tip.get());
    }
}

TEST_F(TipLinks, OnlyHttpsAddressesCarryTheCookie) {
    // Overrides the https host that SetUp wrote. The address builder then answers with an empty
    // string, and the click handler opens nothing.
    setAccountHost(QStringLiteral("http://passport.example.test"));
    EXPECT_TRUE(TipViewController::accountPageAddress("/pages/secure/index.action", kCookie).isEmpty());
    auto tip = makeTip(0);
    tip->loginHistoryClicked();
    EXPECT_TRUE(opened.empty());
    // The click is still reported and the owner still told, so it can remove the tip.
    EXPECT_EQ(usage.tipClicks.size(), 1u);
    EXPECT_EQ(delegate.actions.size(), 1u);
}

TEST_F(TipLinks, CookieNeverReachesTheLog) {
    QLoggingCategory::setFilterRules(QStringLiteral("mc.*=true"));
    dialogtest::LogCapture log;
    // Covers both paths through the click handlers, the one that opens an address and the one that
    // refuses to.
    for (bool https : {true, false}) {
        setAccountHost(https ? QStringLiteral("https://passport.example.test")
                             : QStringLiteral("http://passport.example.test"));
        auto tip = makeTip(0);
        tip->modifyPasswordClicked();
        tip->loginHistoryClicked();
    }
    QLoggingCategory::setFilterRules(QString());
    // Shows that something was captured; on an empty log the three negative checks below would
    // pass without proving anything.
    EXPECT_FALSE(log.all().isEmpty());
    EXPECT_TRUE(log.all().contains("/pages/secure/index.action"));
    EXPECT_FALSE(log.all().contains(kCookie));
    EXPECT_FALSE(log.all().contains(ServiceConfig::percentEncoded(kCookie)));
    // These leading characters are the same raw or percent-encoded, so this also catches a
    // shortened cookie or one encoded in another way.
    EXPECT_FALSE(log.all().contains("c0ok1e"));
}

TEST_F(TipLinks, CloseAndImportOnlyTellTheDelegate) {
    for (quint64 type : {0u, 1u, 2u}) {
        delegate.closes.clear();
        auto tip = makeTip(type);
        tip->view()->show();
        QTest::mousePress(tip->closeButton(), Qt::LeftButton);
        ASSERT_EQ(delegate.closes.size(), 1u);
        EXPECT_EQ(delegate.closes[0], tip.get());
    }
    delegate.actions.clear();
    auto importTip = makeTip(2);
    importTip->importTipBtnClicked();
    ASSERT_EQ(delegate.actions.size(), 1u);
    EXPECT_EQ(delegate.actions[0].first, 4u);
    // Neither list is cleared in this test, so these two checks cover the three close presses
    // above as well as the import click.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(usage.tipClicks.empty());
}

TEST_F(TipLinks, WithoutADelegateTheLinkStillOpens) {
    auto tip = makeTip(1);
    // Undoes the wiring from makeTip, so the handler runs with a null delegate and the recorder
    // must stay empty.
    tip->setDelegate(nullptr);
    tip->bindPhoneClicked();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(delegate.actions.empty());
}
