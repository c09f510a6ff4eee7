// The remembered accounts and their face pictures.
#include "account/UserInfoManager.h"
#include "foundation/DataStorage.h"
#include "foundation/UserInfo.h"
#include "tests/support/SimulatorFixture.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

class RememberedAccountsTest : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        settings = std::make_unique<DataStorage>(home.appSupportPath() + "appData.plist");
        faces = home.appSupportPath() + "download/";
    }
    // Relies on the manager calling back before fetchUserInfoArray returns, because names is a
    // local list captured by reference. A record without an account shows up as a question mark.
    QStringList accounts(const UserInfoManager& manager) const {
        QStringList names;
        manager.fetchUserInfoArray([&names](const QList<std::shared_ptr<UserInfo>>& records) {
            for (const auto& r : records) names << r->account().value_or("?");
        });
        return names;
    }
    std::unique_ptr<DataStorage> settings;
    QString faces;
};

}  // namespace

TEST_F(RememberedAccountsTest, FiveSignInsKeepTheFourNewestMostRecentFirst) {
    {
        // The block ends this manager's life before the next one is made, so the second can know
        // the list only from what was stored.
        UserInfoManager manager(*settings, faces);
        for (const char* name : {"a@x.com", "b@x.com", "c@x.com", "d@x.com", "e@x.com"})
            manager.updateUserInfo(QString(name), QString("nick"), std::nullopt);
        EXPECT_EQ(accounts(manager), (QStringList{"e@x.com", "d@x.com", "c@x.com", "b@x.com"}));
        manager.updateUserInfo(QString("c@x.com"), QString("again"), std::nullopt);
        manager.updateUserInfo(QString("C@x.com"), QString("upper"), std::nullopt);
        EXPECT_EQ(accounts(manager), (QStringList{"C@x.com", "c@x.com", "e@x.com", "d@x.com"}));
        EXPECT_EQ(manager.currentUserInfo()->account(), QString("C@x.com"));
    }
    // Read back from the settings file by the next run.
    UserInfoManager next(*settings, faces);
    EXPECT_EQ(accounts(next), (QStringList{"C@x.com", "c@x.com", "e@x.com", "d@x.com"}));
    EXPECT_EQ(next.userInfoArray().at(1)->nickName(), QString("again"));
    EXPECT_FALSE(next.currentUserInfo()) << "no sign-in in this run yet";
}

TEST_F(RememberedAccountsTest, ForgettingAnUnknownAccountWritesNothing) {
    UserInfoManager manager(*settings, faces);
    manager.updateUserInfo(QString("a@x.com"), QString("nick"), std::nullopt);
    // Created after the sign-in, so the count holds removals alone.
    QSignalSpy changed(&manager, &UserInfoManager::userInfosChanged);
    manager.removeUserInfo("nobody@x.com");
    EXPECT_EQ(changed.count(), 0);
    manager.removeUserInfo("a@x.com");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(accounts(manager).isEmpty());
    // A sign-in without an account name has nothing to be remembered under and leaves the list
    // empty.
    manager.updateUserInfo(std::nullopt, QString("nick"), std::nullopt);
    EXPECT_TRUE(accounts(manager).isEmpty());
}

TEST_F(RememberedAccountsTest, FacesAreNamedByAHashAndFetchedOnlyFromTheWeb) {
    UserInfoManager manager(*settings, faces);
    QSignalSpy saved(&manager, &UserInfoManager::faceImageSaved);
    // Used as a file name, this account would climb out of the faces folder. The 64 hex digits
    // checked below can hold no path separator.
    const QString account = "../../evil/名字";
    manager.updateUserInfo(account, QString("nick"), sim.baseUrl() + "/face/1.png");
    const QString path = manager.currentUserInfo()->faceImagePath().value_or(QString());
    EXPECT_TRUE(path.startsWith(faces));
    const QString name = QFileInfo(path).fileName();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}\\.png$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath() + "/", faces);
    // The path is set at once but the picture arrives later, so the file may be looked for only
    // after faceImageSaved.
    ASSERT_TRUE(waitFor([&] { return saved.count() == 1; }));
    EXPECT_TRUE(QFileInfo::exists(path));

    // Not a picture, and addresses that are not http or https: nothing is written or asked.
    sim.clearRequests();
    QFile local(home.path() + "/secret.png");
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("private");
    local.close();
    manager.updateUserInfo(QString("b@x.com"), QString("nick"), sim.baseUrl() + "/face/none");
    manager.updateUserInfo(QString("c@x.com"), QString("nick"), QUrl::fromLocalFile(local.fileName()).toString());
    manager.updateUserInfo(QString("d@x.com"), QString("nick"), "ftp://127.0.0.1/face.png");
    // The request has to have reached the simulator before waitForRepliesSoFar; otherwise the wait
    // could end ahead of the reply it is meant to cover.
    EXPECT_TRUE(waitFor([&] { return sim.requestsTo("/face/none").size() == 1; }));
    waitForRepliesSoFar();
    EXPECT_EQ(saved.count(), 1);
    for (const char* other : {"b@x.com", "c@x.com", "d@x.com"})
        EXPECT_FALSE(QFileInfo::exists(manager.faceImagePathFor(other))) << other;
    // One request is for /face/none and the other is the one waitForRepliesSoFar sends to mark its
    // place. The file and ftp addresses add none.
    EXPECT_EQ(sim.requests().size(), 2u) << "the face and the marker";
}
