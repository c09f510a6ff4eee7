#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

// What the control point knows of one root device, copied out to listeners.
struct KW_DeviceData {
    QString udn;  // without the "uuid:" prefix
    QString friendlyName;
    QString deviceType;
    QString manufacturer;
    QString iconUrl;
    QString location;
    QString urlBase;
    QHostAddress address;      // where the device answered from
    quint16 urlBasePort = 0;
    QStringList serviceTypes;
    QString privateControlUrl;  // the private service's control address, if any
    int m_PrivatePort = 0;
    int m_DeviceVersion = -1;
    int m_DeviceKind = -1;
    bool ravloAnnounced = false;  // its "Server" header named the service

    bool isRavlo() const { return ravloAnnounced || deviceType.contains(QLatin1String("RAVLO"), Qt::CaseInsensitive); }
};

// A UDN as the device data keeps it: without "uuid:".
inline QString KW_StripUuid(const QString& udn) {
    return udn.startsWith(QLatin1String("uuid:"), Qt::CaseInsensitive) ? udn.mid(5) : udn;
}

// A device's name as it is kept and shown: a name sent by the device is cut
// to a length a list can show, never split inside a character.
inline QString KW_ShownName(const QString& name) {
    constexpr int kLimit = 64;
    if (name.size() <= kLimit)
        return name;
    const int cut = name.at(kLimit - 1).isHighSurrogate() ? kLimit - 1 : kLimit;
    return name.left(cut);
}
