/*
 * Checks the account button in two ways: its static helpers with plain values, and the widget
 * itself by setting a state and reading back what it holds. The cut nickname and the badge name
 * are settled while painting, so those tests call grab() before reading them. The button looks at
 * the global signed-in flag and current user, which a small guard sets up and clears for each
 * test. Arrow and face are read right after setState(), with no painting in between.
 */
#include "account/windows/LoginButton.h"

#include "foundation/AppGlobals.h"
#include "foundation/UserInfo.h"

#include <QFontMetricsF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every character 10 wide, so the cut points are plain arithmetic.
qreal tenPerCharacter(const QString& s) { return 10.0 * s.size(); }

// Puts a current user in the globals for one scope. Declare it before the button: locals are
// destroyed in reverse order, so the button is gone before the user is cleared.
struct SignedIn {
    explicit SignedIn(const std::optional<QString>& vipType = std::nullopt) {
        auto user = std::make_shared<CurrentUserInfo>();
        // With no type given the user's own is left untouched, which is the state the "none" row
        // of the badge table needs.
        if (vipType) user->setVipType(vipType);
        setCurrentUser(user);
        isSignedIn = true;
    }
    // Clears the globals even when a failed ASSERT leaves the test early, so no user leaks into
    // the next test.
    ~SignedIn() {
        isSignedIn = false;
        setCurrentUser(nullptr);
    }
};

}  // namespace

TEST(LoginButtonTest, NicknameShortenedToTheRoom) {
    struct Case {
        const char* nick;
        float room;
        const char* drawn;
    };
    for (const Case& c : {Case{"abcde", 53, "abcde"},      // fits
                          Case{"abcde", 50, "abcde"},      // exactly fits
                          Case{"abcdef", 53, "ab..."},     // 2 + 3 characters fit in 53
                          Case{"abcdefgh", 60, "abc..."},  // 3 + 3 characters fit in 60
                          Case{"abcdef", 20, "..."},       // narrower than "..." itself
                          Case{"", 10, ""}}) {
        // The measuring function is passed in, which keeps the results free of real fonts. For
        // "abcdef" in 53, the name needs 60; the dots take 30 and leave 23, so two characters stay
        // and a third would bring the total to 60.
        EXPECT_EQ(LoginButton::shortenedNickname(QString::fromUtf8(c.nick), c.room, tenPerCharacter),
                  QString::fromUtf8(c.drawn))
            << c.nick << " in " << c.room;
    }
}

// The limits are the same for both lengths, so the work may not grow with the name. Dropping one
// character at a time would take thousands of measurements.
TEST(LoginButtonTest, ANicknameOfAnyLengthTakesAFewMeasurements) {
    for (int length : {20000, 300000}) {
        int measured = 0;
        qsizetype longest = 0;
        const auto counting = [&](const QString& text) {
            ++measured;
            longest = std::max(longest, text.size());
            return tenPerCharacter(text);
        };
        // The dots take 30 of the 63 and three characters another 30, which makes 60; a fourth
        // would make 70.
        EXPECT_EQ(LoginButton::shortenedNickname(QString(length, 'n'), 63, counting), "nnn...");
        // The second limit matters as much as the first: a few measurements of the whole 300000
        // characters would still be slow on every paint.
        EXPECT_LE(measured, 40) << length;
        EXPECT_LE(longest, 1024) << length;
    }
}

// "1" and "4" give the gold badge and "3" the silver one; the other values here, and no value at
// all, fall back to the plain badge.
TEST(LoginButtonTest, BadgeByMembershipType) {
    struct Case {
        std::optional<QString> vipType;
        const char* badge;
    };
    for (const Case& c : {Case{QStringLiteral("1"), "goldvipIcon"}, Case{QStringLiteral("4"), "goldvipIcon"},
                          Case{QStringLiteral("3"), "silvervipIcon"}, Case{QStringLiteral("0"), "vipIcon"},
                          Case{QStringLiteral("2"), "vipIcon"}, Case{std::nullopt, "vipIcon"}}) {
        EXPECT_EQ(LoginButton::badgeImageName(c.vipType), QLatin1String(c.badge)) << c.vipType.value_or("none").toStdString();
        // And the drawing picks the same for the current user.
        SignedIn user(c.vipType);
        LoginButton button;
        button.resize(117, 30);
        button.setState(true, QStringLiteral("nick"), QString(), QString());
        // Painting is what picks the badge name, and grab() paints without the button being shown.
        button.grab();
        EXPECT_EQ(button.badgeName(), QLatin1String(c.badge));
    }
}

TEST(LoginButtonTest, DrawingStoresTheCutNickname) {
    SignedIn user;
    LoginButton button;
    button.resize(117, 30);
    const QString longName = QStringLiteral("一个非常非常长的昵称一个非常长的昵称");
    button.setState(true, longName, QString(), QString());
    button.grab();
    const QString drawn = button.nickName();
    // Must hold before the next line, which takes the last three characters to be the dots.
    ASSERT_TRUE(drawn.endsWith(QLatin1String("...")));
    EXPECT_TRUE(longName.startsWith(drawn.chopped(3)));
    const QFontMetricsF metrics(button.font());
    // The cut point depends on the fonts of the machine, so the test bounds the width, measured in
    // the button's own font, and names no expected text.
    EXPECT_LE(metrics.horizontalAdvance(drawn), 117 - LoginButton::kFixedWidth);
    // A second drawing finds it short already.
    button.grab();
    EXPECT_EQ(button.nickName(), drawn);
}

TEST(LoginButtonTest, ArrowFollowsThePanelAndSignOutHidesIt) {
    // Two plain colours make the arrows easy to tell apart by comparing whole images.
    QImage up(7, 4, QImage::Format_ARGB32), down(7, 4, QImage::Format_ARGB32);
    up.fill(Qt::red);
    down.fill(Qt::blue);
    SignedIn user;
    LoginButton button;
    button.setUpNormal(up, up);
    button.setDownNormal(down, down);
    button.setState(true, QStringLiteral("n"), QString(), QString());
    // Down is the arrow while the panel is closed, which is also the state before any panel status
    // was set.
    EXPECT_EQ(button.arrowImage(), down);
    button.setBackImageWithPopStatus(true);
    EXPECT_EQ(button.arrowImage(), up);
    button.setBackImageWithPopStatus(false);
    EXPECT_EQ(button.arrowImage(), down);
    ASSERT_TRUE(button.faceImageView());
    EXPECT_FALSE(button.faceImageView()->isHidden());

    // The global is cleared first, as at a real sign-out, so flag and state agree when the button
    // updates.
    isSignedIn = false;
    button.setState(false, QString(), QString(), QString());
    EXPECT_TRUE(button.arrowImage().isNull());
    // The face view is hidden but kept, so the pointer stays usable after sign-out.
    EXPECT_TRUE(button.faceImageView()->isHidden());
}

TEST(LoginButtonTest, FaceFromTheFileElseFromTheAddress) {
    SignedIn user;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("face.png"));
    QImage face(40, 40, QImage::Format_ARGB32);
    face.fill(Qt::green);
    // If the file were not written, the first case would fall through to the address and fail for
    // the wrong reason.
    ASSERT_TRUE(face.save(file));

    QStringList fetched;
    LoginButton button;
    // Answers at once instead of going to the network, so the picture is in place when setState()
    // returns.
    button.setImageFetcher([&](const QString& address, QObject*, std::function<void(const QImage&)> done) {
        fetched << address;
        done(face);
    });
    button.setState(true, QStringLiteral("n"), file, QStringLiteral("https://img.example.test/f.png"));
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_FALSE(button.faceImageView()->pixmap().isNull());

    button.setState(true, QStringLiteral("n"), dir.filePath(QStringLiteral("missing.png")),
                    QStringLiteral("https://img.example.test/f.png"));
    // Comparing the whole list shows both that the address was passed on unchanged and that it was
    // asked for just once.
    EXPECT_EQ(fetched, QStringList{QStringLiteral("https://img.example.test/f.png")});
    EXPECT_FALSE(button.faceImageView()->pixmap().isNull());

    // Neither: the round view stays empty.
    button.setState(true, QStringLiteral("n"), QString(), QString());
    EXPECT_TRUE(button.faceImageView()->pixmap().isNull());
}
