// The casting control point's private SSDP headers ("NAME: value" lines) and
// the private channel's SOAP answers, as a device on the network sends them.
#include "casting/KW_DLNAFramework/KW_Action.h"
#include "casting/KW_DLNAFramework/KW_DeviceData.h"
#include "casting/KW_DLNAFramework/KW_PrivateWire.h"
#include "casting/KW_DLNAFramework/KW_SsdpRules.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApplication();
    const QByteArray input = fuzz::bytes(data, size);
    KW_SsdpRules::Headers headers;
    for (const QByteArray& line : input.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon (-1) or with nothing before it (0) are dropped. Only the first
        // colon separates, so "nt: urn:x" is stored as "NT" with the value "urn:x"; trimming also
        // removes the "\r" that the split at "\n" leaves behind.
        if (colon > 0) headers.insert(QString::fromUtf8(line.left(colon)).trimmed().toUpper(), QString::fromUtf8(line.mid(colon + 1)).trimmed());
        int value = 0;
        (void)KW_SsdpRules::parseStrict(QString::fromUtf8(line), &value);
        (void)KW_SsdpRules::parseLenient(QString::fromUtf8(line));
    }
    int port = 0;
    (void)KW_SsdpRules::GetCustomPort(headers, &port);
    for (int mode : {0, 1}) {
        bool ravlo = false;
        // A refusal ends only this mode's pass. The flag starts false for each mode, and what the
        // call leaves in it goes on to CollectCustomHeaders.
        if (!KW_SsdpRules::AcceptSsdpDevice(mode, QStringLiteral("udn-1"), headers, &ravlo)) continue;
        KW_DeviceData device;
        device.udn = QStringLiteral("udn-1");
        // The names were stored in upper case, so the lookup has to use upper case too.
        device.deviceType = headers.value(QStringLiteral("NT"));
        KW_SsdpRules::SetCustomDeviceProperty(mode, KW_SsdpRules::CollectCustomHeaders(headers, ravlo), device);
    }
    KW_Action action;
    action.serviceType = QString::fromLatin1(kPrivateServiceType);
    action.name = QString::fromLatin1(kPrivateActionName);
    action.outputNames = {QStringLiteral("Result"), QStringLiteral("Message")};
    (void)KW_PrivateWire::readSoapResponse(input, action);
    (void)KW_PrivateWire::redactAuth(QString::fromUtf8(input));
    return 0;
}
