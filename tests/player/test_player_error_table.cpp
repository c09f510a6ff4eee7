// The engine's errors as the configured table has the player react.
#include "player/PlayerErrorTable.h"

#include <QVariantList>

#include <gtest/gtest.h>

namespace {

// Checks how PlayerErrorTable::decide() turns an engine code, a server code and a configured table
// into a reaction, a message and a retry flag. entry() builds one row of that table, and the test
// pairs codes with the decision expected from it. An invalid QVariant makes entry() leave
// error_message out, so the table can hold a row with an empty text, which is met with silence,
// and a row with no text, which falls back to the default.
QVariantMap entry(qint64 code, const QString& server, const QVariant& message, bool tryAgain = false,
                  bool login = false, bool buyVip = false) {
    QVariantMap e{{"krel_errorcode", code}, {"server_errorcode", server}, {"try_again", tryAgain},
                  {"login", login},         {"buy_vip", buyVip}};
    if (message.isValid()) e.insert("error_message", message);
    return e;
}

TEST(PlayerErrorTableTest, ReactionsByTheTable) {
    const QVariantMap table{
        {"error_list", QVariantList{entry(1002, "A00004", "请登录", false, true),
                                    entry(1002, "Q00505", "会员专享", false, false, true),
                                    entry(1002, "", "服务拒绝", true),
                                    entry(1003, "", ""),
                                    entry(1004, "", QVariant(), true)}},
        {"default", QVariantMap{{"error_message", "播放出错了"}}},
    };
    using R = PlayerErrorTable::Reaction;
    struct Row {
        qint64 code;
        const char* server;
        PlayerErrorTable::Decision decision;
    };
    // A sign-in or purchase message is expected as the table has it. An alert gets the code on a
    // second line, followed by the server code in brackets unless that is empty or "0".
    const Row rows[] = {
        {1002, "A00004", {R::SignIn, "请登录", false}},
        {1002, "Q00505", {R::BuyVip, "会员专享", false}},
        // An empty server code in the table matches any.
        {1002, "X1", {R::Alert, "服务拒绝\n错误码：1002（X1）", true}},
        {1002, "", {R::Alert, "服务拒绝\n错误码：1002", true}},
        {1002, "0", {R::Alert, "服务拒绝\n错误码：1002", true}},
        {1003, "", {R::Silence, "", false}},
        // An entry without a text takes the default one, and offers no retry.
        {1004, "", {R::Alert, "播放出错了\n错误码：1004", false}},
        {2001, "", {R::Alert, "播放出错了\n错误码：2001", false}},
    };
    for (const Row& row : rows) {
        const PlayerErrorTable::Decision got = PlayerErrorTable::decide(table, row.code, QString::fromUtf8(row.server));
        // EXPECT lets the loop go on after a mismatch, so both codes are printed to tell which row
        // failed.
        EXPECT_EQ(got.reaction, row.decision.reaction) << row.code << " " << row.server;
        EXPECT_EQ(got.message, row.decision.message) << row.code << " " << row.server;
        EXPECT_EQ(got.tryAgain, row.decision.tryAgain) << row.code << " " << row.server;
    }
    // Without a table: the error code alone.
    EXPECT_EQ(PlayerErrorTable::decide({}, 2001, "").message, QString::fromUtf8("\n错误码：2001"));
}

} // namespace
