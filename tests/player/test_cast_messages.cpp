// The private messages to the service's television, the device list and the
// casting screen.
#include "player/CastDeviceList.h"
#include "player/CastMessages.h"
#include "player/DLNAScreenView.h"
#include "player/overlays/DelayedRequests.h"
#include "platform/NotificationCenter.h"
#include "ui/ColorTextButton.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// One message as built next to the exact text it must equal; the name shows up in the failure
// output.
struct MessageRow {
    const char* name;
    QByteArray text;
    const char* expected;
};

// The expected texts keep each template's uneven spacing and key order. Building a message with
// QJsonDocument would fail here, since it sorts keys and spaces them its own way. Numbers are
// written in quotes too: 754321 becomes "history":"754321".
TEST(CastMessages, EachIsItsTemplateByteForByte) {
    CastMessages::PushVideo video{QStringLiteral("202861101"), QStringLiteral("20286110101"), 754321,
                                  QStringLiteral("c00kie"), 4};
    const MessageRow rows[] = {
        {"push video", CastMessages::pushVideo(video),
         R"({"type" : "control","control" : "pushvideo", "version": "1.0", "value" : {"aid" : "202861101" , "tvid" : "20286110101","history":"754321","key":"request_key", "platform": "Gphone", "auth": "c00kie","res": "4"}})"},
        {"go back", CastMessages::goBack(), R"({"type" : "control", "control" : "goback", "version": "1.0", "value" : ""})"},
        {"get position", CastMessages::getPosition(), R"({"type":"getposition", "control":"unknown","version":"1.0"})"},
        {"sync", CastMessages::sync(), R"({"type":"sync", "control":"phone_sync","version":"1.0"})"},
        {"click", CastMessages::click(), R"({"type" : "control","control" : "click", "version": "1.0", "value" : ""})"},
        {"step seek", CastMessages::stepSeek(), R"({"type" : "control", "control": "seek", "version": "1.0", "value":"15000"})"},
        {"seek to", CastMessages::seekTo(317000),
         R"({"type":"seek", "control":"unknown","version":"1.0","value": {"time_stamp":"317000"}})"},
        {"change quality", CastMessages::changeQuality(5),
         R"({"type":"changeres","control":"unknown","version":"1.0","value": {"res":"5"}})"},
        {"set volume", CastMessages::setVolume(60),
         R"({"type":"setvolume", "control":"unknown","version":"1.0","value": {"volume":"60"}})"},
    };
    for (const MessageRow& row : rows) {
        EXPECT_EQ(row.text, QByteArray(row.expected)) << row.name;
        // Every one of them is JSON the television can read.
        EXPECT_TRUE(QJsonDocument::fromJson(row.text).isObject()) << row.name;
    }
}

// Parsing the message and comparing the decoded values checks the escaping from the reader's side.
// The cookie here holds a quote and a closing brace, which would end the string and the object
// early if written raw.
TEST(CastMessages, ValuesAreWrittenAsJsonStrings) {
    // A cookie or an id with a quote, a backslash or a line break stays inside
    // its string; a signed-out user sends an empty one.
    CastMessages::PushVideo video{QStringLiteral("a\"b"), QStringLiteral("1\\2"), -5, QStringLiteral("x\ny\"}"), 0};
    const QByteArray text = CastMessages::pushVideo(video);
    const QJsonObject value = QJsonDocument::fromJson(text).object().value(QStringLiteral("value")).toObject();
    EXPECT_EQ(value.value(QStringLiteral("aid")).toString(), QStringLiteral("a\"b"));
    EXPECT_EQ(value.value(QStringLiteral("tvid")).toString(), QStringLiteral("1\\2"));
    EXPECT_EQ(value.value(QStringLiteral("auth")).toString(), QStringLiteral("x\ny\"}"));
    EXPECT_EQ(value.value(QStringLiteral("history")).toString(), QStringLiteral("-5"));
    // A fixed field written after the awkward ids, which shows that the rest of the template is
    // still read as it should be.
    EXPECT_EQ(value.value(QStringLiteral("platform")).toString(), QStringLiteral("Gphone"));
    // Characters outside ASCII stay as plain UTF-8, while the tab turns into a backslash and a
    // "t".
    EXPECT_EQ(CastMessages::escaped(QStringLiteral("电视\t")), QByteArray("电视\\t"));
    video.auth.clear();
    EXPECT_TRUE(CastMessages::pushVideo(video).contains(R"("auth": "","res": "0")"));
}

// --- the device list ------------------------------------------------------------------

struct Report {
    // The two discovery paths, each with its arrival and its loss. A loss is matched by id, so
    // name and version can keep their defaults.
    enum Kind { Tv, Renderer, TvGone, RendererGone } kind;
    const char* id;
    const char* name = "";
    int version = 0;
};

struct DeviceRow {
    const char* name;
    std::vector<Report> reports;
    // "name|udn|uuid|version" per entry, in order.
    QStringList expected;
};

// Flattens the entries to text so that one comparison covers the fields, the number of entries and
// their order. An id that one path hasn't supplied shows as nothing between two bars.
QStringList describe(const CastDeviceList& list) {
    QStringList out;
    for (const CastDeviceList::Entry& e : list.entries()) {
        out << QStringLiteral("%1|%2|%3|%4").arg(e.deviceName, e.deviceUDN, e.deviceUUID).arg(e.deviceVersion);
    }
    return out;
}

class DeviceListTable : public ::testing::TestWithParam<DeviceRow> {};

// Replays the reports in order on a fresh list and compares only the final result, so a row that
// cares about a middle state needs to end there.
TEST_P(DeviceListTable, KeepsOneEntryPerDevice) {
    CastDeviceList list;
    for (const Report& r : GetParam().reports) {
        const QString id = QString::fromUtf8(r.id);
        const QString name = QString::fromUtf8(r.name);
        switch (r.kind) {
        case Report::Tv: list.addTelevision(id, name, r.version); break;
        case Report::Renderer: list.addRenderer(id, name, r.version); break;
        case Report::TvGone: list.removeTelevision(id); break;
        case Report::RendererGone: list.removeRenderer(id); break;
        }
    }
    EXPECT_EQ(describe(list), GetParam().expected);
}

using R = Report;
// Ids match whatever their case and with or without the "uuid:" prefix, yet an entry keeps each id
// as its own path wrote it. Losing one path blanks that path's id, and the entry goes once both
// are blank. In the version row the reports 1, 0, 2, 1 end at 2: the renderer's lower numbers
// don't pull it back down. A shared name alone never merges two devices. Row names become part of
// the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceListTable,
    ::testing::Values(
        DeviceRow{"one_tv_seen_by_both_paths_is_one_entry",
                  {{R::Tv, "uuid:AAAA-1", "客厅", 2}, {R::Renderer, "aaaa-1", "客厅", 0}},
                  {"客厅|uuid:AAAA-1|aaaa-1|2"}},
        DeviceRow{"two_tvs_of_one_name_stay_two",
                  {{R::Tv, "aaaa-1", "客厅", 2}, {R::Tv, "bbbb-2", "客厅", 2}},
                  {"客厅|aaaa-1||2", "客厅|bbbb-2||2"}},
        DeviceRow{"a_removal_drops_only_its_own_device",
                  {{R::Tv, "aaaa-1", "客厅", 2}, {R::Tv, "bbbb-2", "客厅", 2}, {R::TvGone, "aaaa-1"}},
                  {"客厅|bbbb-2||2"}},
        DeviceRow{"a_renderer_of_the_same_name_stays_when_the_tv_goes",
                  {{R::Tv, "aaaa-1", "客厅", 2}, {R::Renderer, "cccc-3", "客厅", 0}, {R::TvGone, "aaaa-1"}},
                  {"客厅||cccc-3|0"}},
        DeviceRow{"one_path_losing_a_device_the_other_still_sees",
                  {{R::Tv, "aaaa-1", "客厅", 2}, {R::Renderer, "aaaa-1", "客厅", 0}, {R::RendererGone, "AAAA-1"}},
                  {"客厅|aaaa-1||2"}},
        DeviceRow{"both_paths_gone_drops_it",
                  {{R::Tv, "aaaa-1", "客厅", 2}, {R::Renderer, "aaaa-1", "客厅", 0}, {R::RendererGone, "aaaa-1"},
                   {R::TvGone, "aaaa-1"}},
                  {}},
        DeviceRow{"only_version_2_raises_a_known_device",
                  {{R::Tv, "aaaa-1", "客厅", 1}, {R::Renderer, "aaaa-1", "客厅", 0}, {R::Tv, "aaaa-1", "客厅", 2},
                   {R::Renderer, "aaaa-1", "客厅", 1}},
                  {"客厅|aaaa-1|aaaa-1|2"}},
        DeviceRow{"a_repeated_report_keeps_the_first_name",
                  {{R::Tv, "aaaa-1", "客厅", 2}, {R::Tv, "aaaa-1", "卧室", 2}},
                  {"客厅|aaaa-1||2"}},
        DeviceRow{"an_unknown_removal_and_an_empty_id_change_nothing",
                  {{R::Tv, "aaaa-1", "客厅", 2}, {R::TvGone, "zzzz"}, {R::Renderer, "", "无名", 0},
                   {R::RendererGone, "aaaa-1"}},
                  {"客厅|aaaa-1||2"}}),
    [](const ::testing::TestParamInfo<DeviceRow>& info) { return std::string(info.param.name); });

// Two devices share a name, so each label gains the last four characters of its id in capitals:
// "9f3c" gives (9F3C). The third name is unique and stays bare.
TEST(DeviceList, SharedNamesAreToldApartByTheirDevice) {
    CastDeviceList list;
    list.addTelevision(QStringLiteral("uuid:1111-aaaa-9f3c"), QStringLiteral("客厅"), 2);
    list.addRenderer(QStringLiteral("2222-bbbb-04d1"), QStringLiteral("客厅"), 0);
    list.addRenderer(QStringLiteral("3333"), QStringLiteral("卧室"), 0);
    EXPECT_EQ(CastDeviceList::labels(list.toVariantList()),
              (QStringList{QStringLiteral("客厅 (9F3C)"), QStringLiteral("客厅 (04D1)"), QStringLiteral("卧室")}));
    const QVariantMap first = list.toVariantList().first().toMap();
    // QVariantMap returns its keys sorted, so the expected list is alphabetical. Comparing the
    // whole list also catches an added or renamed key.
    EXPECT_EQ(first.keys(), (QStringList{"deviceName", "deviceUDN", "deviceUUID", "deviceVersion"}));
}

// --- the casting screen ---------------------------------------------------------------

struct ScreenFixture {
    // The order of these members matters: the request queue reads the clock and the view holds a
    // pointer to the queue, so each is built after what it uses and destroyed before it. The
    // lambda captures this, so the fixture must stay where it was made.
    qint64 now = 0;
    DelayedRequests requests{[this] { return now; }};
    DLNAScreenView view{&requests};
    // Jumps the clock in one step and then runs what has come due, so a request due halfway
    // through the jump runs at its end.
    void pass(qint64 ms) {
        now += ms;
        requests.runDue();
    }
};

// Puts the style number in front of each line, so a row checks both the wording and the kind of
// line.
QStringList texts(const DLNAScreenView& view) {
    QStringList out;
    for (const DLNAScreenView::Line& line : view.lines()) out << QStringLiteral("%1:%2").arg(line.style).arg(line.text);
    return out;
}

struct ScreenRow {
    const char* name;
    QSize size;
    bool supported;
    const char* tvName;
    const char* device;
    const char* tip;
    QStringList expected;
};

class ScreenLines : public ::testing::TestWithParam<ScreenRow> {};

// The view is never shown here; lines() is read straight after the setters, which also covers a
// view that gets its size before its texts.
TEST_P(ScreenLines, DrawWhatFits) {
    const ScreenRow& row = GetParam();
    ScreenFixture f;
    f.view.resize(row.size);
    f.view.setIsSupportDLNA(row.supported);
    f.view.setTvName(QString::fromUtf8(row.tvName));
    f.view.setDeviceName(QString::fromUtf8(row.device));
    f.view.setTip(QString::fromUtf8(row.tip));
    EXPECT_EQ(texts(f.view), row.expected);
}

// Too wide for the 400-pixel view in the rows below, which makes its line disappear while the
// device line remains.
const char* kLong = "一部名字很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长的电影";

// The video name gates everything: without it neither device nor tip is drawn. The tip also needs
// a device, but unlike the name it is kept however wide it is. An unsupported video replaces the
// three lines with a single one in style 1 that names the device, so with no device nothing is
// left to say. Height counts too: the same texts that appear at 500 vanish at 250.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenLines,
    ::testing::Values(
        ScreenRow{"all_three_lines", {800, 500}, true, "第1集", "客厅", "提示",
                  {"1:正在播放：第1集", "2:当前使用设备：客厅", "3:提示"}},
        ScreenRow{"no_text_at_250_high", {800, 250}, true, "第1集", "客厅", "提示", {}},
        ScreenRow{"a_name_too_wide_is_left_out", {400, 500}, true, kLong, "客厅", "",
                  {"2:当前使用设备：客厅"}},
        ScreenRow{"a_tip_however_wide", {200, 500}, true, "1", "TV", "这是一条比视图宽得多得多得多的提示文字",
                  {"1:正在播放：1", "2:当前使用设备：TV", "3:这是一条比视图宽得多得多得多的提示文字"}},
        ScreenRow{"no_device_no_tip", {800, 500}, true, "第1集", "", "提示", {"1:正在播放：第1集"}},
        ScreenRow{"no_video_nothing", {800, 500}, true, "", "客厅", "提示", {}},
        ScreenRow{"unsupported", {800, 500}, false, "第1集", "客厅", "提示",
                  {"1:暂不支持此类型的视频在客厅上的投屏"}},
        ScreenRow{"unsupported_without_a_device", {800, 500}, false, "第1集", "", "提示", {}}),
    [](const ::testing::TestParamInfo<ScreenRow>& info) { return std::string(info.param.name); });

TEST(CastingScreen, ButtonsSitCentredWithTheirGap) {
    ScreenFixture f;
    f.view.resize(800, 500);
    f.view.show();
    // Bottom-up y (500 - 200) / 2 + 24 = 174, so the top is 500 - 174 - 40.
    EXPECT_EQ(f.view.returnToMacButton()->geometry(), QRect(200, 286, 180, 40));
    // Two buttons of 180 with a gap of 40 take 400 pixels, so at a width of 800 the row starts at
    // 200 and the second button at 200 + 180 + 40 = 420.
    EXPECT_EQ(f.view.switchDeviceButton()->geometry(), QRect(420, 286, 180, 40));
    // Resizing while shown must move the buttons. The row now starts at (600 - 400) / 2 = 100, and
    // its top is 250 - 99 - 40 = 111.
    f.view.resize(600, 250);
    // (250 - 100) / 2 + 24 = 99 from the bottom.
    EXPECT_EQ(f.view.returnToMacButton()->geometry(), QRect(100, 111, 180, 40));
    EXPECT_EQ(f.view.returnToMacButton()->title(), QStringLiteral("切换至电脑播放"));
    EXPECT_EQ(f.view.switchDeviceButton()->title(), QStringLiteral("更换设备"));
}

TEST(CastingScreen, TheOnlineTipGoesAfterFiveSecondsOfShowing) {
    ScreenFixture f;
    f.view.setTip(QString::fromUtf8(DLNAScreenView::kOnlineTip));
    f.view.show();
    EXPECT_TRUE(f.view.isHideTipPending());
    // One millisecond short of the limit, so the tip must still be there.
    f.pass(4999);
    EXPECT_FALSE(f.view.tip().isEmpty());
    // Hidden before then: no hiding; shown again: five seconds anew.
    f.view.hide();
    EXPECT_FALSE(f.view.isHideTipPending());
    // The first deadline passes while the view is hidden. Had hiding not cancelled it, the tip
    // would be gone by the next check.
    f.pass(2000);
    f.view.show();
    f.pass(4000);
    EXPECT_FALSE(f.view.tip().isEmpty());
    // Together with the 4000 before it this makes exactly five seconds since the second show, so
    // the limit itself counts as due.
    f.pass(1000);
    EXPECT_TRUE(f.view.tip().isEmpty());

    // Other tips stay, while hidden too, until replaced.
    f.view.setTip(QString::fromUtf8(DLNAScreenView::kLostTip));
    f.view.show();
    // Far beyond the five seconds, to show that no timer runs for this tip.
    f.pass(60000);
    f.view.hide();
    f.pass(60000);
    EXPECT_EQ(f.view.tip(), QString::fromUtf8(DLNAScreenView::kLostTip));
}

TEST(CastingScreen, ButtonsAndPointerPostTheirNotifications) {
    ScreenFixture f;
    f.view.resize(800, 500);
    f.view.show();
    QStringList heard;
    QObject receiver;
    for (const char* name : {"STOP_DLNA_TO_MAC", "SHOW_DLNA_DEVICE_WINDOW", "PLAYER_VIEW_MOUSE_ENTERED",
                             "PLAYER_VIEW_MOUSE_MOVED", "PLAYER_VIEW_MOUSE_EXITED"}) {
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), &receiver,
                                                        [&heard, &f](const Notification& n) {
                                                            // The suffix is added only when the view is the
                                                            // sender, so the expected list also shows that the
                                                            // two button notifications don't name the view as
                                                            // their object.
                                                            heard << n.name + (n.object == &f.view ? "@view" : "");
                                                        });
    }
    // Emitting the signal directly tests what the view does on a click without depending on how
    // the button handles the mouse.
    Q_EMIT f.view.returnToMacButton()->clicked();
    Q_EMIT f.view.switchDeviceButton()->clicked();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers before it returns, so the notifications are heard in the order the events
    // are sent. It also spares the test a real pointer and mouse tracking.
    QCoreApplication::sendEvent(&f.view, &enter);
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), QPointF(6, 6), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.view, &move);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&f.view, &leave);
    // The callback refers to locals of this test, and the center is shared by the whole process,
    // so the observer has to go before they do.
    NotificationCenter::defaultCenter().removeObserver(&receiver);
    EXPECT_EQ(heard, (QStringList{"STOP_DLNA_TO_MAC", "SHOW_DLNA_DEVICE_WINDOW", "PLAYER_VIEW_MOUSE_ENTERED@view",
                                  "PLAYER_VIEW_MOUSE_MOVED@view", "PLAYER_VIEW_MOUSE_EXITED@view"}));
}

}  // namespace
