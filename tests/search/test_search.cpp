// The search field: its searches and their usage events, suggestions from the
// service, hot and recent searches, the debug codes.
#include "search/RecentSearches.h"
#include "search/SearchFieldController.h"

#include "foundation/AppGlobals.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/logging/LoggingFixture.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

using namespace logtest;

namespace {

// Covers the stored list of recent searches first, then the whole search field on top of it. The
// field tests record what the field hands on: result pages, videos to play and usage events
// received by the simulator. A search can start from typed text, a hot word, a suggestion, a
// recent search or a notification, and each leaves its own source number in the event. Suggestions
// are either passed in directly or fetched from the simulated service, where replies need waiting
// for.
const QString kWord = QString::fromUtf8("繁花");

// ---- Recent searches ----------------------------------------------------------

class RecentSearchTest : public ::testing::Test {
protected:
    QString defaultsPath() const { return home.path() + "/defaults.ini"; }
    TestHome home;
};

TEST_F(RecentSearchTest, NewestFirstOnceEachCapped) {
    UserDefaults defaults(defaultsPath());
    // With a limit of 3, adding "d" to c, a, b pushes out b, the oldest. Adding "a" a second time
    // moves it to the front instead of storing it twice, "  c " is stored trimmed, and blank texts
    // change nothing.
    RecentSearches recent(defaults, 3);
    const struct {
        const char* add;
        QStringList after;
    } steps[] = {
        {"a", {"a"}},
        {"b", {"b", "a"}},
        {"a", {"a", "b"}},
        {"  c ", {"c", "a", "b"}},
        {"", {"c", "a", "b"}},
        {"   ", {"c", "a", "b"}},
        {"d", {"d", "c", "a"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.add);
        recent.add(step.add);
        EXPECT_EQ(recent.items(), step.after);
        // Every change is in the defaults at once.
        EXPECT_EQ(defaults.objectForKey("recentsearchInfo").toStringList(), step.after);
    }
    // The result tells whether the word was there, so removing it a second time returns false.
    EXPECT_TRUE(recent.remove("c"));
    EXPECT_FALSE(recent.remove("c"));
    EXPECT_EQ(recent.items(), (QStringList{"d", "a"}));
}

TEST_F(RecentSearchTest, KeptAcrossARestart) {
    {
        // The inner scope ends the first pair of objects before the second is made, so the words
        // can only come back through the file.
        UserDefaults defaults(defaultsPath());
        RecentSearches recent(defaults);
        for (const char* word : {"one", "two", "three"}) recent.add(QString::fromUtf8(word));
        recent.add(kWord);
        recent.save();
    }
    UserDefaults defaults(defaultsPath());
    RecentSearches recent(defaults);
    EXPECT_EQ(recent.items(), (QStringList{kWord, "three", "two", "one"}));
}

TEST_F(RecentSearchTest, WhatTheDefaultsHoldIsReadWithCare) {
    const struct {
        const char* name;
        QVariant stored;
        QStringList items;
    } cases[] = {
        {"not a list", QVariant(QStringLiteral("a,b")), {}},
        {"texts only, each once, blanks left out",
         QVariant(QVariantList{"a", 3, QVariantMap{{"x", 1}}, " ", "a", "b"}), {"a", "b"}},
        {"more than the limit", QVariant(QStringList{"1", "2", "3", "4", "5"}), {"1", "2", "3"}},
        {"a text no one typed", QVariant(QStringList{QString(500, 'x'), "ok"}), {"ok"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults(defaultsPath());
        // The value must be stored before RecentSearches is built, because its items are read back
        // right after construction.
        defaults.setObject(c.stored, "recentsearchInfo");
        RecentSearches recent(defaults, 3);
        // In the mixed list the number, the map, the blank and the second "a" are dropped, leaving
        // a and b. From five texts the first three stay, and a text of 500 characters is left out
        // while its neighbour is kept.
        EXPECT_EQ(recent.items(), c.items);
    }
}

// ---- The field --------------------------------------------------------------------

class SearchFieldTest : public LoggingTest {
public:
    void SetUp() override {
        LoggingTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        defaults = std::make_unique<UserDefaults>(home.path() + "/defaults.ini");
        recent = std::make_unique<RecentSearches>(*defaults);
        // The field works on the same list and defaults that the tests inspect, so changes made
        // through it can be read directly from recent and defaults.
        field = std::make_unique<SearchFieldController>(*recent, *defaults);
        window.resize(900, 500);
        field->view()->setParent(&window);
        field->view()->move(400, 10);
        field->setPopupParent(&window);
        field->setUsageLog(log.get());
        field->setHintWord(QString::fromUtf8("热播剧"));
        field->setHotWords({"hot1", "hot2", "hot3"});
        field->setDebugCodes("#debug#on", "#debug#off");
        // These two handlers stand for the result page and the player; they only record, so a test
        // can tell a search from a play.
        field->setResultPageOpener([this](const QString& k, const QString& s) { pages << qMakePair(k, s); });
        field->setPlayTarget([this](const QVariantMap& d) { played << d; });
        // The window has to be shown, since a child widget counts as visible only when its parents
        // are.
        window.show();
        clockMs = kLaterMs;
    }
    void TearDown() override {
        // Torn down in reverse order of construction: the field was built on the list and the
        // defaults, and the list on the defaults.
        field.reset();
        recent.reset();
        defaults.reset();
        // The hover test changes this global, and a failure halfway could leave it false for later
        // tests.
        isCellHoverEnabled = true;
        LoggingTest::TearDown();
    }
    // The usage events sent by `act`, in order.
    std::vector<SimRequest> events(const std::function<void()>& act) {
        // Earlier requests are forgotten first, so the result holds just what act caused. The wait
        // after it gives the events time to reach the simulator.
        sim.clearRequests();
        act();
        settle();
        return statsRequests();
    }
    void typeAndEnter(const QString& text) {
        field->field()->setText(text);
        QTest::keyClick(field->field(), Qt::Key_Return);
    }
    SearchSuggestion keyword(const QString& name, const QString& aid) {
        SearchSuggestion s;
        s.name = name;
        s.aid = aid;
        return s;
    }

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<RecentSearches> recent;
    std::unique_ptr<SearchFieldController> field;
    // Declared after field and so destroyed before it, were it not that TearDown has already
    // released the field by then.
    QWidget window;
    QList<QPair<QString, QString>> pages;
    QList<QVariantMap> played;
};

// The source number tells where a search began: 1 for the field with Enter, the button or the hint
// word, 3 for a hot word, and whatever the notification carries, here 9. The tests further down
// expect 2 for a suggestion and 4 for a recent search.
TEST_F(SearchFieldTest, SearchEvents) {
    const struct {
        const char* name;
        std::function<void(SearchFieldTest&)> act;
        QString keyword;
        QString source;
        std::optional<QString> pos;  // nothing: the event carries no "pos"
    } cases[] = {
        {"Enter", [](SearchFieldTest& t) { t.typeAndEnter(kWord); }, kWord, "1", std::nullopt},
        {"the button", [](SearchFieldTest& t) {
             // The blanks around the word must be gone from the event, the page, the recent list
             // and the field alike.
             t.field->field()->setText("  abc ");
             t.field->searchButton()->click();
         }, "abc", "1", std::nullopt},
        {"Enter on the hint word", [](SearchFieldTest& t) { t.typeAndEnter(""); }, QString::fromUtf8("热播剧"),
         "1", std::nullopt},
        {"a favourite",
         [](SearchFieldTest&) {
             // This search comes in through the notification centre rather than the field, and the
             // poster chooses the source number.
             NotificationCenter::defaultCenter().post("SEARCHFROMSUGGESTVIEW", nullptr,
                                                      {{"keyWord", kWord}, {"searchSource", "9"}});
         },
         kWord, "9", std::nullopt},
        {"the third hot word", [](SearchFieldTest& t) { t.field->chooseHotWord(2); }, "hot3", "3", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pages.clear();
        const auto sent = events([&] { c.act(*this); });
        ASSERT_EQ(sent.size(), 1u);
        const Params own = ownKeys(sent[0]);
        Params expected{{"t", "9"}, {"rt", "3"}, {"c1", ""}, {"e", kNowPlusOne}, {"se", kNow},
                        {"searchsource", c.source}, {"r", c.keyword}};
        // Positions count from 1, so hot word index 2 is reported as "3". The other rows must not
        // carry the key at all.
        if (c.pos) expected["pos"] = *c.pos;
        EXPECT_EQ(own, expected);
        EXPECT_EQ(pages, (QList<QPair<QString, QString>>{qMakePair(c.keyword, c.source)}));
        // value(0) gives an empty text for an empty list, so a search that was not remembered
        // fails the check instead of crashing.
        EXPECT_EQ(recent->items().value(0), c.keyword);
        // The field shows the word searched for even when it was not typed, as with the hint word.
        EXPECT_EQ(field->field()->text(), c.keyword);
    }
}

TEST_F(SearchFieldTest, SuggestionChosenAtPositionThree) {
    field->showSuggestions("a", {keyword("a1", "11"), keyword("a2", "12"), keyword("a b", "13")});
    auto sent = events([&] { field->chooseSuggestion(2); });
    ASSERT_EQ(sent.size(), 2u);
    // The suggestion event and the search it starts (in either order at the service).
    if (sent[0].params.value("t") != "5") std::swap(sent[0], sent[1]);
    // This event has the keyword percent-encoded and the suggestion's aid, 13, in "r"; the search
    // event below has the plain word in "r". Index 2 becomes position 3 in both.
    EXPECT_EQ(ownKeys(sent[0]), (Params{{"t", "5"}, {"s2", "6"}, {"e", kNowPlusOne}, {"pos", "3"}, {"se", kNow},
                                        {"keyword", "a%20b"}, {"rt", "3"}, {"r", "13"}}));
    EXPECT_EQ(ownKeys(sent[1]), (Params{{"t", "9"}, {"rt", "3"}, {"c1", ""}, {"e", kNowPlusOne}, {"se", kNow},
                                        {"searchsource", "2"}, {"pos", "3"}, {"r", "a b"}}));
    EXPECT_FALSE(field->isPopupShown());
}

TEST_F(SearchFieldTest, VideoSuggestionPlays) {
    SearchSuggestion video;
    video.kind = SearchSuggestion::Kind::Video;
    video.name = kWord + " 第1集";
    video.albumId = "101";
    video.tvId = "10101";
    video.vid = "abc";
    video.channelId = "2";
    field->showSuggestions(kWord, {keyword(kWord, "101"), video});
    // Row 1 is a video, so it is played and not searched: one event with the video's tvId in "r",
    // and no result page.
    const auto sent = events([&] { field->chooseSuggestion(1); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params.value("rt"), "2");
    EXPECT_EQ(sent[0].params.value("r"), "10101");
    EXPECT_EQ(sent[0].params.value("pos"), "2");
    ASSERT_EQ(played.size(), 1);
    // Without a play source the player would open and start nothing.
    EXPECT_EQ(played[0], (QVariantMap{{"albumid", "101"}, {"tvid", "10101"}, {"vid", "abc"}, {"channelid", "2"},
                                      {"name", video.name}, {"playsource", "3"}}));
    EXPECT_TRUE(pages.isEmpty());
}

TEST_F(SearchFieldTest, SuggestionsFromTheService) {
    // Typed as an input method hands the characters over.
    for (const QString& ch : {QString::fromUtf8("欢"), QString::fromUtf8("乐")}) {
        // The key code is unknown and only the event's text carries the character, so the field
        // has to take its input from the text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
        QCoreApplication::sendEvent(field->field(), &press);
    }
    EXPECT_EQ(field->field()->text(), QString::fromUtf8("欢乐"));
    // Both keystrokes were handled without a wait, and the drop-down appears only once a reply has
    // come back.
    ASSERT_TRUE(waitFor([&] { return field->suggestView()->isVisible(); }));
    const QList<SearchSuggestion> got = field->suggestions();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].kind, SearchSuggestion::Kind::Keyword);
    EXPECT_EQ(got[0].name, QString::fromUtf8("周末欢乐汇"));
    EXPECT_EQ(got[0].aid, "206001201");
    EXPECT_EQ(got[1].kind, SearchSuggestion::Kind::Video);
    EXPECT_EQ(got[1].albumId, "206001201");
    // The simulator chooses the episode, so the test only asks that the id is present.
    EXPECT_FALSE(got[1].tvId.isEmpty());
    // Each keystroke asked (the requests may arrive in either order); the
    // word is one query value.
    QStringList words;
    for (const SimRequest& r : sim.requestsTo("/suggest")) {
        words << r.params.value("key");
        // Only the two-character word is checked in its raw form: the UTF-8 bytes must be
        // percent-encoded and the key must be the first item of the query.
        if (r.params.value("key").size() == 2) { EXPECT_TRUE(r.query.startsWith("key=%E6%AC%A2%E4%B9%90&")) << r.query.toStdString(); }
    }
    // Sorting removes the order of arrival; the shorter word then comes first as a prefix of the
    // longer.
    words.sort();
    EXPECT_EQ(words, (QStringList{QString::fromUtf8("欢"), QString::fromUtf8("欢乐")}));
}

TEST_F(SearchFieldTest, SuggestionsForEachNewWordShowTheirRowsAndAClickRunsTheSearch) {
    // As a user types: the drop-down is already shown when the second word's answer comes.
    field->showSuggestions(QString::fromUtf8("山"), {keyword(QString::fromUtf8("山河"), "1")});
    ASSERT_TRUE(field->suggestView()->isVisible());
    const QStringList words{QString::fromUtf8("山海情"), QString::fromUtf8("山海经")};
    field->showSuggestions(QString::fromUtf8("山海"), {keyword(words[0], "2"), keyword(words[1], "3")});
    SearchPopupView* popup = field->suggestView();
    ASSERT_TRUE(popup->isVisible());
    // Lets pending layout work finish before sizes and positions are measured.
    QCoreApplication::processEvents();
    // Under the field, as wide as the field and its button, tall enough for both rows of 28.
    const QRect inside = popup->contentsRect();
    EXPECT_EQ(popup->width(), field->field()->width() + field->searchButton()->width());
    EXPECT_GE(inside.height(), 2 * 28);
    for (int row = 0; row < words.size(); ++row) {
        SCOPED_TRACE(row);
        QLabel* label = popup->rowLabel(0, row);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), words[row]);
        QWidget* line = label->parentWidget();
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->height(), 28);
        EXPECT_GE(line->width(), inside.width() - 2);
        EXPECT_TRUE(inside.contains(line->geometry()));
        // QRect::bottom() is the last line inside the rectangle, so the next row starts one
        // further: a row of 28 at y = 0 has its bottom at 27 and its neighbour at 28. Any gap or
        // overlap fails.
        if (row > 0) { EXPECT_EQ(line->y(), popup->rowLabel(0, row - 1)->parentWidget()->geometry().bottom() + 1); }
        // The label must be at least as wide as its text, or the word would be cut off.
        EXPECT_GT(label->width(), label->fontMetrics().horizontalAdvance(words[row]) - 1);
    }
    // A click where the second row shows runs that search.
    const QPoint second = popup->rowLabel(0, 1)->parentWidget()->geometry().center();
    // The click goes to whatever widget really lies at that point, as a user's would. Clicking the
    // label directly would hide a row that is covered or misplaced.
    QWidget* target = popup->childAt(second);
    ASSERT_NE(target, nullptr);
    const QPoint at = target->mapFrom(popup, second);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(pages.size(), 1);
    // The click must act as a chosen suggestion: the second word, with source 2.
    EXPECT_EQ(pages[0], qMakePair(words[1], QString("2")));
    EXPECT_EQ(field->field()->text(), words[1]);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(SearchFieldTest, OnlyTheNewestWordsSuggestionsShow) {
    sim.clearRequests();
    // Two words in a row; the first one's reply is dropped even if it comes later.
    field->field()->setText("zzz");
    QList<QString> delivered;
    // Both fetches start before any event is processed, so the first is already outdated when
    // replies can be handled.
    field->suggestClient().fetch("zzz", [&](const QString& k, const QList<SearchSuggestion>&) { delivered << k; });
    field->suggestClient().fetch(QString::fromUtf8("繁"), [&](const QString& k, const QList<SearchSuggestion>&) {
        delivered << k;
    });
    // Both requests must have reached the service, which shows that the first was really sent and
    // its result discarded afterwards.
    ASSERT_TRUE(waitFor([&] { return sim.requestsTo("/suggest").size() == 2; }));
    // The newest word's reply lands; whatever the first one's does, it must not.
    ASSERT_TRUE(waitFor([&] { return !delivered.isEmpty(); }));
    // Leaves time for a late reply to the first word, which would then appear as a second entry.
    settle();
    EXPECT_EQ(delivered, QList<QString>{QString::fromUtf8("繁")});
}

TEST_F(SearchFieldTest, WordsAreAddressValuesAndPlainText) {
    // Each part could do harm in its own way: the tags as rich text, "&limit=1" as a second query
    // item, and "%41" as an escape that decodes to "A".
    const QString word = "<b>x</b>&limit=1 %41";
    const QUrl url = SearchSuggestClient::suggestUrl(word);
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("key", QUrl::FullyDecoded), word);
    // The limit is still 10 and there are exactly three items, so the word's own "&limit=1" stayed
    // inside the key.
    EXPECT_EQ(query.queryItemValue("limit"), "10");
    EXPECT_EQ(query.queryItems().size(), 3);
    field->showSuggestions(word, {keyword(word, "1")});
    QLabel* label = field->suggestView()->rowLabel(0, 0);
    ASSERT_NE(label, nullptr);
    // A QLabel left on automatic format may take such a text for rich text and show a bold x
    // instead of the typed word.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), word);
}

TEST_F(SearchFieldTest, HistoryDropDownAndItsDeletes) {
    for (const char* word : {"w1", "w2", "w3"}) recent->add(word);
    field->showHistoryView();
    ASSERT_TRUE(field->historyView()->isVisible());
    const auto sections = field->historyView()->sections();
    ASSERT_EQ(sections.size(), 2);
    // The first section holds the three hot words from SetUp; the second holds the recent
    // searches, newest first.
    EXPECT_EQ(sections[0].rows.size(), 3);
    EXPECT_EQ(sections[1].rows.size(), 3);
    EXPECT_EQ(sections[1].rows[0].text, "w3");

    // The second recent search, chosen.
    auto sent = events([&] { field->chooseRecent(1); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params.value("searchsource"), "4");
    EXPECT_EQ(sent[0].params.value("pos"), "2");
    EXPECT_EQ(sent[0].params.value("r"), "w2");

    // Index 0 is therefore w2 by now, which leaves w3 and w1. A single delete has deltype 1, and
    // result 0 stands for success.
    sent = events([&] { field->deleteRecent(0); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ownKeys(sent[0]), (Params{{"t", "11"}, {"type", "101"}, {"c1", ""}, {"e", kNowPlusOne},
                                        {"deltype", "1"}, {"result", "0"}}));
    EXPECT_EQ(recent->items(), (QStringList{"w3", "w1"}));
    // An index past the end removes nothing but is still reported, with result 1.
    sent = events([&] { field->deleteRecent(7); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params.value("result"), "1");

    // Clearing all asks first.
    field->setClearConfirmer([] { return false; });
    // A refused confirmation sends no event and keeps both remaining words.
    EXPECT_TRUE(events([&] { field->clearRecent(); }).empty());
    EXPECT_EQ(recent->items().size(), 2);
    field->setClearConfirmer([] { return true; });
    sent = events([&] { field->clearRecent(); });
    ASSERT_EQ(sent.size(), 1u);
    // Clearing the whole list has deltype 0, where deleting one entry had 1.
    EXPECT_EQ(sent[0].params.value("deltype"), "0");
    EXPECT_EQ(sent[0].params.value("result"), "0");
    EXPECT_TRUE(recent->items().isEmpty());
    // The stored copy must be emptied too, or the words would return at the next start.
    EXPECT_TRUE(defaults->objectForKey("recentsearchInfo").toStringList().isEmpty());
}

TEST_F(SearchFieldTest, HoverFlagFollowsThePointerOverTheDropDowns) {
    field->showHistoryView();
    SearchPopupView* popup = field->historyView();
    ASSERT_TRUE(popup->isVisible());
    // Enter and leave are sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(popup, &enter);
    EXPECT_FALSE(isCellHoverEnabled);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(popup, &leave);
    EXPECT_TRUE(isCellHoverEnabled);
    QCoreApplication::sendEvent(popup, &enter);
    // Here the drop-down closes while the pointer is still over it and no leave event is sent by
    // the test, so hiding has to restore the flag itself.
    field->hidePopups();
    EXPECT_TRUE(isCellHoverEnabled);
}

TEST_F(SearchFieldTest, DebugCodesSwitchTheModeWithoutSearching) {
    const struct {
        const char* typed;
        // Sending "on" twice in a row shows that a code sets the mode and does not toggle it. The
        // last step leaves it on for the notification check below.
        bool on;
    } steps[] = {{"#debug#on", true}, {"#debug#on", true}, {"#debug#off", false}, {"#debug#on", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        // A code typed in the field must cause no usage event, and the field is emptied
        // afterwards.
        EXPECT_TRUE(events([&] { typeAndEnter(step.typed); }).empty());
        EXPECT_EQ(defaults->boolForKey("isMixerDebugModel"), step.on);
        EXPECT_EQ(field->isMixerDebugModel(), step.on);
        EXPECT_EQ(field->debugMark()->isVisible(), step.on);
        EXPECT_TRUE(field->field()->text().isEmpty());
    }
    EXPECT_TRUE(pages.isEmpty());
    EXPECT_TRUE(recent->items().isEmpty());
    // Only the field reads the codes: a notification carrying one is a plain search.
    NotificationCenter::defaultCenter().post("SEARCHFROMSUGGESTVIEW", nullptr,
                                             {{"keyWord", "#debug#off"}, {"searchSource", "9"}});
    EXPECT_TRUE(field->isMixerDebugModel());
    // The mode stays on although the notification carried the "off" code, and the text opened a
    // result page like other words.
    EXPECT_EQ(pages.size(), 1);
}

TEST_F(SearchFieldTest, ResetPutsTheHintBackUnlessTheSearchPageIsOnTop) {
    bool searchPageOnTop = true;
    // The callback reads the local variable each time it is asked, so changing the variable is
    // enough to switch the case.
    field->setSearchPageOnTop([&] { return searchPageOnTop; });
    field->field()->setText("typed");
    field->resetSearchField();
    // With the search page on top the typed word stays, as it belongs to the results on show.
    EXPECT_EQ(field->field()->text(), "typed");
    searchPageOnTop = false;
    field->resetSearchField();
    EXPECT_TRUE(field->field()->text().isEmpty());
    // The hint is the placeholder, not text, so the field counts as empty while showing it.
    EXPECT_EQ(field->field()->placeholderText(), QString::fromUtf8("热播剧"));
    EXPECT_FALSE(field->field()->hasFocus());

    // The main window resets the field only when a drop-down was open.
    EXPECT_FALSE(field->hidePopups());
    field->showSuggestions("kept", {keyword("kept", "1")});
    // hidePopups() returns whether a drop-down was open, and that answer is what lets a caller
    // decide about the reset.
    EXPECT_TRUE(field->hidePopups());
    EXPECT_FALSE(field->isPopupShown());
}

}  // namespace
