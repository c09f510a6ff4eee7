#pragma once

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// One private message: the action "SendMessage" of the private service of
// one device, with the address it goes to.
struct KW_Action {
    QString deviceUdn;
    QString serviceType;
    QString controlUrl;   // absolute
    QString name;
    QList<QPair<QString, QString>> inputs;
    QStringList outputNames;
    QMap<QString, QString> outputs;  // filled by a SOAP answer
    QHostAddress deviceAddress;      // where the device answered from
    int privatePort = 0;
    bool ravloDevice = false;        // one of the service's own televisions

    QString input(const QString& name) const;
    void setInput(const QString& name, const QString& value);
    bool hasOutput(const QString& name) const { return outputs.contains(name); }
};

inline constexpr const char* kPrivateServiceType = "urn:schemas-upnp-org:service:PrivateServer:1";
inline constexpr const char* kPrivateActionName = "SendMessage";
