#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

#include "casting/KW_DLNAFramework/KW_Action.h"

// What goes on the wire of the private channel.
namespace KW_PrivateWire {

inline constexpr char kHeartBeatByte = 0x11;

// The byte a short code is sent as: 0 as 0x7F, 1-255 as themselves. Codes
// outside 0-255 and those whose byte would read as another one (0x7F, the
// heartbeat's 0x11, the line feed) have none.
std::optional<char> shortCodeByte(qint64 code);
// "<uuid>#<ms>#<byte>\n".
QByteArray line(const QString& udn, qint64 nowMs, char byte);

// The SOAP request body of an action.
QByteArray soapRequest(const KW_Action& action);
QByteArray soapActionHeader(const KW_Action& action);
// Reads an answer into the action's outputs; false when it is not a valid
// answer to that action (a Fault included) or an output has no value.
bool readSoapResponse(const QByteArray& body, KW_Action& action);

// A message text with the value of a member "auth" written as "".
QString redactAuth(const QString& message);

}  // namespace KW_PrivateWire
