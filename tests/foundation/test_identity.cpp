/*
 * Checks how the identity of a machine and of a build is derived: hardware address, device ids,
 * system version, processor brand, disk serial and the values of the Info file. The fixture
 * replaces the source of the hardware address with fixed bytes and uses its own home, so the ids
 * do not depend on the machine. Address source and resource path are shared by the whole process,
 * so TearDown resets both after each fixture test. The parsing functions are static and are tested
 * on plain text without the fixture.
 */
#include "foundation/KWIdentifier.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Computes the expected ids independently of KWIdentifier, as 32 lowercase hex digits over the
// UTF-8 text.
QString md5(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

class IdentityTest : public ::testing::Test {
protected:
    void TearDown() override {
        KWIdentifier::setHardwareAddressSourceForTesting(nullptr);
        Bundle::main().setResourcePath(QString());
    }
    // nullopt stands for a machine without an Ethernet address. The closure holds its own copy of
    // bytes, because it is called after this method has returned.
    void useAddress(std::optional<QByteArray> bytes) {
        KWIdentifier::setHardwareAddressSourceForTesting([bytes] { return bytes; });
    }
    TestHome home;
};

}  // namespace

TEST_F(IdentityTest, HardwareAddressTextAndDeviceId) {
    struct Case {
        std::optional<QByteArray> bytes;
        QString text;
    };
    // Six bytes become lowercase pairs joined by colons. No address, or five bytes instead of six,
    // gives the fixed error text, which then goes into the hash like an address.
    const Case cases[] = {
        {QByteArray::fromHex("001c42ab05ff"), "00:1c:42:ab:05:ff"},
        {QByteArray::fromHex("a0b1c2d3e4f5"), "a0:b1:c2:d3:e4:f5"},
        {std::nullopt, "0x00000005"},
        {QByteArray::fromHex("001c42ab05"), "0x00000005"},  // not six bytes
    };
    for (const Case& c : cases) {
        useAddress(c.bytes);
        KWIdentifier identity;
        EXPECT_EQ(identity.macaddress(), c.text);
        EXPECT_EQ(identity.GetHWMACAddress(), c.text);
        // This id hashes the address text followed directly by the bundle identifier, so it
        // differs between applications; the global id checked below hashes the address alone.
        EXPECT_EQ(identity.uniqueDeviceIdentifier(), md5(c.text + Bundle::main().bundleIdentifier()));
    }
    useAddress(QByteArray::fromHex("001c42ab05ff"));
    EXPECT_EQ(KWIdentifier().uniqueGlobalDeviceIdentifier(), md5("00:1c:42:ab:05:ff"));
}

TEST_F(IdentityTest, WithoutEthernetTheDeviceIdIsStoredAndStable) {
    useAddress(std::nullopt);
    // Two separate objects are asked, so the equality cannot come from a value kept inside one of
    // them.
    const QString first = KWIdentifier().uniqueGlobalDeviceIdentifier();
    const QString second = KWIdentifier().uniqueGlobalDeviceIdentifier();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, md5("0x00000005")) << "machines without Ethernet must not share one id";

    QFile stored(home.appSupportPath() + "device-id");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The file holds the text that is hashed, not the id itself. Hashing it differently, or
    // without trimming, would change the id of a machine that already has the file.
    EXPECT_EQ(first, md5(QString::fromUtf8(stored.readAll()).trimmed()));

    std::optional<QString> other;
    {
        // Takes over as the current home until the block ends. The id has to differ there, which
        // shows that it belongs to the home and is not one value held for the whole process.
        TestHome freshHome;
        other = KWIdentifier().uniqueGlobalDeviceIdentifier();
    }
    EXPECT_NE(*other, first);
}

TEST_F(IdentityTest, DeviceIdThatCannotBeStoredStaysTheSameForTheRun) {
    useAddress(std::nullopt);
    // A folder where the id file belongs: it can be neither read nor written.
    ASSERT_TRUE(QDir().mkpath(home.appSupportPath() + "device-id"));
    // Nothing can be saved here, so the second call cannot read the first id back from disk, yet
    // both must agree without falling back to the hash of the error text.
    const QString first = KWIdentifier().uniqueGlobalDeviceIdentifier();
    EXPECT_EQ(KWIdentifier().uniqueGlobalDeviceIdentifier(), first);
    EXPECT_NE(first, md5("0x00000005"));
}

TEST(IdentityVersion, SystemVersionText) {
    struct Case {
        const char* product;
        const char* text;
        bool over10_10;
    };
    // The result has three numeric parts: missing ones become 0 and leading zeros go, so 22.04
    // gives 22.4.0. Text without a number becomes 10.0.0 and therefore counts as below 10.10, as
    // does 10.9.5, because 9 is below 10 as a number.
    const Case cases[] = {
        {"12", "12.0.0", true},         {"10.3.9", "10.3.9", false}, {"10.9.5", "10.9.5", false},
        {"10.10.3", "10.10.3", true},   {"10.10", "10.10.0", true},  {"11.0", "11.0.0", true},
        {"22.04", "22.4.0", true},      {"unknown", "10.0.0", false}, {"", "10.0.0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWIdentifier::systemVersionFrom(c.product), c.text) << c.product;
        EXPECT_EQ(KWIdentifier::isOver10_10(c.product), c.over10_10) << c.product;
    }
    // The version of the running system varies, so its three-part shape is checked and not its
    // value.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(KWIdentifier().getSystemVersion()).hasMatch());
}

TEST(IdentityProcessor, BrandNamesI7) {
    struct Case {
        const char* brand;
        bool i7;
    };
    const Case cases[] = {
        {"Intel(R) Core(TM) i7-4870HQ CPU @ 2.50GHz", true},
        {"i7", true},
        {"Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", false},
        {"AMD Ryzen 7 5800X", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(KWIdentifier::brandNamesI7(c.brand), c.i7) << c.brand;
}

TEST(IdentityDisk, SerialOfTheFirstPhysicalDisk) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/block";
    // A null serial makes a disk folder without a serial file.
    auto makeDisk = [](const QString& path, const QByteArray& serial) {
        ASSERT_TRUE(QDir().mkpath(path + "/device"));
        if (serial.isNull()) return;
        QFile file(path + "/device/serial");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(serial);
    };

    // The two ways of finding nothing differ: a missing listing gives an empty text, while a
    // listing without a usable disk gives nullopt.
    EXPECT_EQ(KWIdentifier::diskSerialUnder(root), std::optional<QString>(QString(""))) << "no disk listing";

    ASSERT_TRUE(QDir().mkpath(root));
    EXPECT_EQ(KWIdentifier::diskSerialUnder(root), std::nullopt);

    // A virtual device (as /sys/block links loop devices) never counts.
    makeDisk(dir.path() + "/devices/virtual/block/loop0", "LOOPSERIAL\n");
    ASSERT_TRUE(QFile::link(dir.path() + "/devices/virtual/block/loop0", root + "/loop0"));
    EXPECT_EQ(KWIdentifier::diskSerialUnder(root), std::nullopt);

    // nvme0n1 has no serial and is passed over, sda gives WD-123456 without its surrounding
    // blanks, and sdb must not win over it.
    makeDisk(root + "/nvme0n1", QByteArray());  // no serial
    makeDisk(root + "/sda", "  WD-123456 \n");
    makeDisk(root + "/sdb", "SECOND");
    EXPECT_EQ(KWIdentifier::diskSerialUnder(root), std::optional<QString>("WD-123456"));
}

TEST_F(IdentityTest, BuildValuesComeFromTheInfoFile) {
    QTemporaryDir resources;
    QVariantMap info{{"CFBundleShortVersionString", "4.2.0"},
                     {"ChannelId", "1001"},
                     {"PACKET_ID", "77"},
                     {"NSSupportsAutomaticGraphicsSwitching", true}};
    ASSERT_TRUE(PropertyList::writeFile(resources.path() + "/Info.plist", info));
    Bundle::main().setResourcePath(resources.path());
    KWIdentifier identity;
    EXPECT_EQ(identity.kwVersion(), "4.2.0");
    EXPECT_EQ(identity.kwChannelId(), "1001");
    EXPECT_EQ(identity.kwPacketID(), "77");
    EXPECT_TRUE(identity.isAutoSwitchGraphics());

    // The same object has to see the rewritten file: ChannelId goes from 1001 to 2002 without a
    // new KWIdentifier or a new resource path.
    info["NSSupportsAutomaticGraphicsSwitching"] = false;
    info["ChannelId"] = "2002";
    ASSERT_TRUE(PropertyList::writeFile(resources.path() + "/Info.plist", info));
    EXPECT_EQ(identity.kwChannelId(), "2002") << "nothing is cached";
    EXPECT_FALSE(identity.isAutoSwitchGraphics());
}
