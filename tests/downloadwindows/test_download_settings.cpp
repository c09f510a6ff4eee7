// The download settings window, the completion notices, the speed-up link
// and the import views.

#include "download/DownloadImportHelper.h"
#include "download/windows/DownloadImportViews.h"
#include "download/windows/DownloadImportWindow.h"
#include "download/windows/DownloadNotifyTipManager.h"
#include "download/windows/DownloadSetting.h"
#include "download/windows/SpeedDownloadTipsView.h"
#include "foundation/AppGlobals.h"
#include "foundation/ThemeManager.h"
#include "foundation/UserInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "ui/ColorTextButton.h"
#include "ui/ModalWindow.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Drives the settings window, the speed-up link and tip, the completion notices and the import
// views through their handlers, with callbacks that record what would otherwise leave the program.
// The settings tests share a fixture that points the stored defaults at a temporary home, loads
// the settings, and counts change notifications and purchase requests. Clicks are then checked in
// three places: the highlighted button, the stored dictionary and those counters. Two further
// tests grab a window as an image and judge its pixels. Global state such as the signed-in user is
// put back when the fixture ends.
const QVariantMap kDefaults{
    {"downloadBitStream", 4}, {"concurrenceDownloadNum", 3}, {"autoDownload", true}, {"downloadNotify", true}};

// Returns the index of the lit button, or -1 when none is lit. More than one lit button fails the
// test here.
int highlighted(const QList<ColorTextButton*>& group) {
    int found = -1;
    for (int i = 0; i < group.size(); ++i)
        if (group[i]->heightLight()) {
            // EXPECT and not ASSERT, as the fatal form can't be used in a function that returns a
            // value.
            EXPECT_EQ(found, -1) << "one per group";
            found = i;
        }
    return found;
}

// Sets up one settings window with its own defaults file and counters. The tests create a fresh
// one for each case, so no click or stored value carries over to the next.
struct SettingsFixture {
    TestHome home;
    QList<std::pair<QString, int>> purchases;
    int changes = 0;
    // Its address is what the observer is registered with.
    QObject receiver;
    // Declared last and so destroyed first, while the list its purchase callback appends to still
    // exists.
    std::unique_ptr<DownloadSetting> window;
    explicit SettingsFixture(const QVariantMap& settings) {
        // Comes first so that what the window stores lands in the temporary home, not in the
        // defaults of whoever runs the test.
        UserDefaults::resetStandard(home.path() + "/defaults.plist");
        setDownloadSettings(settings);
        // Registered before the window exists, so a notification posted merely by showing the
        // settings would be counted too.
        NotificationCenter::defaultCenter().addObserver(kDownloadSettingChanged, &receiver,
                                                        [this](const Notification&) { ++changes; });
        window = std::make_unique<DownloadSetting>(DownloadWindowServices{
            {}, {}, {}, [this](const QString& type, int source) {
                // Recorded instead of opening a purchase page, so a test can check both whether
                // and with what the window asked.
                purchases.append({type, source});
                return qint64(0);
            },
            {}});
        window->applyStoredSettings();
    }
    // The user, the upgrade flag and the defaults are global; without this reset one case would
    // decide the outcome of the next.
    ~SettingsFixture() {
        setCurrentUser(nullptr);
        isUpgradedFromPre420.store(false);
        UserDefaults::resetStandard();
    }
    // Reads the persisted copy, not downloadSettings(). A key that was never written gives an
    // invalid QVariant, which the tests use to prove that nothing was stored.
    QVariant stored(const char* key) const {
        return UserDefaults::standard().objectForKey("downloadSetting").toMap().value(key);
    }
};

// Button order is not value order: definition 4 sits at index 1 and 96 at index 4, and for the
// switches index 0 is on and 1 is off. A value without a button falls back to the default, so
// definition 3 lights index 1 and a concurrence of 9 lights index 2, the button for three.
TEST(DownloadSettings, ShowsStoredValuesAndDefaultsForUnknownOnes) {
    struct Case {
        QVariantMap settings;
        int bit, concurrence, autoOn, notifyOn;  // indexes of the highlighted buttons
    };
    const Case cases[] = {
        {kDefaults, 1, 2, 0, 0},
        {{}, 1, 2, 0, 0},
        {{{"downloadBitStream", 3}, {"concurrenceDownloadNum", 9}, {"autoDownload", false}, {"downloadNotify", true}}, 1, 2, 1, 0},
        {{{"downloadBitStream", 96}, {"concurrenceDownloadNum", 1}, {"autoDownload", true}, {"downloadNotify", false}}, 4, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SettingsFixture f(c.settings);
        EXPECT_EQ(highlighted(f.window->bitStreamButtons()), c.bit);
        EXPECT_EQ(highlighted(f.window->concurrenceButtons()), c.concurrence);
        EXPECT_EQ(highlighted(f.window->autoButtons()), c.autoOn);
        EXPECT_EQ(highlighted(f.window->notifyButtons()), c.notifyOn);
        // The fixture's settings live in memory only, so the key would appear here only if the
        // window wrote it.
        EXPECT_FALSE(UserDefaults::standard().contains("downloadSetting")) << "showing stores nothing";
        EXPECT_EQ(f.changes, 0);
    }
}

TEST(DownloadSettings, WindowTitlesAndLook) {
    SettingsFixture f(kDefaults);
    ModalWindow* w = f.window->window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("离线设置"));
    // 0.4 is the same grey as grey4 below.
    EXPECT_EQ(w->modalTitleBar()->textColor(), QColor::fromRgbF(0.4, 0.4, 0.4));
    EXPECT_EQ(w->size(), QSize(468, 238));
    EXPECT_TRUE(w->modalTitleBar()->bWindowShadowBk());

    // This window names the definitions in its own way, not as the player's chooser does.
    struct Group {
        const QList<ColorTextButton*>& buttons;
        QStringList titles;
        int fontSize;
        QColor normal, push;
    };
    const QColor grey2 = QColor::fromRgbF(0.2, 0.2, 0.2), grey4 = QColor::fromRgbF(0.4, 0.4, 0.4);
    const Group groups[] = {
        {f.window->bitStreamButtons(), {"1080p", "超清720p", "高清", "流畅", "极速"}, 12, grey2, QColor(67, 176, 0)},
        {f.window->concurrenceButtons(), {"1", "2", "3", "4", "5"}, 14, grey4, Qt::white},
    };
    for (const Group& g : groups) {
        // Fatal, because the loop uses one index for both lists.
        ASSERT_EQ(g.buttons.size(), g.titles.size());
        for (int i = 0; i < g.titles.size(); ++i) {
            const ColorTextButton* b = g.buttons[i];
            EXPECT_EQ(b->title(), g.titles[i]);
            EXPECT_EQ(b->font().pixelSize(), g.fontSize) << g.titles[i].toStdString();
            EXPECT_EQ(b->cell()->normalColor(), g.normal) << g.titles[i].toStdString();
            // The hover colour equals the normal one: only a pushed button changes colour.
            EXPECT_EQ(b->cell()->hoverColor(), g.normal) << g.titles[i].toStdString();
            EXPECT_EQ(b->cell()->pushColor(), g.push) << g.titles[i].toStdString();
        }
    }
    for (const ColorTextButton* b : f.window->concurrenceButtons()) EXPECT_EQ(b->size(), QSize(40, 24));
    // Taking the addresses works only while these accessors return references to lists the window
    // keeps.
    for (const auto* group : {&f.window->autoButtons(), &f.window->notifyButtons()})
        for (const ColorTextButton* b : *group) EXPECT_TRUE(b->title().isEmpty());
}

// The membership badge beside "1080p" shows whole: its letters inside its
// plate, the plate clear of the buttons on both sides.
TEST(DownloadSettings, TheMembershipBadgeShowsWhole) {
    SettingsFixture f(kDefaults);
    ModalWindow* w = f.window->window();
    // The badge is judged from the painted pixels, since correct geometry alone would not show
    // letters that are cut off.
    const QImage shot = Screenshots::grab(w);
    ASSERT_FALSE(shot.isNull());
    const QRect left = f.window->bitStreamButtons().at(0)->geometry();
    const QRect right = f.window->bitStreamButtons().at(1)->geometry();
    // The badge's plate and letters, between the two buttons' rows.
    const QColor plate(0xe8, 0xa3, 0x17);
    QRect plateBox, letterBox;
    // Button geometry is relative to the parent widget and the image to the window. The loops run
    // in parent coordinates and add this offset for each pixel.
    const QPoint offset = f.window->bitStreamButtons().at(0)->parentWidget()->mapTo(w, QPoint(0, 0));
    for (int y = left.top() - 4; y <= left.bottom() + 4; ++y) {
        // Starts inside the left button and ends inside the right one, so a plate that overlaps
        // either is still found whole and then fails the last two checks.
        for (int x = left.center().x(); x < right.right(); ++x) {
            const QColor c = shot.pixelColor(offset + QPoint(x, y));
            // A tolerance below 8 per channel accepts small colour shifts from rendering.
            if (std::abs(c.red() - plate.red()) < 8 && std::abs(c.green() - plate.green()) < 8 &&
                std::abs(c.blue() - plate.blue()) < 8) {
                // Uniting with an empty rectangle gives the other one, so the first match starts
                // the box and later ones widen it.
                plateBox |= QRect(x, y, 1, 1);
            }
        }
    }
    // Fatal, because the edges of an empty box would make the comparisons below meaningless.
    ASSERT_FALSE(plateBox.isEmpty()) << "no badge beside 1080p";
    // Rows clear of the plate's rounded corners.
    for (int y = plateBox.top() + 3; y <= plateBox.bottom() - 3; ++y) {
        for (int x = plateBox.left(); x <= plateBox.right(); ++x) {
            // Nearly white pixels within the plate count as letters.
            if (shot.pixelColor(offset + QPoint(x, y)).lightness() > 240) letterBox |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(letterBox.isEmpty()) << "the badge shows no letters";
    // At least one column of plate must remain between its edge and the letters, on the left and
    // on the right.
    EXPECT_GT(letterBox.left(), plateBox.left() + 1);
    EXPECT_LT(letterBox.right(), plateBox.right() - 1) << "the letters run off the plate";
    EXPECT_GT(plateBox.left(), left.right());
    EXPECT_LT(plateBox.right(), right.left());
}

TEST(DownloadSettings, EveryClickStoresTheWholeDictionaryAndPosts) {
    SettingsFixture f(kDefaults);
    // The button at index 4 stands for five downloads at once.
    f.window->downloadConcurrenceClicked(f.window->concurrenceButtons()[4]);
    EXPECT_EQ(f.stored("concurrenceDownloadNum").toInt(), 5);
    EXPECT_EQ(downloadSettings().value("concurrenceDownloadNum").toInt(), 5);
    // The definition was not clicked, yet it is stored as well: a click writes all the settings,
    // not just its own key.
    EXPECT_EQ(f.stored("downloadBitStream").toInt(), 4);
    EXPECT_EQ(f.changes, 1);
    // A second click on the lit button changes no value but still posts.
    f.window->downloadConcurrenceClicked(f.window->concurrenceButtons()[4]);
    EXPECT_EQ(f.changes, 2);
    f.window->autoDownloadClicked(f.window->autoButtons()[1]);
    f.window->downloadNotifyClicked(f.window->notifyButtons()[1]);
    EXPECT_FALSE(f.stored("autoDownload").toBool());
    EXPECT_FALSE(f.stored("downloadNotify").toBool());
    f.window->downloadBitStreamClicked(f.window->bitStreamButtons()[4]);
    EXPECT_EQ(f.stored("downloadBitStream").toInt(), 96);
    EXPECT_EQ(highlighted(f.window->bitStreamButtons()), 4);
}

// Choosing 1080p goes through when the user is a member, has vipStatus "1", or the upgrade flag is
// set. Otherwise the window asks for a purchase and leaves the stored settings alone.
TEST(DownloadSettings, The1080pChoiceNeedsMembership) {
    struct Case {
        const char* who;
        // No value means that nobody is signed in, which is different from a signed-in user
        // without membership.
        std::optional<std::pair<bool, QString>> user;  // isMember, vipStatus
        bool upgraded;
        bool purchase;
    };
    const Case cases[] = {
        {"nobody signed in", std::nullopt, false, true},
        {"non-member", std::make_pair(false, QString("0")), false, true},
        {"member", std::make_pair(true, QString("0")), false, false},
        {"active status", std::make_pair(false, QString("1")), false, false},
        {"first run after an old version", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SettingsFixture f(kDefaults);
        if (c.user) {
            auto user = std::make_shared<CurrentUserInfo>();
            user->setIsMember(c.user->first);
            user->setVipStatus(c.user->second);
            setCurrentUser(user);
        }
        isUpgradedFromPre420.store(c.upgraded);
        f.window->downloadBitStreamClicked(f.window->bitStreamButtons()[0]);
        if (c.purchase) {
            // Exactly one request, with both arguments as given; a second one for the same click
            // would fail here.
            EXPECT_EQ(f.purchases, (QList<std::pair<QString, int>>{{"1080", 3}})) << c.who;
            EXPECT_FALSE(f.stored("downloadBitStream").isValid()) << c.who;
            EXPECT_EQ(f.changes, 0) << c.who;
        } else {
            EXPECT_TRUE(f.purchases.isEmpty()) << c.who;
            EXPECT_EQ(f.stored("downloadBitStream").toInt(), 5) << c.who;
        }
        // The click lowers the flag where it was raised; in the other cases it was never up.
        EXPECT_FALSE(isUpgradedFromPre420.load()) << c.who;
        if (c.upgraded) {
            // The allowance is spent: the next 1080p click asks again.
            f.window->downloadBitStreamClicked(f.window->bitStreamButtons()[1]);
            // The click on button 1 just before is needed: had 1080p still been the current
            // choice, this one would be accepted without a purchase, as the last case below shows.
            f.window->downloadBitStreamClicked(f.window->bitStreamButtons()[0]);
            EXPECT_EQ(f.purchases.size(), 1) << c.who;
        }
    }
    // Already chosen 1080p clicked by a non-member: no purchase, stored again.
    SettingsFixture f({{"downloadBitStream", 5}});
    f.window->downloadBitStreamClicked(f.window->bitStreamButtons()[0]);
    EXPECT_TRUE(f.purchases.isEmpty());
    EXPECT_EQ(f.stored("downloadBitStream").toInt(), 5);
}

TEST(SpeedUpLink, TheCookieTravelsOnlyEncodedOverHttps) {
    const SpeedUpLink::Offer offer;
    // The blank, the ampersand and the hash each have a meaning in a URL. Pasted in unencoded,
    // this value would end at the ampersand, add a second authcookie and lose its tail to the
    // fragment.
    const QString cookie = QStringLiteral("a b&authcookie=evil#x");
    struct Case {
        const char* account;
        std::optional<QString> cookie;
        bool relogin;
    };
    // The relogin page is used only with an https account address and a cookie that is present and
    // not empty. Plain http, a missing scheme, no cookie or an empty one lead straight to the
    // order page.
    const Case cases[] = {
        {"https://passport.example", cookie, true},
        {"http://passport.example", cookie, false},
        {"https://passport.example", std::nullopt, false},
        {"https://passport.example", QString(), false},
        {"passport.example", cookie, false},
    };
    for (const Case& c : cases) {
        const QUrl url = SpeedUpLink::pageToOpen("https://vip.example", QString::fromLatin1(c.account), c.cookie, offer);
        ASSERT_TRUE(url.isValid()) << c.account;
        if (!c.relogin) {
            EXPECT_EQ(url.host(), QStringLiteral("vip.example")) << c.account;
            EXPECT_EQ(url.path(), QStringLiteral("/order/preview.action"));
            // The direct link must not carry the cookie in any part of it.
            EXPECT_FALSE(url.toString().contains("authcookie")) << c.account;
            continue;
        }
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.path(), QStringLiteral("/user/relogin.php"));
        const QUrlQuery query(url);
        // Decoding must give back the cookie character for character, which proves that it
        // travelled as one value.
        EXPECT_EQ(query.queryItemValue("authcookie", QUrl::FullyDecoded), cookie);
        // The order page is itself a URL packed into one parameter, so it is decoded first and
        // then taken apart as a second query.
        const QUrl order(query.queryItemValue("openurl", QUrl::FullyDecoded));
        EXPECT_EQ(order.path(), QStringLiteral("/order/preview.action"));
        const QUrlQuery orderQuery(order);
        EXPECT_EQ(orderQuery.queryItemValue("pid"), offer.pid);
        EXPECT_EQ(orderQuery.queryItemValue("platform"), offer.platform);
        EXPECT_EQ(orderQuery.queryItemValue("fc"), offer.fc);
        QStringList keys;
        // Items with an empty name are passed over; the named ones must be exactly these two, in
        // this order.
        for (const auto& item : query.queryItems())
            if (!item.first.isEmpty()) keys << item.first;
        EXPECT_EQ(keys, (QStringList{"openurl", "authcookie"})) << "the order page's own parameters stay inside it";
    }
}

TEST(SpeedUpTip, KindsAndLink) {
    SpeedDownloadTipsView tip;
    tip.resize(180, 40);
    QList<QUrl> opened;
    // Collects the address instead of opening a browser.
    tip.openUrl = [&](const QUrl& u) { opened << u; };
    tip.pageToOpen = [] { return QUrl("https://vip.example/order/preview.action"); };
    struct Case {
        unsigned type;
        const char* first;
        const char* second;  // empty: the one-line kind, without the link
    };
    // 0 after 2 shows that the link comes back to its place.
    const Case cases[] = {
        {0, "试用加速中，", "永久享用此特权"},
        {2, "试用VIP会员加速特权，每周只有一次机会哦", ""},
        {0, "试用加速中，", "永久享用此特权"},
        {1, "本周试用机会已经用完，", "永久享用加速特权"},
    };
    for (const Case& c : cases) {
        tip.setShowTextType(c.type);
        EXPECT_EQ(tip.currentType(), c.type);
        EXPECT_EQ(tip.showTextPart1(), QString::fromUtf8(c.first));
        EXPECT_EQ(tip.showTextPart2(), QString::fromUtf8(c.second));
        // An empty second text begins with its terminating zero, which marks the one-line kind.
        const bool twoLines = *c.second != 0;
        // isHidden() tells whether the link was hidden itself. The tip is not on screen yet, so
        // isVisible() would be false for every kind.
        EXPECT_EQ(!tip.joinVIP()->isHidden(), twoLines) << c.type;
        if (!twoLines) continue;
        EXPECT_EQ(tip.joinVIP()->title(), QStringLiteral("加入VIP会员"));
        // The y value counts from the top, so the bottom edge of the link lands at 38 in a tip 40
        // high.
        EXPECT_EQ(tip.joinVIP()->pos(), QPoint(2, 40 - 2 - tip.joinVIP()->height())) << "2 points from the bottom left";
    }
    // Any other kind changes nothing.
    tip.setShowTextType(3);
    EXPECT_EQ(tip.currentType(), 1u);
    EXPECT_EQ(tip.showTextPart2(), QStringLiteral("永久享用加速特权"));
    // Shown first, so that the hidden state checked at the end can only come from the click.
    tip.show();
    tip.openJoinVIPURL();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(tip.isHidden());
}

TEST(CompletionNotices, BadgeCountsWhileHiddenAndNoticeSkipsFullScreen) {
    // A shared object: its badge and delegate outlive this test's manager, and the first check
    // relies on the badge being empty.
    NotifyTip* tip = NotifyTip::sharedNotifyTip();
    bool hidden = false, fullScreen = false;
    int shownPage = 0;
    // The callbacks read the local flags by reference, so setting hidden or fullScreen below takes
    // effect on the next notice without a new manager.
    DownloadNotifyTipManager manager(tip, {[&] { return hidden; }, [&] { return fullScreen; }, [&] { ++shownPage; }});
    EXPECT_EQ(tip->dockBadgeLabel(), QString());
    manager.downloadCompleteWithName(QStringLiteral("第1集"));
    EXPECT_EQ(manager.tipNumber(), 0u);
    // The delegate is the trace of a shown notice: the manager sets itself there when it delivers
    // one.
    EXPECT_EQ(tip->delegate(), &manager);
    hidden = true;
    fullScreen = true;
    // Cleared so that it can show whether the next two calls deliver a notice; in full screen it
    // must stay null.
    tip->setDelegate(nullptr);
    manager.downloadCompleteWithName(QStringLiteral("第2集"));
    // A completion without a name still counts, which brings the badge to 2.
    manager.downloadCompleteWithName(QString());
    EXPECT_EQ(manager.tipNumber(), 2u);
    EXPECT_EQ(tip->dockBadgeLabel(), QStringLiteral("2"));
    EXPECT_EQ(tip->delegate(), nullptr) << "no notice in full screen";
    // Activating a notice clears the badge and brings up the page, once.
    manager.didActivateNotification(nullptr, UserNotification());
    EXPECT_EQ(tip->dockBadgeLabel(), QString());
    EXPECT_EQ(shownPage, 1);
    manager.setTipNumber(5);
    manager.hideDockTip();
    EXPECT_EQ(manager.tipNumber(), 0u);
}

// Keeps the clicks in order, so one comparison at the end covers which button reached which method
// and how often.
struct ImportClicks : DownloadImportViewDelegate {
    QStringList clicks;
    void leftButtonClicked() override { clicks << "left"; }
    void rightButtonClicked() override { clicks << "right"; }
};

TEST(ImportViews, VariantsTakeOnlyTheirCalls) {
    ImportClicks delegate;
    DownloadImportViewController c(0);
    c.delegate = &delegate;
    c.setImportNumber(12);
    // The Welcome variant is shown, so the number goes nowhere: a text is set only while its own
    // variant is on screen.
    EXPECT_TRUE(c.view(DownloadImportView::Progress)->progressTextField()->text().isEmpty());
    Q_EMIT c.view(DownloadImportView::Welcome)->ravloBtn()->clicked();
    EXPECT_TRUE(delegate.clicks.isEmpty()) << "the delegate reaches a variant when it is shown";
    // Showing the variant hands it the delegate, even though type 0 was already the starting type.
    c.setViewType(0);
    Q_EMIT c.shownView()->ravloBtn()->clicked();
    Q_EMIT c.shownView()->ravloWOXBtn()->clicked();
    c.setViewType(1);
    c.setImportNumber(12);
    EXPECT_EQ(c.shownView()->progressTextField()->text(), QStringLiteral("正在导入12个离线视频，请稍候..."));
    // Progress is shown, so the result is ignored in the same way until type 2 comes up.
    c.setImportResult(true);
    EXPECT_TRUE(c.view(DownloadImportView::Result)->resultTextField()->text().isEmpty());
    c.setViewType(2);
    c.setImportResult(false);
    EXPECT_EQ(c.shownView()->resultTextField()->text(), QStringLiteral("导入失败，可尝试重启程序后重试"));
    Q_EMIT c.shownView()->resultBtn()->clicked();
    // One left and one right from the Welcome buttons, then a right from the result button.
    EXPECT_EQ(delegate.clicks, (QStringList{"left", "right", "right"}));
    // A type without a variant hides them all and leaves none shown.
    c.setViewType(5);
    EXPECT_EQ(c.shownView(), nullptr);
    for (int v = 0; v < 3; ++v) EXPECT_TRUE(c.view(DownloadImportView::Variant(v))->isHidden());
}

TEST(ImportViews, TheResultSaysWhatCameInAndWhatDidNot) {
    using Left = DownloadImportHelper::NotImported;
    // Forty characters, long enough to be cut: 23 are kept and an ellipsis makes the 24th.
    const QString longName(40, QChar(0x6C34));
    struct Case {
        const char* name;
        int result;
        quint64 moved;
        QList<Left> left;
        // Set when the older folder could not be removed. That alone turns the text into the
        // partial form, even with nothing left behind.
        bool folderKept;
        QString text;
    };
    // Moved and nothing to move share one success text. The count of failures covers all of them
    // while three at most are named, so four end with 等.
    const Case cases[] = {
        {"all moved", DownloadImportHelper::kResultMoved, 5, {}, false, "导入成功，请在离线列表中查看"},
        {"nothing to move", DownloadImportHelper::kResultNothingToMove, 0, {}, false, "导入成功，请在离线列表中查看"},
        {"another folder chosen", DownloadImportHelper::kResultRefused, 0, {}, false, "未导入：所选的不是旧版的离线视频文件夹"},
        {"four of five", DownloadImportHelper::kResultPartly, 4, {{"山海长歌 第3集", "离线文件夹中已有同名文件"}}, false,
         "已导入4个离线视频，1个未能导入：“山海长歌 第3集”离线文件夹中已有同名文件"},
        {"all in, the older folder stays", DownloadImportHelper::kResultPartly, 2, {}, true,
         "已导入2个离线视频，旧版的离线文件夹未能删除"},
        // Names from the older file are cut short, and only the first three named.
        {"many left", DownloadImportHelper::kResultPartly, 0, {{longName, "r"}, {"b", "r"}, {"c", "r"}, {"d", "r"}}, false,
         "已导入0个离线视频，4个未能导入：“" + QString(23, QChar(0x6C34)) + QChar(0x2026) + "”r；“b”r；“c”r等"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadImportWindow::resultText(c.result, c.moved, c.left, c.folderKept), c.text) << c.name;
}

// Each step of the import window is drawn on an opaque ground its texts
// stand out from, in both themes; the product buttons carry their names.
TEST(ImportViews, TheWindowIsDrawnInTheTheme) {
    TestHome home;
    // Without a data store the helper can only be constructed; this test never starts an import.
    DownloadDataStore* noStore = nullptr;
    for (const QString& themeName : {QStringLiteral("BlackTheme"), QStringLiteral("WhiteTheme")}) {
        SCOPED_TRACE(themeName.toStdString());
        ThemeManager theme;
        theme.changeTheme(themeName, false);
        DownloadImportWindow::Hooks hooks;
        hooks.theme = &theme;
        DownloadImportWindow w(std::make_unique<DownloadImportHelper>(home.appSupportPath() + "download/", noStore), hooks);
        DownloadImportViewController* views = w.views();
        // Gathers the label texts of the Welcome variant, so the check does not depend on which
        // label holds which name.
        const QStringList captions = [&] {
            QStringList t;
            for (QLabel* l : views->view(DownloadImportView::Welcome)->findChildren<QLabel*>()) t << l->text();
            return t;
        }();
        EXPECT_TRUE(captions.contains(QStringLiteral("旧版播放器")) && captions.contains(QStringLiteral("WOX客户端")))
            << captions.join('|').toStdString();
        views->setViewType(1);
        // Has to follow setViewType(1), because the number is taken only while Progress is shown.
        views->setImportNumber(5);
        const QImage shot = w.window()->grab().toImage();
        QLabel* text = views->shownView()->progressTextField();
        // Maps the label into window coordinates, which are those of the grabbed image.
        const QRect r(text->mapTo(w.window(), QPoint(0, 0)), text->size());
        // Sampled 6 pixels above the label, where there is ground and no text.
        const QColor ground = shot.pixelColor(r.center().x(), r.top() - 6);
        EXPECT_EQ(ground.alpha(), 255) << "see-through";
        int strongest = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                strongest = std::max(strongest, std::abs(qGray(shot.pixel(x, y)) - qGray(ground.rgb())));
        EXPECT_GT(strongest, 100) << "the progress text does not stand out from its ground";
    }
}

}  // namespace
