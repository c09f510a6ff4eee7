#pragma once

#include <QMap>
#include <QString>

#include "casting/KW_DLNAFramework/KW_DeviceData.h"

// The rules by which the casting control point reads the private SSDP
// headers. Header maps are keyed by upper-case names.
namespace KW_SsdpRules {

using Headers = QMap<QString, QString>;

// "RAVLOPORT" read strictly as a decimal integer: 0 and -1 without the
// header, 0 and the parse failure (-1) for anything but a sign and digits.
int GetCustomPort(const Headers& message, int* port);
// A sign and digits only, nothing around them.
bool parseStrict(const QString& text, int* value);
// Leading blanks skipped, an optional sign, the digits up to the first other
// character; 0 when there are none.
int parseLenient(const QString& text);

// Whether an announcement is followed in a discovery mode; sets `ravlo` to
// whether the "Server" header names the service.
bool AcceptSsdpDevice(int mode, const QString& udn, const Headers& message, bool* ravlo);
// The private headers carried from the announcement to the device.
Headers CollectCustomHeaders(const Headers& message, bool ravloAnnounced);
// Port, kind and version from the collected headers and the device type.
void SetCustomDeviceProperty(int mode, const Headers& collected, KW_DeviceData& device);

}  // namespace KW_SsdpRules
