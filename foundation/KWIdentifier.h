#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Everything the service, the player engine and the download module are told
// about this machine and this build. Holds no state: every call reads the
// system afresh.
class KWIdentifier {
public:
    using HardwareAddressSource = std::function<std::optional<QByteArray>()>;

    KWIdentifier() = default;

    // "%02x:%02x:%02x:%02x:%02x:%02x" of the primary Ethernet interface, or
    // "0x00000005" when there is none.
    QString macaddress() const;
    QString GetHWMACAddress() const;

    // The anonymous user id: MD5 of the hardware-address text. Where no address
    // can be read, MD5 of a random id created once and kept in the
    // application-support folder ("device-id"), so machines without Ethernet do
    // not all share one id.
    QString uniqueGlobalDeviceIdentifier() const;
    // MD5 of the hardware-address text followed by the bundle identifier.
    QString uniqueDeviceIdentifier() const;

    std::optional<QString> modelIdentifier() const;
    QString kwVersion() const;
    QString kwChannelId() const;
    QString kwPacketID() const;

    // "%i.%i.%i"; "10.0.0" when the system version cannot be read.
    QString getSystemVersion() const;
    bool isSysOver10_10() const;
    // Whether the processor brand text names an i7.
    bool getCPUInfo() const;
    // Serial number of the first physical disk; none when there is none, the
    // empty text when the disks cannot be listed.
    std::optional<QString> GetDiskSerialNum() const;
    bool isAutoSwitchGraphics() const;

    // Pure steps, exposed for tests.
    static QString formatHardwareAddress(const QByteArray& sixBytes);
    static QString systemVersionFrom(const QString& productVersion);
    static bool isOver10_10(const QString& productVersion);
    static bool brandNamesI7(const QString& brandText);
    static QString cpuBrandText();
    static std::optional<QString> diskSerialUnder(const QString& sysBlockDir);

    // Replaces the interface look-up (six bytes, or none for no interface);
    // an empty function restores the system look-up.
    static void setHardwareAddressSourceForTesting(HardwareAddressSource source);

private:
    static std::optional<QByteArray> primaryHardwareAddress();
    static QString fallbackDeviceSeed();
};
