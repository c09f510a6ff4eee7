/*
 * Checks the records that hold a user's texts: what a new one contains, how its account texts pass
 * through archive() and unarchive(), and what setting the membership flag posts. Texts are
 * std::optional<QString>, so nothing and an empty text are separate states, and the comparisons
 * keep them apart. The membership test listens through the shared notification centre; the last
 * test reads one record while a second thread writes to it.
 */
#include "foundation/UserInfo.h"

#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

TEST(UserInfo, NewRecordsHoldNoTexts) {
    UserInfo info;
    EXPECT_EQ(info.account(), std::nullopt);
    EXPECT_EQ(info.nickName(), std::nullopt);
    EXPECT_EQ(info.faceImagePath(), std::nullopt);

    CurrentUserInfo user;
    EXPECT_EQ(user.vipType(), std::optional<QString>("0"));
    EXPECT_EQ(user.tipType(), std::optional<QString>("1"));
    // The cookie starts as an empty text, not as nothing like userId below, so has_value() is true
    // for it.
    EXPECT_EQ(user.authcookie(), std::optional<QString>(""));
    EXPECT_EQ(user.userId(), std::nullopt);
    EXPECT_EQ(user.vipStatus(), std::nullopt);
    EXPECT_EQ(user.phoneNumber(), std::nullopt);
    EXPECT_FALSE(user.isMember());
    EXPECT_FALSE(user.isHasRemoteLoginTip());
    EXPECT_FALSE(user.isPhoneBindedTip());
}

TEST(UserInfo, NoneAndEmptyTextDiffer) {
    UserInfo info;
    info.setNickName(QString(""));
    EXPECT_EQ(info.nickName(), std::optional<QString>(""));
    info.setNickName(std::nullopt);
    EXPECT_EQ(info.nickName(), std::nullopt);
}

TEST(UserInfo, ArchiveRoundTrip) {
    struct Case {
        std::optional<QString> account, nickName, faceImagePath;
    };
    // The last two rows differ in account and path by nothing against an empty text; an archive
    // that merged the two states would fail one of them.
    const Case cases[] = {
        {QString("alice"), QString("爱丽丝"), QString("/home/a/.local/share/face.png")},
        {QString("bob"), QString("Bob"), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {QString(""), QString("n"), QString("")},
    };
    for (const Case& c : cases) {
        UserInfo info;
        info.setAccount(c.account);
        info.setNickName(c.nickName);
        info.setFaceImagePath(c.faceImagePath);
        const std::unique_ptr<UserInfo> back = UserInfo::unarchive(info.archive());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->account(), c.account);
        EXPECT_EQ(back->nickName(), c.nickName);
        EXPECT_EQ(back->faceImagePath(), c.faceImagePath);
    }
}

TEST(UserInfo, ArchiveOfTheCurrentUserKeepsOnlyTheAccountTexts) {
    CurrentUserInfo user;
    user.setAccount(QString("alice"));
    user.setNickName(QString("A"));
    user.setFaceImagePath(QString("http://127.0.0.1/icon.png"));
    user.setAuthcookie(QString("cookie"));
    user.setUserId(QString("42"));
    const std::optional<QVariant> root = PropertyList::fromXml(user.archive());
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->toMap(), (QVariantMap{{"account", "alice"},
                                          {"nickName", "A"},
                                          {"faceImagePath", "http://127.0.0.1/icon.png"}}));
}

TEST(UserInfo, MalformedArchivesGiveNoRecord) {
    // The third case is a well-formed property list whose root is a list, so parsing alone isn't
    // enough: the root has to be a map.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not a property list"),
        PropertyList::toXml(QVariantList{QString("account")}),
    };
    for (const QByteArray& data : cases) EXPECT_EQ(UserInfo::unarchive(data), nullptr) << data.constData();
}

TEST(CurrentUserInfo, MembershipChangesPostOnce) {
    QObject receiver;
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver("VIP_STATUS_ISCHANGED", &receiver, [&](const Notification& n) {
        ++posts;
        EXPECT_EQ(n.object, nullptr);
        EXPECT_TRUE(n.userInfo.isEmpty());
    });

    struct Step {
        bool value;
        int postsAfter;
    };
    CurrentUserInfo user;
    // A post follows a change of value, not a call: the first false matches the initial state and
    // leaves 0, true raises it to 1, a repeated true keeps 1, and going back to false gives 2.
    const Step steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}, {false, 2}};
    for (const Step& s : steps) {
        user.setIsMember(s.value);
        EXPECT_EQ(user.isMember(), s.value);
        EXPECT_EQ(posts, s.postsAfter);
    }
}

TEST(CurrentUserInfo, TextsAreWholeValuesAcrossThreads) {
    CurrentUserInfo user;
    const QString a(400, QChar('a'));
    const QString b(900, QChar('b'));
    // Set before the thread starts, so the reader can't meet the initial empty cookie, which
    // equals neither a nor b.
    user.setAuthcookie(a);
    std::atomic<bool> stop{false};
    QThread* writer = QThread::create([&] {
        for (int i = 0; !stop.load(); ++i) user.setAuthcookie(i % 2 ? a : b);
    });
    writer->start();
    for (int i = 0; i < 20000; ++i) {
        const std::optional<QString> seen = user.authcookie();
        ASSERT_TRUE(seen == a || seen == b);
    }
    // The writer loops until it sees this flag, so wait() would block for good if it came first.
    stop = true;
    writer->wait();
    delete writer;
}
