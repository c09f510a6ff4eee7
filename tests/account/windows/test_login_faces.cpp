/*
 * Covers the faces on the sign-in pane: one big face, the strip of small tiles that slides in for
 * choosing another account, and the row of other services. The remembered accounts are put in
 * place before a window is made, and the pane's contents are then read back as lists of account
 * names. Clicks are made by emitting the widgets' signals, and sliding is awaited because it is
 * animated. The last test leaves the window out and checks when a face view reads its picture
 * file.
 */
#include "tests/account/windows/LoginWindowFixture.h"

#include "account/windows/UserFaceView.h"
#include "foundation/UserInfo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Turns the tiles into text that compares in one step: "-" is a tile with no user and "?" a user
// without an account name, so the two cannot be mixed up.
QStringList tileAccounts(LoginPanes& panes) {
    QStringList out;
    for (UserSmallFaceView* tile : panes.smallUserfaceArray()) {
        out << (tile->userInfo() ? tile->userInfo()->account().value_or("?") : QString("-"));
    }
    return out;
}

QString bigAccount(LoginPanes& panes) {
    const auto info = panes.userFaceImage()->userInfo();
    return info ? info->account().value_or("?") : QString("-");
}

// The container in sight is the one resting at (0, 0). The slide takes time, so this waits for it
// to arrive and answers false if it does not.
bool slidTo(LoginPanes& panes, bool strip) {
    QWidget* inSight = strip ? panes.userSmallFaceContainerView() : panes.userBigFaceContainerView();
    return waitFor([&] { return inSight->pos() == QPoint(0, 0); });
}

}  // namespace

// With one account there is nothing to choose, so no tiles exist and the big face takes no click.
// With three, the tiles run from newest to oldest and a blank fourth fills the square.
TEST_F(LoginWindowTest, FacesForNoneOneAndThreeAccounts) {
    struct Case {
        QStringList remembered;  // oldest first
        const char* big;
        bool bigClickable;
        QStringList tiles;
        const char* accountField;
    };
    for (const Case& c : {Case{{}, "-", false, {}, ""},
                          Case{{"13800000001"}, "13800000001", false, {}, "13800000001"},
                          Case{{"a@x.test", "b@x.test", "c@x.test"}, "c@x.test", true,
                               {"c@x.test", "b@x.test", "a@x.test", "-"}, "c@x.test"}}) {
        SCOPED_TRACE(c.remembered.join(",").toStdString());
        // The account store lives through the whole loop, so the accounts of the case before have
        // to go first.
        for (const auto& info : accounts->userInfoArray()) accounts->removeUserInfo(*info->account());
        remember(c.remembered);
        LoginWindowController& w = makeWindow();
        LoginPanes& panes = w.panes();
        EXPECT_EQ(bigAccount(panes), QLatin1String(c.big));
        EXPECT_EQ(panes.userFaceImage()->hasAction(), c.bigClickable);
        EXPECT_EQ(tileAccounts(panes), c.tiles);
        EXPECT_EQ(panes.loginUserAccount()->text(), QLatin1String(c.accountField));
        EXPECT_EQ(panes.userFaceImage()->geometry(), QRect(24, 24, 72, 72));
        // Indexing is only possible when tiles exist. First and fourth lie 45 apart both across
        // and down, which is a two by two square.
        if (!c.tiles.isEmpty()) {
            EXPECT_EQ(panes.smallUserfaceArray()[0]->pos(), QPoint(16, 16));
            EXPECT_EQ(panes.smallUserfaceArray()[3]->pos(), QPoint(61, 61));
        }
    }
}

TEST_F(LoginWindowTest, ChoosingAnotherAccountEmptiesThePasswordAndDisablesSignIn) {
    remember({"a@x.test", "b@x.test", "c@x.test"});
    LoginWindowController& w = makeWindow();
    LoginPanes& panes = w.panes();
    LoginViewController& c = w.loginViewController();
    panes.loginUserPassword()->setText("secret1");
    // setText() emits no textEdited, so the signal is sent by hand as typing would; the arrow's
    // state depends on the controller hearing of the text.
    Q_EMIT panes.loginUserPassword()->textEdited("secret1");
    ASSERT_TRUE(panes.loginArrow()->isEnabled());

    // The big face brings the strip in.
    Q_EMIT panes.userFaceImage()->clicked(panes.userFaceImage());
    ASSERT_TRUE(slidTo(panes, true));
    // The two containers lie side by side, so the big face ends one face area to the left when the
    // strip is in view.
    EXPECT_EQ(panes.userBigFaceContainerView()->pos(), QPoint(-LoginPanes::kFaceArea, 0));

    // The same account keeps the password.
    UserSmallFaceView* same = panes.smallUserfaceArray()[0];
    Q_EMIT same->face()->clicked(same->face());
    ASSERT_TRUE(slidTo(panes, false));
    EXPECT_EQ(panes.loginUserPassword()->text(), "secret1");
    EXPECT_TRUE(panes.loginArrow()->isEnabled());

    Q_EMIT panes.userFaceImage()->clicked(panes.userFaceImage());
    ASSERT_TRUE(slidTo(panes, true));
    UserSmallFaceView* other = panes.smallUserfaceArray()[2];
    Q_EMIT other->face()->clicked(other->face());
    ASSERT_TRUE(slidTo(panes, false));
    EXPECT_EQ(panes.loginUserAccount()->text(), "a@x.test");
    EXPECT_EQ(bigAccount(panes), "a@x.test");
    EXPECT_EQ(panes.loginUserPassword()->text(), "");
    // The pane's field and the controller's copy are separate, and both must be emptied; a stale
    // copy could send the old password with the new account.
    EXPECT_EQ(c.text(LoginViewController::LoginPassword), "");
    EXPECT_FALSE(panes.loginArrow()->isEnabled());

    // An empty tile only slides back.
    Q_EMIT panes.userFaceImage()->clicked(panes.userFaceImage());
    ASSERT_TRUE(slidTo(panes, true));
    UserSmallFaceView* empty = panes.smallUserfaceArray()[3];
    Q_EMIT empty->face()->clicked(empty->face());
    ASSERT_TRUE(slidTo(panes, false));
    EXPECT_EQ(bigAccount(panes), "a@x.test");
}

// The widget of a forgotten account is not destroyed but moved to the end as a blank tile, so
// there are four throughout.
TEST_F(LoginWindowTest, ForgettingTilesClosesTheGapAndTheLastLeavesTheEmptyFace) {
    remember({"a@x.test", "b@x.test"});
    LoginWindowController& w = makeWindow();
    LoginPanes& panes = w.panes();
    UserSmallFaceView* first = panes.smallUserfaceArray()[0];
    Q_EMIT first->deleteButton()->clicked();
    EXPECT_EQ(tileAccounts(panes), (QStringList{"a@x.test", "-", "-", "-"}));
    EXPECT_EQ(panes.smallUserfaceArray().last(), first);
    // Tile positions are counted from 1, so the last of four sits at 4 although its index is 3.
    EXPECT_EQ(first->pos(), LoginPanes::tilePosition(4));
    EXPECT_EQ(bigAccount(panes), "b@x.test");  // the big face is left as it was
    UserSmallFaceView* second = panes.smallUserfaceArray()[0];
    Q_EMIT second->deleteButton()->clicked();
    EXPECT_EQ(bigAccount(panes), "-");
    // The text in the account field outlasts the accounts; only the face goes blank.
    EXPECT_EQ(panes.loginUserAccount()->text(), "b@x.test");
    EXPECT_TRUE(accounts->userInfoArray().isEmpty());
}

TEST_F(LoginWindowTest, AnAccountTypedEarlierInTheRunStays) {
    LoginWindowController& first = makeWindow();
    first.panes().loginUserAccount()->setText("");
    Q_EMIT first.panes().loginUserAccount()->textEdited("");
    remember({"a@x.test"});
    LoginWindowController& second = makeWindow();
    EXPECT_EQ(second.panes().loginUserAccount()->text(), "");
    // Only the field keeps the typed text; the big face still follows the remembered account.
    EXPECT_EQ(bigAccount(second.panes()), "a@x.test");
}

// The order of the rows is checked too, since a button is looked up by its index.
TEST(OtherServiceButtons, TableOfTypesSizesAndCaptions) {
    struct Row {
        const char* caption;
        int type;
        QSize size;
    };
    const std::vector<Row> expected{{"微信", 29, {510, 532}}, {"微博", 2, {872, 590}}, {"QQ", 4, {524, 684}},
                                    {"百度", 1, {872, 590}},  {"人人", 3, {872, 590}}, {"小米", 30, {872, 590}}};
    const auto& table = LoginPanes::otherServices();
    ASSERT_EQ(table.size(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(QString::fromUtf8(table[i].caption), QString::fromUtf8(expected[i].caption));
        EXPECT_EQ(table[i].type, expected[i].type);
        EXPECT_EQ(table[i].windowSize, expected[i].size);
        // The base address is given with http and the result must be https; for the first row the
        // query starts with type=29.
        const QUrl url = LoginPanes::otherServiceLoginUrl("http://passport.example.test", table[i].type);
        EXPECT_EQ(url.toString(), QStringLiteral("https://passport.example.test/apis/thirdparty/login.action?type=%1&agenttype=81&isapp=1")
                                      .arg(expected[i].type));
    }
}

TEST(UserFaceViewTest, FaceFileIsReadWhenTheAccountIsSetNotOnEachPaint) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("face.png"));
    // Overwrites the same path each time, so the file changes while the view keeps the same
    // account.
    const auto save = [&](const QColor& color) {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(color);
        return image.save(path);
    };
    ASSERT_TRUE(save(Qt::red));
    auto info = std::make_shared<UserInfo>();
    info->setFaceImagePath(path);
    UserFaceView face;
    face.resize(56, 56);
    face.setUserInfo(info);
    // Each call paints the view afresh, so a view that read its file while painting would show the
    // new colour.
    const auto centre = [&] { return face.grab().toImage().pixelColor(face.width() / 2, face.height() / 2); };
    EXPECT_EQ(centre(), QColor(Qt::red));

    // Later paints, at any size, draw the picture read then.
    ASSERT_TRUE(save(Qt::blue));
    EXPECT_EQ(centre(), QColor(Qt::red));
    QFile::remove(path);
    face.resize(80, 80);
    const QImage big = face.grab().toImage();
    EXPECT_EQ(big.pixelColor(40, 40), QColor(Qt::red));
    // In an 80 by 80 view this point is about 54 from the centre, outside a circle of radius 40.
    EXPECT_NE(big.pixelColor(2, 2), QColor(Qt::red));  // still round

    // Setting the account again reads its file again.
    ASSERT_TRUE(save(Qt::blue));
    // The very same object is passed, so the view may not skip the reading because the pointer is
    // unchanged.
    face.setUserInfo(info);
    EXPECT_EQ(centre(), QColor(Qt::blue));
}
