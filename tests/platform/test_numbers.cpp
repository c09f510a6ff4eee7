/*
 * Checks the number conversions that give nothing instead of a wrapped or undefined result, and
 * the cleaning of log lines. The numeric tests feed values on both sides of each type's limits,
 * first as plain numbers and then as they arrive in JSON replies and variants. The log tests
 * compare escaped text with what is expected, then install the handler and watch what reaches the
 * handler that was in place before it.
 */
#include "platform/LogLine.h"
#include "platform/NumberValues.h"
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

TEST(Numbers, DoublesBecomeIntegersOnlyInsideTheRange) {
    struct Case {
        double value;
        std::optional<qint64> asInt64;
        std::optional<int> asInt;
    };
    // Fractions are cut towards zero, so -0.9 gives 0 and -7.5 gives -7. The range is checked per
    // target type: 2147483648 fits qint64 but is one past the highest int. The literal
    // 9007199254740993 has no exact double and is already ...992 before the call.
    const Case cases[] = {
        {0.0, 0, 0},
        {-0.9, 0, 0},
        {41.99, 41, 41},
        {-7.5, -7, -7},
        {2147483647.0, 2147483647, 2147483647},
        {2147483648.0, 2147483648LL, std::nullopt},
        {-2147483648.0, -2147483648LL, std::numeric_limits<int>::min()},
        {-2147483649.0, -2147483649LL, std::nullopt},
        {9007199254740993.0, 9007199254740992LL, std::nullopt},
        {-9223372036854775808.0, kMin, std::nullopt},
        {9223372036854775808.0, std::nullopt, std::nullopt},  // 2^63, one past the highest
        {9.3e18, std::nullopt, std::nullopt},
        {-9.3e18, std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt},
        {-1e300, std::nullopt, std::nullopt},
        {HUGE_VAL, std::nullopt, std::nullopt},
        {-HUGE_VAL, std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Numbers::integerOf<qint64>(c.value), c.asInt64);
        EXPECT_EQ(Numbers::integerOf<int>(c.value), c.asInt);
    }
    EXPECT_EQ(Numbers::integerOf<quint64>(-1.0), std::nullopt);
    // This is 2^64 - 2048, the largest double below 2^64, so it is the last value that still fits
    // quint64.
    EXPECT_EQ(Numbers::integerOf<quint64>(18446744073709549568.0), 18446744073709549568ULL);
    EXPECT_EQ(Numbers::integerOf<quint64>(18446744073709551616.0), std::nullopt);  // 2^64
}

TEST(Numbers, SumsAndProductsThatWrapAreNothing) {
    EXPECT_EQ(Numbers::sum<quint64>(~quint64(0), 1), std::nullopt);
    EXPECT_EQ(Numbers::sum<quint64>(~quint64(0) - 1, 1), ~quint64(0));
    EXPECT_EQ(Numbers::sum<qint64>(kMax, 1), std::nullopt);
    EXPECT_EQ(Numbers::sum<qint64>(kMin, -1), std::nullopt);
    EXPECT_EQ(Numbers::product<qint64>(99999999999999999LL, 3600), std::nullopt);
    // The product is 9223372036854774000, which is 1807 below the highest qint64. One more in the
    // first factor would add 3600 and overflow, so this is the largest factor that passes.
    EXPECT_EQ(Numbers::product<qint64>(2562047788015215LL, 3600), 2562047788015215LL * 3600);
    EXPECT_EQ(Numbers::product<quint64>(quint64(1) << 60, 1024), std::nullopt);
    // The value is 2^32 + 200; a plain cast to int would keep the low 32 bits and quietly give
    // 200.
    EXPECT_EQ(Numbers::narrowed<int>(qint64(4294967496LL)), std::nullopt);
    EXPECT_EQ(Numbers::narrowed<int>(qint64(-5)), -5);
    EXPECT_EQ(Numbers::narrowed<quint32>(qint64(-5)), std::nullopt);
}

TEST(NumberValues, NumbersOfRepliesAndVariantsOutOfRangeAreMissing) {
    // JSON numbers may be far larger than any integer type, so 1e300 must read as missing. A
    // fraction is cut, 2.9 to 2, and true counts as 1, but null and an absent key give nothing.
    const QJsonObject reply = QJsonDocument::fromJson(R"({"st":1e300,"plg":-1e300,"c":12,"f":2.9,"t":"12","b":true,"n":null})").object();
    EXPECT_EQ(NumberValues::numberIn(reply.value("st")), std::nullopt);
    EXPECT_EQ(NumberValues::numberIn(reply.value("plg")), std::nullopt);
    EXPECT_EQ(NumberValues::numberIn(reply.value("c")), 12);
    EXPECT_EQ(NumberValues::numberIn(reply.value("f")), 2);
    EXPECT_EQ(NumberValues::numberIn(reply.value("t")), std::nullopt);  // texts are the caller's
    EXPECT_EQ(NumberValues::numberIn(reply.value("b")), 1);
    EXPECT_EQ(NumberValues::numberIn(reply.value("n")), std::nullopt);
    EXPECT_EQ(NumberValues::numberIn(reply.value("absent")), std::nullopt);
    EXPECT_EQ(NumberValues::numberIn(QVariant(1e300)), std::nullopt);
    // The highest quint64 is above the qint64 range, so it is missing rather than -1.
    EXPECT_EQ(NumberValues::numberIn(QVariant(quint64(~quint64(0)))), std::nullopt);
    EXPECT_EQ(NumberValues::numberIn<int>(QVariant(qint64(4294967496LL))), std::nullopt);
    EXPECT_EQ(NumberValues::numberIn<int>(QVariant(200)), 200);
}

TEST(LogLine, ControlCharactersAreEscapedAndLongLinesCut) {
    struct Case {
        QString message;
        QString logged;
    };
    const Case cases[] = {
        {"plain text, 中文", "plain text, 中文"},
        {"a\nforged line", "a\\nforged line"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {QString("\x1b[2Jesc"), "\\x1b[2Jesc"},
        {QString("one\x01two"), "one\\x01two"},
        {QString("del") + QChar(0x7f) + QChar(0x85), "del\\x7f\\x85"},
        {QString("sep") + QChar(0x2028) + QChar(0x2029), "sep\\u2028\\u2029"},
        // The session cookie in an address, as Qt reports an address it could not open.
        {"Unable to detect a web browser to launch 'http://h/user/relogin.php?openurl=x&authcookie=c-1%2Fz'",
         "Unable to detect a web browser to launch 'http://h/user/relogin.php?openurl=x&authcookie=***'"},
        {"openurl=http%3A%2F%2Fh%2Fo%3Fauthcookie%3Dsecret%26a%3D1", "openurl=http%3A%2F%2Fh%2Fo%3Fauthcookie%3D***%26a%3D1"},
        {"AUTHCOOKIE=Zz&next=1 authcookie", "AUTHCOOKIE=***&next=1 authcookie"},
    };
    for (const Case& c : cases) EXPECT_EQ(LogLine::escaped(c.message), c.logged);

    // 10 + 3000 * 4 = 12010 characters, none of which needs escaping, so the number in the suffix
    // can be worked out from the length of the input.
    const QString flood = "mc://open?" + QString("k=v&").repeated(3000);
    const QString cut = LogLine::escaped(flood);
    // The allowance of 40 is for the suffix, which takes 22 characters plus the digits of the
    // count.
    EXPECT_LE(cut.size(), LogLine::kMaxCharacters + 40);
    EXPECT_TRUE(cut.startsWith("mc://open?k=v&k=v&"));
    EXPECT_TRUE(cut.endsWith(QString("... (%1 more characters)").arg(flood.size() - LogLine::kMaxCharacters)));
}

// Global because a Qt message handler is a plain function pointer and cannot capture a local.
QStringList g_received;

void receive(QtMsgType, const QMessageLogContext&, const QString& message) { g_received.append(message); }

TEST(LogLine, TheInstalledHandlerEscapesEveryMessage) {
    // The order matters: receive goes in first, so that it is the handler which LogLine::install()
    // finds and passes the escaped text on to.
    QtMessageHandler before = qInstallMessageHandler(receive);
    LogLine::install();
    g_received.clear();
    // Without noquote() QDebug would itself quote the string and escape its control characters,
    // and the test would no longer show what the handler does.
    qWarning().noquote() << "opening" << QString("/tmp/a\n[mc.app] forged\x1b");
    // Restored before the assertions, because a failing ASSERT leaves the function at once and
    // would keep receive installed for later tests.
    qInstallMessageHandler(before);
    ASSERT_EQ(g_received.size(), 1);
    EXPECT_EQ(g_received.first(), "opening /tmp/a\\n[mc.app] forged\\x1b");
}

}  // namespace
