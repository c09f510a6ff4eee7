/*
 * Drives the title bar's login button by direct calls and looks at what it opens: the login window
 * through a hook while signed out, the user panel while signed in. The fixture puts the button in
 * a holder inside the content widget and records the hook calls. On a change of sign-in the global
 * state is set first, then the bar is told through setLoginButtonState.
 */
#include "account/windows/AccountTitleBar.h"

#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct TitleBarFixture {
    TitleBarFixture() {
        content.resize(1000, 600);
        content.show();
        loginButtonHolder = new QWidget(&content);
        loginButtonHolder->setGeometry(700, 8, 200, 30);
        bar.setContentView(&content);
        bar.loginButton()->setParent(loginButtonHolder);
        // Has to follow setParent, which puts the widget at (0, 0) of its new parent.
        bar.loginButton()->move(10, 0);
        AccountTitleBar::Hooks hooks;
        hooks.showLoginWindowFrom = [this](const QString& source) { loginSources << source; };
        hooks.hidePopups = [this] { ++popupsHidden; };
        hooks.preparePanel = [](LoginUserInfoViewController& panel) {
            UserPanelHooks h;
            h.clearCookies = [] {};
            panel.setHooks(h);
        };
        bar.setHooks(hooks);
    }
    // Clears the globals even when an ASSERT leaves the test early.
    ~TitleBarFixture() {
        isSignedIn = false;
        setCurrentUser(nullptr);
    }
    QWidget content;
    QWidget* loginButtonHolder = nullptr;
    AccountTitleBar bar{AccountSettings{}, QStringLiteral("dev")};
    QStringList loginSources;
    int popupsHidden = 0;
};

}  // namespace

TEST(AccountTitleBarTest, SignedOutOpensTheLoginWindowSignedInTogglesThePanel) {
    TitleBarFixture f;
    f.bar.setLoginButtonState(false, QString(), QString(), QString());
    EXPECT_EQ(f.bar.loginButton()->size(), QSize(29, 30));
    f.bar.loginButtonClicked();
    EXPECT_EQ(f.loginSources, QStringList{"1"});
    EXPECT_EQ(f.bar.userPanel(), nullptr);

    auto user = std::make_shared<CurrentUserInfo>();
    user->setNickName(QStringLiteral("nick"));
    setCurrentUser(user);
    isSignedIn = true;
    f.bar.setLoginButtonState(true, QStringLiteral("nick"), QString(), QString());
    EXPECT_EQ(f.bar.loginButton()->size(), QSize(117, 30));
    f.bar.loginButtonClicked();
    ASSERT_NE(f.bar.userPanel(), nullptr);
    QWidget* panel = f.bar.userPanel()->view();
    EXPECT_EQ(panel->parentWidget(), &f.content);
    const QRect button = f.bar.loginButtonFrame();
    // Holder at 700 plus button at 10 gives 710: the frame is in the content's coordinates, the
    // same ones the panel is placed in.
    EXPECT_EQ(button.topLeft(), QPoint(710, 8));
    EXPECT_EQ(panel->pos(), QPoint(button.x() + (button.width() - panel->width()) / 2, AccountTitleBar::kPanelTop));
    EXPECT_TRUE(f.bar.loginButton()->isClicked());  // the "up" arrow

    f.bar.loginButtonClicked();
    EXPECT_EQ(f.bar.userPanel(), nullptr);
    EXPECT_FALSE(f.bar.loginButton()->isClicked());
    // Three clicks so far, one signed out and two signed in, and each hid the popups; only the
    // first asked for the login window.
    EXPECT_EQ(f.popupsHidden, 3);
    EXPECT_EQ(f.loginSources.size(), 1);

    // Signing out closes an open panel.
    f.bar.loginButtonClicked();
    ASSERT_NE(f.bar.userPanel(), nullptr);
    isSignedIn = false;
    f.bar.setLoginButtonState(false, QString(), QString(), QString());
    EXPECT_EQ(f.bar.userPanel(), nullptr);
}
