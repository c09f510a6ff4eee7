/*
 * Reads the private headers of an SSDP announcement in stages. AcceptSsdpDevice judges the
 * announcement by its "SERVER" header, CollectCustomHeaders copies the private values into a small
 * map, and SetCustomDeviceProperty turns that map into the port, kind and version of a
 * KW_DeviceData. The port goes through the strict parser, kind and version through the lenient
 * one. The functions share constants but keep no state between calls.
 */
#include "casting/KW_DLNAFramework/KW_SsdpRules.h"

namespace KW_SsdpRules {

namespace {
const QString kPort = QStringLiteral("RAVLOPORT");
const QString kDevice = QStringLiteral("RAVLODEVICE");
const QString kVersion = QStringLiteral("RAVLOVERSION");
const QString kOld = QStringLiteral("OLD");
}  // namespace

// Leaves `value` untouched on failure. "+80" gives 80; "", "-" and " 80" fail, and "2147483648"
// passes the digit check but is refused by toInt() as too large.
bool parseStrict(const QString& text, int* value) {
    int i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return false;
    // isDigit() also accepts the digits of other scripts, so the code point is limited to ASCII as
    // well.
    for (int j = i; j < text.size(); ++j)
        if (!text[j].isDigit() || text[j].unicode() > 127)
            return false;
    bool ok = false;
    const int parsed = text.toInt(&ok);
    if (ok)
        *value = parsed;
    return ok;
}

int parseLenient(const QString& text) {
    int i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') ||
                               text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    // Summed in 64 bits so the step past INT_MAX cannot overflow: "99999999999" stops at
    // 9999999999 and is then clamped to 2147483647.
    qint64 value = 0;
    for (; i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > INT_MAX)
            break;
    }
    value = qMin<qint64>(value, INT_MAX);
    return int(negative ? -value : value);
}

int GetCustomPort(const Headers& message, int* port) {
    *port = 0;
    const auto it = message.constFind(kPort);
    if (it == message.constEnd())
        return -1;
    int value = 0;
    // parseStrict refuses blanks, so those around the header's value are removed first. The range
    // is not checked: "-5" is handed on as -5.
    if (!parseStrict(it.value().trimmed(), &value))
        return -1;
    *port = value;
    return 0;
}

bool AcceptSsdpDevice(int mode, const QString& udn, const Headers& message, bool* ravlo) {
    *ravlo = false;
    if (udn.isEmpty() || (mode != 0 && mode != 1))
        return false;
    const auto server = message.constFind(QStringLiteral("SERVER"));
    if (server == message.constEnd())
        return false;
    *ravlo = server.value().contains(QLatin1String("RAVLO"), Qt::CaseInsensitive);
    // Mode 0 follows the service's own devices, while mode 1 goes by the renderer name alone. In
    // mode 1 the return value and `ravlo` can therefore differ.
    if (mode == 0)
        return *ravlo;
    return server.value().contains(QLatin1String("MEDIARENDERER"), Qt::CaseInsensitive);
}

Headers CollectCustomHeaders(const Headers& message, bool ravloAnnounced) {
    Headers map;
    int port = 0;
    // The result can be ignored: on failure the port is 0, so the map has a port entry either way.
    GetCustomPort(message, &port);
    map[kPort] = QString::number(port);
    if (message.contains(kDevice)) {
        map[kDevice] = message.value(kDevice);
        if (message.contains(kVersion))
            map[kVersion] = message.value(kVersion);
    } else if (ravloAnnounced) {
        // A device known by its server name but without the device header is marked, so that
        // SetCustomDeviceProperty judges it by its device type instead.
        map[kDevice] = kOld;
        map[kVersion] = QStringLiteral("-1");
    }
    return map;
}

void SetCustomDeviceProperty(int mode, const Headers& collected, KW_DeviceData& device) {
    int port = 0;
    if (!parseStrict(collected.value(kPort), &port))
        port = 0;
    device.m_PrivatePort = port;
    const auto kind = collected.constFind(kDevice);
    // The "OLD" mark must not reach parseLenient, which would read it as kind 0. When none of the
    // branches applies, kind and version keep the values the device already had.
    if (kind != collected.constEnd() && kind.value() != kOld) {
        device.m_DeviceKind = parseLenient(kind.value());
        if (collected.contains(kVersion))
            device.m_DeviceVersion = parseLenient(collected.value(kVersion));
    } else if (device.deviceType.contains(QLatin1String("RAVLO"), Qt::CaseInsensitive)) {
        device.m_DeviceKind = 0;
        device.m_DeviceVersion = -1;
    } else if (mode == 1 && device.deviceType.contains(QLatin1String("MediaRenderer"), Qt::CaseInsensitive)) {
        device.m_DeviceKind = 1;
        device.m_DeviceVersion = 0;
    }
}

}  // namespace KW_SsdpRules
