/*
 * Checks the conversion of text to colours, the comparison of dotted versions, the lookup of
 * images by name and the shared playback state, mostly through tables of inputs and expected
 * results. The image tests build two temporary folders, point the main bundle at one of them and
 * clear that path afterwards. The playback state is one object for the whole process, so the test
 * that fills it empties it again, and the test of its starting values relies on finding it
 * untouched.
 */
#include "foundation/Extensions.h"
#include "foundation/GlobalData.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ColorWithHexString, Table) {
    struct Case {
        const char* text;
        QColor color;
    };
    const QColor red(255, 0, 0, 255);
    // Six digits give an opaque colour and eight carry alpha last, so #FF000080 has alpha 0x80 =
    // 128. Three, seven or no digits give white, and so does text that does not begin with a
    // digit.
    const Case cases[] = {
        {"#FF0000", red},
        {"0xff0000", red},
        {"0XFF0000", red},
        {"0x#ff0000", red},
        {"  #ff0000\n", red},
        {"ff0000", red},
        {"#FF000080", QColor(255, 0, 0, 128)},
        {"#12345678", QColor(0x12, 0x34, 0x56, 0x78)},
        {"#F00", Qt::white},
        {"", Qt::white},
        {"#ff00000", Qt::white},
        {"zz0000", Qt::white},
        {"0000zz", QColor(0, 0, 0, 255)},  // reading stops at the first non-digit
    };
    for (const Case& c : cases) {
        const QColor got = colorWithHexString(c.text);
        // An invalid QColor also has an rgba value, opaque black, so the comparison below could
        // not tell it from the result expected for 0000zz.
        EXPECT_TRUE(got.isValid()) << c.text;
        EXPECT_EQ(got.rgba(), c.color.rgba()) << c.text;
    }
}

TEST(DotStringCompare, Table) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // Parts compare as numbers, so 10.11.0 is above 10.7.9 although it sorts lower as text. The
    // fourth part is ignored, and a missing or non-numeric part counts as 0, which makes 2.a.1
    // equal to 2.0.1.
    const Case cases[] = {
        {"10.11.0", "10.7.9", 1},   {"10.7.9", "10.11.0", -1}, {"10.7.9", "10.7.9", 0},
        {"1.2.3.4", "1.2.3.5", 0},  {"10.10", "10.10.0", 0},   {"10.10", "10.10.1", -1},
        {"11", "10.15.7", 1},       {"", "0.0.0", 0},          {"2.a.1", "2.0.1", 0},
        {"4.2.0", "4.10.0", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(dotStringCompare(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

class LoadImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(resources.path() + "/images"));
        writeImage(resources.path() + "/images/play.png", Qt::red, 4);
        writeImage(resources.path() + "/images/pause_hover.png", Qt::green, 6);
        QFile svg(resources.path() + "/images/logo.svg");
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='12'>"
                  "<rect width='10' height='12' fill='blue'/></svg>");
        svg.close();
        writeImage(outside.path() + "/cover.png", Qt::blue, 8);
        Bundle::main().setResourcePath(resources.path());
    }
    // The bundle outlives the fixture, whose folders are deleted with it, so the path must not
    // stay set.
    void TearDown() override { Bundle::main().setResourcePath(QString()); }
    // Returns void because ASSERT_TRUE needs that; a failure ends this helper and not its caller.
    static void writeImage(const QString& path, Qt::GlobalColor colour, int size) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path));
    }
    QTemporaryDir resources;
    QTemporaryDir outside;
};

TEST_F(LoadImageTest, ResourcesFirstThenFilePath) {
    struct Case {
        QString name;
        int width;  // 0: no image
    };
    // The images differ in size, so the width tells which file was loaded. A name without a suffix
    // finds a PNG or an SVG, a full path is read as a file, and an unknown or empty name gives a
    // null image.
    const Case cases[] = {
        {"play", 4},
        {"play.png", 4},
        {"pause_hover", 6},
        {"logo", 10},
        {outside.path() + "/cover.png", 8},
        {"missing", 0},
        {outside.path() + "/missing.png", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        const QImage image = loadImage(c.name);
        EXPECT_EQ(image.isNull(), c.width == 0) << c.name.toStdString();
        if (c.width) {
            EXPECT_EQ(image.width(), c.width) << c.name.toStdString();
        }
    }
    EXPECT_EQ(loadImage("play").pixelColor(0, 0), QColor(Qt::red));
}

TEST(GlobalData, InitialValues) {
    GlobalData& data = GlobalData::sharedInstance();
    EXPECT_EQ(&data, &GlobalData::sharedInstance());
    EXPECT_TRUE(data.currentVideoList().isEmpty());
    EXPECT_EQ(data.currentIndex(), 1);
    EXPECT_FALSE(data.isPaused());
    EXPECT_FALSE(data.isMuted());
    EXPECT_TRUE(data.m3u8Dic().isEmpty());
    EXPECT_EQ(data.bitStreamVer(), 2u);
    EXPECT_EQ(data.currentPlayTime(), 0.0);
    EXPECT_FALSE(data.isCurrentPlayTimeValid());
    EXPECT_EQ(data.findPlayUrl(2), std::nullopt);
}

TEST(GlobalData, FindPlayUrl) {
    // The lookup goes through data and mtl and compares vd with the wanted stream. vd may be a
    // number or numeric text, and the first match wins: for 4 the result is 4.m3u8, not 4b.m3u8
    // after it.
    const QVariantMap dic{{"data", QVariantMap{{"mtl", QVariantList{
                                                          QVariantMap{{"vd", 2}, {"m3u", "http://127.0.0.1/2.m3u8"}},
                                                          QVariantMap{{"vd", "4"}, {"m3u", "http://127.0.0.1/4.m3u8"}},
                                                          QVariantMap{{"vd", 4}, {"m3u", "http://127.0.0.1/4b.m3u8"}},
                                                      }}}}};
    struct Case {
        QVariantMap dic;
        quint64 bitStream;
        std::optional<QString> url;
    };
    const Case cases[] = {
        {dic, 4, QString("http://127.0.0.1/4.m3u8")},
        {dic, 2, QString("http://127.0.0.1/2.m3u8")},
        {dic, 5, std::nullopt},
        {QVariantMap{{"data", QVariantMap{}}}, 2, std::nullopt},
        {QVariantMap(), 2, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(GlobalData::findPlayUrl(c.dic, c.bitStream), c.url) << c.bitStream;

    GlobalData& data = GlobalData::sharedInstance();
    data.setM3u8Dic(dic);
    EXPECT_EQ(data.findPlayUrl(4), std::optional<QString>("http://127.0.0.1/4.m3u8"));
    // Leaves the shared map empty, as InitialValues expects it whichever test runs first.
    data.setM3u8Dic(QVariantMap());
}
