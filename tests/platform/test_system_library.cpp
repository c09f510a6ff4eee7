// Libraries opened at their first use: a table of functions comes whole or
// not at all, and what is missing is said once.
#include "platform/SystemLibrary.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Present {
    decltype(&std::strlen) length = nullptr;
};
// The first name exists in the C library and the second does not, so filling this table fails
// halfway.
struct LacksOne {
    decltype(&std::strlen) length = nullptr;
    decltype(&std::strlen) missing = nullptr;
};
struct NoLibrary {
    decltype(&std::strlen) length = nullptr;
};

}  // namespace

TEST(SystemLibrary, ATableComesWholeOrNotAtAllAndIsFilledOnce) {
    LogCapture log;
    int fills = 0;
    static int* counter = &fills;
    const auto present = [] {
        return SystemLibrary::functions<Present>("libc.so.6", "text", [](const SystemLibrary& l, Present& a) {
            ++*counter;
            return l.resolve("strlen", a.length);
        });
    };
    ASSERT_NE(present(), nullptr);
    // A second call to present(); the count below stays at 1, so the table was kept and not
    // resolved again.
    EXPECT_EQ(present()->length("four"), 4u);
    EXPECT_EQ(fills, 1) << "filled at the first call only";

    // strlen is found and its pointer set before the second lookup fails. The callback then
    // returns false and the caller gets null, not a table with a hole in it.
    EXPECT_EQ(SystemLibrary::functions<LacksOne>("libc.so.6", "text", [](const SystemLibrary& l, LacksOne& a) {
                  return l.resolve("strlen", a.length) && l.resolve("no_such_function_here", a.missing);
              }),
              nullptr);
    const auto absent = [] {
        return SystemLibrary::functions<NoLibrary>("libno-such-library.so.9", "the feature",
                                                   [](const SystemLibrary& l, NoLibrary& a) {
                                                       return l.resolve("strlen", a.length);
                                                   });
    };
    EXPECT_EQ(absent(), nullptr);
    // Asked twice on purpose: both calls give null, yet the log may mention it once.
    EXPECT_EQ(absent(), nullptr);
    const std::string said = log.messages().join('\n').toStdString();
    // filter() keeps the messages that contain the text, so a size of 1 means said, and not
    // repeated.
    EXPECT_EQ(log.messages().filter(QStringLiteral("lacks no_such_function_here")).size(), 1) << said;
    EXPECT_EQ(log.messages().filter(QStringLiteral("the feature is unavailable")).size(), 1) << said;
}
