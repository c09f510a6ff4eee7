// The quality list above the control bar's quality button.
#include "platform/NotificationCenter.h"
#include "player/QualitySwitcher.h"
#include "player/overlays/QualityChooser.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// The list hands out its items from the lowest row up, so the expected names in the tests read
// upwards from the button.
QStringList namesBottomUp(const DefinitionViewController& list) {
    QStringList names;
    for (const DefinitionItem* item : list.definitionItems()) names << item->textContent();
    return names;
}

// The window comes first because it is the list's parent; the list is then destroyed before it and
// not a second time by it. An animation of length 0 lets a test check the result of opening or
// closing right after the call.
struct ListFixture {
    QWidget window;
    DefinitionViewController list{&window};
    ListFixture() {
        window.resize(800, 480);
        list.setAnimationDuration(0);
    }
    DefinitionItem* item(const QString& name) const {
        for (DefinitionItem* i : list.definitionItems()) {
            if (i->textContent() == name) return i;
        }
        return nullptr;
    }
    // selected / without background, per row bottom-up.
    QStringList marks() const {
        // "+" marks a selected row and "~" one that is to go without the selection background, so
        // "高清+~" is selected but drawn without it.
        QStringList out;
        for (const DefinitionItem* i : list.definitionItems()) {
            out << QStringLiteral("%1%2%3")
                       .arg(i->textContent(), i->bSelected() ? "+" : "", i->bIgnoreSelectedBackImage() ? "~" : "");
        }
        return out;
    }
};

// The order 2, 1 differs from the numeric one, which shows whose order the list follows. One entry
// has an id that no case offers, and the last is not a map at all and must be skipped.
const QVariantList kCloud{
    QVariantMap{{"value", 2}, {"name", "高清"}, {"type", "H264"}},
    QVariantMap{{"value", 1}, {"name", "流畅"}, {"type", "H264"}},
    QVariantMap{{"value", 18}, {"name", "蓝光"}, {"type", "H265"}},
    QVariantMap{{"value", 17}, {"name", "高清H265"}, {"type", "H265"}},
    QVariantMap{{"value", 21}, {"name", "不在其中"}, {"type", "H265"}},
    QVariant("not an entry"),
};

TEST(QualityList, FillsFromTheEnginesIdsAndTheCloudList) {
    struct Case {
        const char* name;
        QList<int> ids;
        const char* type;
        QVariantList cloud;
        QStringList rows;
        int height;
    };
    // H.264 lists begin with the automatic row, H.265 lists have none. With a cloud list, a row
    // needs an entry of the same type whose id the engine offers: for 2, 17 and 18 under H.265, id
    // 2 is dropped as an H.264 entry. Without one, the built-in names apply and 96 comes before 1.
    for (const Case& c : {
             Case{"H.264, built-in names", {1, 2, 4, 96}, "H264", {}, {"自动", "极速", "流畅", "高清", "超清720P"}, 138},
             Case{"H.264, unknown ids dropped", {1, 7, 10}, "H264", {}, {"自动", "流畅", "4K"}, 90},
             Case{"H.265, built-in names", {96}, "H265", {}, {"极速"}, 42},
             Case{"H.264, cloud order", {1, 2, 4}, "H264", kCloud, {"自动", "高清", "流畅"}, 90},
             Case{"H.265, cloud entries of its type", {2, 17, 18}, "H265", kCloud, {"蓝光", "高清H265"}, 66},
             Case{"H.264, cloud names none offered", {5}, "H264", kCloud, {"自动"}, 42},
             Case{"H.265 with nothing named", {33}, "H265", {}, {}, 0},
         }) {
        SCOPED_TRACE(c.name);
        ListFixture f;
        f.list.fillWithData(c.ids, c.type, c.cloud);
        EXPECT_EQ(namesBottomUp(f.list), c.rows);
        // A row is 24 high and the frame adds 18: five rows make 5 * 24 + 18 = 138. An empty list
        // has height 0, without the 18.
        EXPECT_EQ(f.list.frameSize(), QSize(78, c.height));
    }
}

TEST(QualityList, NamesStreamsAsTheQualityButtonDoes) {
    const QList<std::pair<int, const char*>> names{{1, "流畅"},     {2, "高清"},  {3, "超清"}, {4, "超清720P"},
                                                   {5, "1080P"}, {10, "4K"}, {96, "极速"}};
    for (const auto& [id, name] : names) {
        ListFixture f;
        // H.265 adds no automatic row, so the single id must give a single row.
        f.list.fillWithData({id}, "H265", {});
        ASSERT_EQ(f.list.getDefinitionItemsCount(), 1) << id;
        EXPECT_EQ(f.list.viewForIndex(0)->textContent(), QString::fromUtf8(name)) << id;
        // A missing title turns into an empty string and fails the comparison, so list and button
        // can't drift apart unnoticed.
        EXPECT_EQ(QualitySwitcher::buttonTitle(id, {}).value_or(QString()), QString::fromUtf8(name)) << id;
    }
}

TEST(QualityList, MarksClicksAndThePlayedStream) {
    ListFixture f;
    f.list.fillWithData({1, 2, 4}, "H264", {});
    f.list.setDefinitionItem(2, false);
    EXPECT_EQ(f.marks(), (QStringList{"自动", "流畅", "高清+", "超清720P"}));

    QList<qint64> posted;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver("DEFINITIONITEM_CLICKED", &receiver, [&posted](const Notification& n) {
        EXPECT_EQ(n.userInfo.value("sender").value<QObject*>(), n.object);
        posted << n.userInfo.value("bitId").toLongLong();
    });
    f.list.itemClicked(f.item("自动"));
    // Choosing automatic leaves the played stream marked but takes its background away, so two
    // rows are selected at once. Choosing a stream by hand, as below, clears both marks.
    EXPECT_EQ(f.marks(), (QStringList{"自动+", "流畅", "高清+~", "超清720P"}));
    f.list.itemClicked(f.item("流畅"));
    EXPECT_EQ(f.marks(), (QStringList{"自动", "流畅+", "高清", "超清720P"}));
    // The automatic row posts -1000 as its id; the other rows post the id of their stream.
    EXPECT_EQ(posted, (QList<qint64>{-1000, 1}));

    ListFixture automatic;
    automatic.list.fillWithData({1, 2, 4}, "H264", {});
    // With the second argument true, the list starts in the state a click on the automatic row
    // leads to: that row is selected and stream 4 is marked as the one playing.
    automatic.list.setDefinitionItem(4, true);
    EXPECT_EQ(automatic.marks(), (QStringList{"自动+", "流畅", "高清", "超清720P+~"}));
    NotificationCenter::defaultCenter().removeObserver(&receiver);
}

TEST(QualityList, AReleaseAfterThePointerLeftStillChooses) {
    ListFixture f;
    f.list.fillWithData({1, 2}, "H264", {});
    DefinitionItem* fluent = f.item("流畅");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(fluent, &press);
    EXPECT_EQ(fluent->state(), 2);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(fluent, &leave);
    EXPECT_EQ(fluent->state(), 2);
    // The point 500, 500 is far outside the 78 by 24 row. The press decides which row is chosen,
    // so the release counts wherever it happens, and the state returns to 0.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(500, 500), QPointF(500, 500), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fluent, &release);
    EXPECT_TRUE(fluent->bSelected());
    EXPECT_EQ(fluent->state(), 0);
}

TEST(QualityList, OpensAboveTheButtonAndCloses) {
    ListFixture f;
    f.list.fillWithData({1, 2, 4, 96}, "H264", {});
    f.list.setAnchor(600, 440);
    // With true the call can close the list but not open it, so on a closed list it changes
    // nothing.
    f.list.bitStreamWindowAnimation(true);
    EXPECT_FALSE(f.list.isOpen());
    EXPECT_TRUE(f.list.isHidden());

    f.list.bitStreamWindowAnimation(false);
    EXPECT_TRUE(f.list.isOpen());
    // The lower edge sits on the anchor's y of 440, so the top is 440 - 138 = 302; the left edge
    // is 5 left of the anchor's x.
    EXPECT_EQ(f.list.geometry(), QRect(595, 440 - 138, 78, 138));
    // Row 0 at the bottom, 15 above the lower edge.
    EXPECT_EQ(f.list.viewForIndex(0)->geometry(), QRect(0, 138 - 15 - 24, 78, 24));
    // The top row starts at 138 - 15 - 120 = 3. These 3 above and 15 below are the 18 that the
    // frame adds to its rows.
    EXPECT_EQ(f.list.viewForIndex(4)->geometry(), QRect(0, 138 - 15 - 5 * 24, 78, 24));

    // With false the call toggles: the same call that opened the list now closes it.
    f.list.bitStreamWindowAnimation(false);
    EXPECT_FALSE(f.list.isOpen());
    EXPECT_TRUE(f.list.isHidden());
    EXPECT_EQ(f.list.viewForIndex(-1), nullptr);
    EXPECT_EQ(f.list.sizeForIndex(-1), QSize());
}

}  // namespace
