// The pieces of a receive loop gathered into blocks for the container file:
// every byte lands at its own offset whatever the pieces' sizes against the
// block, and a write the file refused is reported, not lost silently.
#include "engines/nelvar/BlockWriter.h"
#include "engines/nelvar/NelvarContainer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

TEST(NelvarBlockWriter, PiecesOfAnySizeLandAtTheirOffsets) {
    struct Case {
        const char* what;
        std::vector<size_t> pieces;  // sizes, in order
    };
    const Case cases[] = {
        {"pieces smaller than the block, crossing its end", {3, 3, 3, 3, 3}},
        {"a piece filling the block exactly", {8, 2}},
        {"a piece larger than the block after bytes held", {5, 20, 1}},
        {"pieces larger than the block only", {9, 17}},
        {"no bytes at all", {}},
    };
    constexpr size_t kBlock = 8;
    constexpr uint64_t kStart = 5;  // where the first byte goes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        nelvar::CContainer container(dir.filePath("v.rvf").toStdString());
        ASSERT_TRUE(container.OpenTemp(true));
        std::string sent;
        for (size_t size : c.pieces) {
            for (size_t i = 0; i < size; ++i) sent += char('a' + sent.size() % 26);
        }
        nelvar::CBlockWriter writer(container, kBlock);
        ASSERT_TRUE(writer.Seek(kStart));
        size_t at = 0;
        for (size_t size : c.pieces) {
            ASSERT_TRUE(writer.Append(sent.data() + at, size));
            at += size;
        }
        ASSERT_TRUE(writer.Flush());
        container.Close();
        QFile f(QString::fromStdString(container.TempPath()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        EXPECT_EQ(file, QByteArray(sent.empty() ? 0 : kStart, '\0') + QByteArray::fromStdString(sent));
    }
}

TEST(NelvarBlockWriter, AWriteTheFileRefusesIsReported) {
    QTemporaryDir dir;
    nelvar::CContainer container(dir.filePath("v.rvf").toStdString());  // its file never opened
    nelvar::CBlockWriter writer(container, 8);
    EXPECT_TRUE(writer.Append("held", 4));  // nothing is written yet
    EXPECT_FALSE(writer.Flush());
    EXPECT_FALSE(writer.Append("far more than a block", 21));
    EXPECT_TRUE(writer.Flush());  // what failed is not held on to
}
