/*
 * Drives the feedback form against a simulated HTTP service, from the text in its fields to the
 * exact request body that arrives. The fixture first sets shared global state (reachability,
 * current user, play records source) and then builds a form on top of it; teardown drops the form
 * before that state. Several tests build further forms with makeController, so that one case
 * leaves nothing behind for the next. Sending finishes asynchronously, so tests that send wait for
 * the state to leave Sending before they compare the widgets with the requests the simulator has
 * logged.
 */
#include "foundation/AppGlobals.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/FeedbackWindowController.h"
#include "foundation/KWIdentifier.h"
#include "engines/krelsdk/KrelPlayer.h"
#include "foundation/ServiceConfig.h"
#include "tests/support/ServiceSimulator.h"
#include "tests/support/SimulatorFixture.h"
#include "tests/support/TestEnvironment.h"
#include "foundation/UserInfo.h"

#include <QClipboard>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

#include <memory>

namespace {

// The form passes this on as raw text. The Chinese title inside makes the `record` field cover
// UTF-8 percent-encoding as well.
const QString kRecords = QStringLiteral("[{\"tvid\":\"2001\",\"name\":\"第1集\"}]");

// Supplies a form, a logged-in user and fixed play records. Tests that need other conditions
// change them and then build a form of their own.
class FeedbackForm : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the set-up would carry on without a working simulator.
        if (HasFatalFailure()) return;
        isNetworkReachable = true;
        historyLongVideoFilter = false;
        auto user = std::make_shared<CurrentUserInfo>();
        user->setAccount(QStringLiteral("viewer@example.com"));
        setCurrentUser(user);
        // Goes in before any form is built, so a form finds this source whenever it reads. The
        // lambda captures the fixture, so TearDown has to take it out again.
        FeedbackWindowController::setPlayRecordsSource([this](bool longOnly) -> std::optional<QString> {
            askedLongOnly = longOnly;
            return kRecords;
        });
        controller = makeController();
    }
    void TearDown() override {
        // The form goes first, while the source and the user it was built with are still in place.
        controller.reset();
        FeedbackWindowController::setPlayRecordsSource({});
        setCurrentUser(nullptr);
        SimulatorTest::TearDown();
        sim.stop();
    }

    static std::unique_ptr<FeedbackWindowController> makeController() {
        auto c = std::make_unique<FeedbackWindowController>(QStringLiteral("mainUIR"));
        // The result is dropped; the call makes sure the window has been asked for before a test
        // reaches for the widgets in it.
        c->window();
        return c;
    }

    // `category` is a button id in the type group, and -1 leaves no type chosen. `contact` goes
    // into the single e-mail field, which takes a number or an address; the form sorts out which
    // it is.
    static void fill(FeedbackWindowController& c, int category, const QString& desc, const QString& phone,
                     const QString& contact) {
        if (category >= 0) c.typeDetails()->button(category)->setChecked(true);
        c.descText()->setPlainText(desc);
        // setText involves no key press, so letters such as those in "13x" get as far as
        // validation, though the field refuses them when typed.
        c.mobile()->setText(phone);
        c.email()->setText(contact);
    }

    // True means only that the form is no longer sending. It also comes at once for a form that
    // validation turned back, so callers check the state for End or Form themselves. False means
    // it was still sending after 15 seconds.
    static bool submitAndWait(FeedbackWindowController& c) {
        c.submitFeedback();
        return waitFor([&] { return c.state() != FeedbackWindowController::State::Sending; }, 15000);
    }

    // Encodes the UTF-8 bytes of everything but unreserved characters: "&" becomes %26, "="
    // becomes %3D and a space becomes %20, not "+".
    static QString enc(const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); }

    std::unique_ptr<FeedbackWindowController> controller;
    // Starts true, so the false a test expects can only come from a call to the source.
    std::atomic<bool> askedLongOnly{true};  // set on the worker that reads the records
};

}  // namespace

// The checks run in the order type, description, contacts. An entirely empty form therefore shows
// the type warning alone, and a missing description is reported before the missing contact.
TEST_F(FeedbackForm, ValidationShowsTheFirstFailingCheckOnly) {
    // Unreachable, so that a valid form stops before sending.
    isNetworkReachable = false;
    // A row with warning 0 is valid, and only then are the three sent values compared; `conText`
    // counts only for 'c'. For addresses the rows bracket the ending: one letter and seven are
    // refused, "com" passes. Digits alone go out as `qq` and leave `email` empty.
    const struct {
        const char* name;
        int category;
        QString desc, phone, contact;
        char warning;  // 't' type, 'd' description, 'c' contacts, 0 none
        QString conText = {};
        QString phoneSent = {}, qqSent = {}, emailSent = {};
    } cases[] = {
        {"no category", -1, "", "", "", 't'},
        {"no category, rest filled", -1, "卡", "123", "", 't'},
        {"no description", 0, "", "13800138000", "", 'd'},
        {"no contact", 0, "卡", "", "", 'c', "请至少填写一项"},
        {"phone of letters", 0, "卡", "13x", "", 'c', "请输入有效号码"},
        {"one-letter ending", 0, "卡", "", "user@example.c", 'c', "请输入有效邮箱"},
        {"no at sign", 0, "卡", "", "user.example.com", 'c', "请输入有效邮箱"},
        {"digits are a QQ number", 1, "卡", "", "12345678", 0, {}, "", "12345678", ""},
        {"address", 1, "卡", "", "a.b+c@mail.example.com", 0, {}, "", "", "a.b+c@mail.example.com"},
        {"seven-letter ending", 1, "卡", "", "a@example.abcdefg", 'c', "请输入有效邮箱"},
        {"phone and QQ", 2, "卡", "13800138000", "998877", 0, {}, "13800138000", "998877", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeController();
        // Set up before submitting, because the notification is expected by the time
        // submitFeedback returns.
        dialogtest::NotificationRecorder offline("NETWORK_CONNECT_FAILED");
        fill(*form, c.category, c.desc, c.phone, c.contact);
        form->submitFeedback();
        // The form's window is not shown here, so isVisible would be false for all three labels.
        // isVisibleTo tells whether a label would show if the window did. Comparing all three in
        // each row proves that no second warning appears.
        EXPECT_EQ(form->typeWarning()->isVisibleTo(form->window()), c.warning == 't');
        EXPECT_EQ(form->desWarning()->isVisibleTo(form->window()), c.warning == 'd');
        EXPECT_EQ(form->conWarning()->isVisibleTo(form->window()), c.warning == 'c');
        if (c.warning == 'c') {
            EXPECT_EQ(form->conWarning()->text(), c.conText);
        }
        EXPECT_EQ(form->state(), FeedbackWindowController::State::Form);
        if (c.warning == 0) {
            // Fatal on a wrong count, since the next lines read the first entry.
            ASSERT_EQ(offline.count(), 1);
            EXPECT_EQ(offline.seen()[0].object, nullptr);
            EXPECT_EQ(offline.seen()[0].userInfo.value("NetWorkAlertType").toInt(), 1);
            const QVariantMap dic = form->feedbackDic();
            EXPECT_EQ(dic.value("phone").toString(), c.phoneSent);
            EXPECT_EQ(dic.value("qq").toString(), c.qqSent);
            EXPECT_EQ(dic.value("email").toString(), c.emailSent);
            // The form stays filled.
            EXPECT_EQ(form->descText()->toPlainText(), c.desc);
        } else {
            EXPECT_EQ(offline.count(), 0);
        }
    }
    // Neither the refused rows nor the valid ones stopped by the missing network may have asked
    // for a ticket or posted a form.
    EXPECT_TRUE(sim.requestsTo("/f/b/").empty());
}

TEST_F(FeedbackForm, TypingLimits) {
    FeedbackWindowController& c = *controller;
    c.descText()->setPlainText(QString(250, QLatin1Char('x')));
    EXPECT_EQ(c.descText()->toPlainText().size(), 200);
    EXPECT_EQ(c.desTextCount()->text(), "200/200");
    // 56 characters and one inserted give 57, so the counter follows edits as well as whole
    // replacements.
    c.descText()->setPlainText(QString(56, QLatin1Char('y')));
    c.descText()->moveCursor(QTextCursor::End);
    c.descText()->insertPlainText("z");
    EXPECT_EQ(c.desTextCount()->text(), "57/200");

    c.mobile()->setFocus();
    QTest::keyClicks(c.mobile(), "13a");
    EXPECT_EQ(c.mobile()->text(), "13");
    c.mobile()->clear();
    // Inserted in one piece, as a paste would be: 13 digits are cut to the first 11. The field is
    // cleared before, or the "13" already there would use up two places.
    c.mobile()->insert("1234567890123");
    EXPECT_EQ(c.mobile()->text(), "12345678901");

    c.email()->insert(QString(35, QLatin1Char('9')));
    EXPECT_EQ(c.email()->text().size(), 30);
}

TEST_F(FeedbackForm, SendsTheExactFormAndShowsTheEndViewOnSuccess) {
    FeedbackWindowController& c = *controller;
    ASSERT_EQ(c.playRecords(), kRecords);  // read off the GUI thread; this waits for it
    // Checked after the records have arrived, when the worker has already stored its argument.
    EXPECT_FALSE(askedLongOnly);
    // Unencoded, the "&" and "=" would split the body into extra fields.
    const QString desc = QStringLiteral("画面卡顿 & 声音=无");
    fill(c, 2, desc, QStringLiteral("13800138000"), QStringLiteral("12345"));
    ASSERT_TRUE(submitAndWait(c));
    EXPECT_EQ(c.state(), FeedbackWindowController::State::End);
    EXPECT_TRUE(c.feedbackEndView()->isVisibleTo(c.window()));
    EXPECT_FALSE(c.feedbackInputView()->isVisibleTo(c.window()));

    const auto tickets = sim.requestsTo("/f/b/p.html");
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].method, "GET");
    const auto forms = sim.requestsTo("/f/b/s.html");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].method, "POST");
    EXPECT_TRUE(forms[0].headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
    const QString version = KWIdentifier().kwVersion() + ", krel:" + KrelPlayer::krelPlayerVersion();
    // Compared as one string, so the order of the fields counts, and empty ones must be sent
    // rather than left out. The contact "12345" is all digits, so it fills `qq` and `email` stays
    // empty.
    const QString expected = "format=json&ticket=fbt000001&entry_class=mainUIR&fb_class=" + enc("账号问题") +
                             "&email=&phone=13800138000&qq=12345&login_email=" + enc("viewer@example.com") +
                             "&content=" + enc(desc) + "&player_version=" + enc(version) + "&record=" +
                             enc(kRecords) + "&fb_applog=";
    EXPECT_EQ(QString::fromUtf8(forms[0].body), expected);
    EXPECT_EQ(forms[0].params.value("content"), desc);

    // Another feedback: an empty form, no records, nothing kept from the first.
    c.continueFeedback();
    EXPECT_EQ(c.state(), FeedbackWindowController::State::Form);
    EXPECT_EQ(c.typeDetails()->checkedButton(), nullptr);
    EXPECT_TRUE(c.descText()->toPlainText().isEmpty());
    EXPECT_TRUE(c.mobile()->text().isEmpty());
    EXPECT_EQ(c.desTextCount()->text(), "0/200");
    fill(c, 0, QStringLiteral("第二次"), QString(), QStringLiteral("me@example.org"));
    ASSERT_TRUE(submitAndWait(c));
    // The log still holds the first submission, so the new one is the second entry.
    const auto second = sim.requestsTo("/f/b/s.html");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].params.value("record"), QString());
    EXPECT_EQ(second[1].params.value("phone"), QString());
    EXPECT_EQ(second[1].params.value("email"), "me@example.org");
    // A ticket serves one submission: the second feedback fetches its own instead of reusing
    // fbt000001.
    EXPECT_EQ(second[1].params.value("ticket"), "fbt000002");
}

TEST_F(FeedbackForm, FailuresKeepTheFormForAnotherTry) {
    // `formSent` tells at which step the row fails: a failed ticket request must stop the form
    // from being posted, while the last two rows fail on the post itself.
    const struct {
        const char* name;
        QString method, path;
        SimReply reply;
        bool formSent;
    } cases[] = {
        {"ticket page error", "GET", "/f/b/p.html", SimReply::text("busy", 500), false},
        {"ticket page unreachable", "GET", "/f/b/p.html", [] {
             // Ten times the 300 ms timeout the form is given below, so it gives up long before
             // this reply.
             SimReply r = SimReply::text("late");
             r.delayMs = 3000;
             return r;
         }(), false},
        {"form refused", "POST", "/f/b/s.html", SimReply::json(QJsonObject{{"code", "E00009"}}), true},
        {"form server error", "POST", "/f/b/s.html", SimReply::text("down", 503), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the override and the log of the row before, so each row fails at its own step and
        // counts from zero.
        sim.clearReplies();
        sim.clearRequests();
        sim.setReply(c.method, c.path, c.reply);
        auto form = makeController();
        form->setRequestTimeouts(300, 300);
        QSignalSpy finished(form.get(), &FeedbackWindowController::submissionFinished);
        fill(*form, 1, QStringLiteral("播放失败"), QStringLiteral("13800138000"), QString());
        ASSERT_TRUE(submitAndWait(*form));
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished[0][0].toBool());
        EXPECT_EQ(form->state(), FeedbackWindowController::State::Form);
        EXPECT_TRUE(form->submitStatus()->isVisibleTo(form->window()));
        EXPECT_FALSE(form->feedbackEndView()->isVisibleTo(form->window()));
        EXPECT_TRUE(form->submitBtn()->isEnabled());
        EXPECT_EQ(form->descText()->toPlainText(), QStringLiteral("播放失败"));
        EXPECT_EQ(sim.requestsTo("/f/b/s.html").empty(), !c.formSent);

        // The service is back: the same form goes out, records included.
        sim.clearReplies();
        // Without this, the failed post of the last two rows would be counted too, and the size
        // below would be 2.
        sim.clearRequests();
        ASSERT_TRUE(submitAndWait(*form));
        EXPECT_EQ(form->state(), FeedbackWindowController::State::End);
        EXPECT_FALSE(form->submitStatus()->isVisibleTo(form->window()));
        const auto sent = sim.requestsTo("/f/b/s.html");
        ASSERT_EQ(sent.size(), 1u);
        // Unlike continueFeedback, which drops the records, a failed attempt keeps them for the
        // retry.
        EXPECT_EQ(sent[0].params.value("record"), kRecords);
        EXPECT_EQ(sent[0].params.value("content"), QStringLiteral("播放失败"));
    }
}

TEST_F(FeedbackForm, BothCloseButtonsEndTheModalRunAndPost) {
    for (bool fromEndView : {false, true}) {
        SCOPED_TRACE(fromEndView);
        auto form = makeController();
        if (fromEndView) {
            // The end view is reached only through a real successful submission. The phone "1" is
            // enough, as validation asks for no minimum length.
            fill(*form, 0, QStringLiteral("好"), QStringLiteral("1"), QString());
            ASSERT_TRUE(submitAndWait(*form));
            ASSERT_EQ(form->state(), FeedbackWindowController::State::End);
        }
        // Created after the submission, so it counts only what closing posts.
        dialogtest::NotificationRecorder closed("modalWindowClosed");
        // Registered before runModal, which does not return until the window is closed.
        dialogtest::whenModal([&](QWidget*) {
            // A press without a release is enough for both buttons.
            QTest::mousePress(fromEndView ? form->textCloseBtn() : form->closeBtn(), Qt::LeftButton);
        });
        form->runModal();
        EXPECT_FALSE(form->window()->isVisible());
        ASSERT_EQ(closed.count(), 1);
        EXPECT_EQ(closed.seen()[0].object, nullptr);
    }
}

// The button's title and the clipboard must both match the number the controller reports, so a
// user pastes what was shown.
TEST_F(FeedbackForm, GroupNumberIsCopied) {
    controller->addGroupToPasteboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), FeedbackWindowController::supportGroupNumber());
    EXPECT_EQ(controller->qqGroupId()->title(), FeedbackWindowController::supportGroupNumber());
}

// The play records are a store read: the form asks for them off the GUI thread.
TEST_F(FeedbackForm, ReadsThePlayRecordsOffTheGuiThread) {
    std::atomic<QThread*> readOn{nullptr};
    FeedbackWindowController::setPlayRecordsSource([&readOn](bool) -> std::optional<QString> {
        readOn = QThread::currentThread();
        return kRecords;
    });
    // A new form is needed, because the fixture's own was built while the earlier source was set.
    auto c = makeController();
    // Has to come before the thread check: `readOn` starts null, and null would differ from the
    // GUI thread as well.
    ASSERT_EQ(c->playRecords(), kRecords);
    EXPECT_NE(readOn.load(), QCoreApplication::instance()->thread());
}
