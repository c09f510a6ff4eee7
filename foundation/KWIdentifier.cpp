/*
 * Collects facts about the machine from Qt and /sys and about the build from the bundle's values,
 * and answers them as texts, flags and MD5 ids. The hardware address is the main input:
 * primaryHardwareAddress() finds it, formatHardwareAddress() turns it into text, and the id
 * methods hash that text. Most system look-ups are thin wrappers around static steps that work on
 * their arguments alone. The state that outlives a call is the replaceable address source and the
 * fallback seed, each under its own mutex.
 */
#include "foundation/KWIdentifier.h"

#include "foundation/AppLog.h"
#include "platform/Bundle.h"
#include "platform/Crypto.h"
#include "foundation/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_sourceMutex;
// Empty until a test sets it, and an empty source selects systemHardwareAddress(). Read and
// written under g_sourceMutex.
KWIdentifier::HardwareAddressSource g_source;

// Serialises creation of the stored fallback id.
std::mutex g_seedMutex;

const char kNoInterfaceText[] = "0x00000005";  // the kernel's general failure code

// The entries in /sys/class/net are symbolic links, so the kernel's device path shows only after
// resolving them: a bridge leads into /devices/virtual/, a network card to its bus. An entry that
// does not exist resolves to an empty path and counts as not virtual.
bool isVirtualNetworkInterface(const QString& name) {
    const QString device = QFileInfo(QStringLiteral("/sys/class/net/") + name).canonicalFilePath();
    return device.contains(QLatin1String("/devices/virtual/"));
}

// Takes exactly six hexadecimal groups, so "00:1a:2b:3c:4d:5e" gives the bytes 00 1a 2b 3c 4d 5e.
// Text with fewer or more groups, such as a longer hardware address of another link type, gives
// none.
std::optional<QByteArray> parseHardwareAddress(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 6) return std::nullopt;
    QByteArray bytes;
    for (const QString& part : parts) {
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        // toUInt() does not limit the number of digits: "1ff" parses as 511 and would lose its
        // high bits in the cast to char.
        if (!ok || byte > 0xff) return std::nullopt;
        bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

std::optional<QByteArray> systemHardwareAddress() {
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // Ordering by interface index makes the lowest suitable index win, whatever order Qt lists the
    // interfaces in. The ids are hashed from this choice, so it has to be repeatable.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const QNetworkInterface& a, const QNetworkInterface& b) { return a.index() < b.index(); });
    for (const QNetworkInterface& iface : interfaces) {
        if (iface.type() != QNetworkInterface::Ethernet) continue;
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
        if (isVirtualNetworkInterface(iface.name())) continue;
        const std::optional<QByteArray> bytes = parseHardwareAddress(iface.hardwareAddress());
        if (!bytes) continue;
        // Six zero bytes parse well but identify no machine, so the search goes on to the next
        // interface.
        if (std::all_of(bytes->begin(), bytes->end(), [](char c) { return c == 0; })) continue;
        return bytes;
    }
    return std::nullopt;
}

// None means the file could not be opened; a blank file gives an empty text instead, which is why
// callers test for both.
std::optional<QString> readTrimmed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll()).trimmed();
}

struct VersionParts {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// Leading decimal digits of a component; none when it does not start with one.
std::optional<int> leadingNumber(const QString& text) {
    int i = 0;
    qint64 value = 0;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // value; the limit of 128 keeps this to ASCII.
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        // Capping at the largest int after each digit keeps the next multiplication far inside 64
        // bits and the final cast within range.
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - '0'), 0x7fffffff);
        ++i;
    }
    if (i == 0) return std::nullopt;
    return static_cast<int>(value);
}

// Only the major number is required. "10.15" gives 10, 15, 0 and "22.04" gives 22, 4, 0, because
// value() answers an empty text past the end of the list; "rolling" gives none.
std::optional<VersionParts> parseVersion(const QString& productVersion) {
    const QStringList parts = productVersion.trimmed().split(QLatin1Char('.'));
    const std::optional<int> major = leadingNumber(parts.value(0));
    if (!major) return std::nullopt;
    VersionParts v;
    v.major = *major;
    v.minor = leadingNumber(parts.value(1)).value_or(0);
    v.patch = leadingNumber(parts.value(2)).value_or(0);
    return v;
}

}  // namespace

void KWIdentifier::setHardwareAddressSourceForTesting(HardwareAddressSource source) {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_source = std::move(source);
}

std::optional<QByteArray> KWIdentifier::primaryHardwareAddress() {
    HardwareAddressSource source;
    {
        // The source is copied under the lock and called after its release, so a slow look-up
        // blocks nobody and a source may replace itself without a deadlock.
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = g_source;
    }
    std::optional<QByteArray> bytes = source ? source() : systemHardwareAddress();
    // A replaced source can answer any length; from here on an address that is present has six
    // bytes.
    if (bytes && bytes->size() != 6) return std::nullopt;
    return bytes;
}

QString KWIdentifier::formatHardwareAddress(const QByteArray& sixBytes) {
    QStringList groups;
    for (char c : sixBytes) {
        // Without the cast to uchar a byte such as 0xab would be sign-extended where char is
        // signed. Width 2 with '0' as fill turns 0x0a into "0a".
        groups << QStringLiteral("%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0'));
    }
    return groups.join(QLatin1Char(':'));
}

QString KWIdentifier::macaddress() const {
    const std::optional<QByteArray> bytes = primaryHardwareAddress();
    if (!bytes) return QString::fromLatin1(kNoInterfaceText);
    return formatHardwareAddress(*bytes);
}

QString KWIdentifier::GetHWMACAddress() const { return macaddress(); }

QString KWIdentifier::fallbackDeviceSeed() {
    // Held from reading the file to storing the new seed, so two threads of this process cannot
    // each create a different one.
    std::lock_guard<std::mutex> lock(g_seedMutex);
    const QString path = Utils::ZvdDocumentPath() + QStringLiteral("device-id");
    const std::optional<QString> stored = readTrimmed(path);
    if (stored && !stored->isEmpty()) return *stored;
    // A seed that could not be stored still holds for the rest of the run.
    static QHash<QString, QString> unstored;
    // Keyed by path, so another document folder gets a seed of its own. The file is tried first on
    // each call and wins over an entry kept here.
    const auto kept = unstored.constFind(path);
    if (kept != unstored.constEnd()) return *kept;

    const QString seed = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!Utils::writeFileAtomically(path, seed.toUtf8())) {
        qCWarning(lcApp) << "cannot store the device id at" << path;
        unstored.insert(path, seed);
    }
    return seed;
}

QString KWIdentifier::uniqueGlobalDeviceIdentifier() const {
    const std::optional<QByteArray> bytes = primaryHardwareAddress();
    // The text is hashed, not the raw bytes: lower case and colons are part of the input, so
    // another format would change the id of each machine that has an address.
    if (bytes) return Crypto::md5Hex(formatHardwareAddress(*bytes));
    return Crypto::md5Hex(fallbackDeviceSeed());
}

// Without an interface the hash input is "0x00000005" followed by the bundle identifier; the
// stored seed plays no part here.
QString KWIdentifier::uniqueDeviceIdentifier() const {
    return Crypto::md5Hex(macaddress() + Bundle::main().bundleIdentifier());
}

std::optional<QString> KWIdentifier::modelIdentifier() const {
    const std::optional<QString> model = readTrimmed(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!model || model->isEmpty()) return std::nullopt;
    return model;
}

QString KWIdentifier::kwVersion() const {
    return Bundle::main().infoValue(QStringLiteral("CFBundleShortVersionString")).toString();
}

QString KWIdentifier::kwChannelId() const {
    return Bundle::main().infoValue(QStringLiteral("ChannelId")).toString();
}

QString KWIdentifier::kwPacketID() const {
    return Bundle::main().infoValue(QStringLiteral("PACKET_ID")).toString();
}

// Always answers three numbers: "11.2" becomes "11.2.0", and a text without a leading number
// becomes "10.0.0".
QString KWIdentifier::systemVersionFrom(const QString& productVersion) {
    const std::optional<VersionParts> v = parseVersion(productVersion);
    if (!v) return QStringLiteral("10.0.0");
    return QStringLiteral("%1.%2.%3").arg(v->major).arg(v->minor).arg(v->patch);
}

// Includes 10.10 itself and compares numbers, not text: "10.9" is false, "10.10" and "11.0" are
// true. An unreadable version is false.
bool KWIdentifier::isOver10_10(const QString& productVersion) {
    const std::optional<VersionParts> v = parseVersion(productVersion);
    if (!v) return false;
    return v->major > 10 || (v->major == 10 && v->minor >= 10);
}

QString KWIdentifier::getSystemVersion() const { return systemVersionFrom(QSysInfo::productVersion()); }

bool KWIdentifier::isSysOver10_10() const { return isOver10_10(QSysInfo::productVersion()); }

bool KWIdentifier::brandNamesI7(const QString& brandText) { return brandText.contains(QLatin1String("i7")); }

QString KWIdentifier::cpuBrandText() {
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        if (line.left(colon).trimmed() == QLatin1String("model name")) return line.mid(colon + 1).trimmed();
    }
    return QString();
}

bool KWIdentifier::getCPUInfo() const { return brandNamesI7(cpuBrandText()); }

// Goes through the entries by name, sda before sdb, and answers the first serial that is readable
// and not blank; disks without one are passed over.
std::optional<QString> KWIdentifier::diskSerialUnder(const QString& sysBlockDir) {
    QDir dir(sysBlockDir);
    if (!dir.exists()) return QString(QStringLiteral(""));
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        // loop, ram, device-mapper and similar block devices live under /virtual/.
        const QString device = QFileInfo(dir.filePath(name)).canonicalFilePath();
        // An empty path means the link leads nowhere.
        if (device.isEmpty() || device.contains(QLatin1String("/virtual/"))) continue;
        const std::optional<QString> serial = readTrimmed(dir.filePath(name) + QStringLiteral("/device/serial"));
        if (serial && !serial->isEmpty()) return serial;
    }
    return std::nullopt;
}

std::optional<QString> KWIdentifier::GetDiskSerialNum() const {
    return diskSerialUnder(QStringLiteral("/sys/block"));
}

bool KWIdentifier::isAutoSwitchGraphics() const {
    return Bundle::main().infoValue(QStringLiteral("NSSupportsAutomaticGraphicsSwitching")).toBool();
}
