/*
 * Converts between values and the bytes of the private channel, keeping no state between calls. A
 * short code goes through shortCodeByte and then into line, while an action is written by
 * soapRequest and soapActionHeader and its answer read back by readSoapResponse. That reader
 * checks the envelope, the response element and the expected outputs before it changes the action.
 */
#include "casting/KW_DLNAFramework/KW_PrivateWire.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace KW_PrivateWire {

namespace {
const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kEncoding = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");

// Replaces <, >, & and the double quote, which is enough for element text and for a double-quoted
// attribute. Action and argument names are written without it, so they must already be valid XML
// names.
QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}
}  // namespace

std::optional<char> shortCodeByte(qint64 code) {
    if (code < 0 || code > 255)
        return std::nullopt;
    if (code == 0)
        return char(0x7F);
    // These would read as 0, as the heartbeat or as the end of the line.
    if (code == 0x7F || code == kHeartBeatByte || code == '\n')
        return std::nullopt;
    return char(code);
}

// For "ab", 5 and the byte 'A' this gives "ab#5#A" and a line feed.
QByteArray line(const QString& udn, qint64 nowMs, char byte) {
    QByteArray out = udn.toUtf8();
    out += '#';
    out += QByteArray::number(nowMs);
    out += '#';
    out += byte;
    out += '\n';
    return out;
}

QByteArray soapRequest(const KW_Action& action) {
    QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:";
    body += action.name.toUtf8() + " xmlns:u=\"" + escaped(action.serviceType) + "\">";
    for (const auto& arg : action.inputs)
        body += "<" + arg.first.toUtf8() + ">" + escaped(arg.second) + "</" + arg.first.toUtf8() + ">";
    body += "</u:" + action.name.toUtf8() + "></s:Body></s:Envelope>";
    return body;
}

// The quotes are part of the header's value, as in "urn:x#Play" for the action Play of service
// urn:x.
QByteArray soapActionHeader(const KW_Action& action) {
    return "\"" + action.serviceType.toUtf8() + "#" + action.name.toUtf8() + "\"";
}

bool readSoapResponse(const QByteArray& body, KW_Action& action) {
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement())
        return false;
    if (xml.name().compare(QLatin1String("Envelope"), Qt::CaseInsensitive) != 0 ||
        xml.namespaceUri() != kEnvelopeNs)
        return false;
    // An answer that leaves this attribute out is rejected too.
    if (xml.attributes().value(kEnvelopeNs, QStringLiteral("encodingStyle")) != kEncoding)
        return false;
    bool inBody = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Body") && xml.namespaceUri() == kEnvelopeNs) {
            inBody = true;
            break;
        }
        // Passes over a whole element ahead of the Body, such as a Header, so that the next read
        // finds its sibling and not its child.
        xml.skipCurrentElement();
    }
    if (!inBody || !xml.readNextStartElement())
        return false;
    if (xml.name() == QLatin1String("Fault"))
        return false;
    // Play expects PlayResponse in any letter case, but the namespace must equal the service type
    // exactly.
    if (xml.name().compare(QString(action.name + QLatin1String("Response")), Qt::CaseInsensitive) != 0 ||
        xml.namespaceUri() != action.serviceType)
        return false;
    QMap<QString, QString> outputs;
    // The loop ends both at the response's end tag and on a parse error, hence the check after it.
    // If a name occurs twice, the last value stays.
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (text.isNull())
            text = QStringLiteral("");
        if (xml.hasError())
            return false;
        outputs[name] = text;
    }
    if (xml.hasError())
        return false;
    // Nothing after the answer may say it failed.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Fault"))
            return false;
    }
    // Text that breaks off after the response element, for instance without the closing Envelope
    // tag, still counts; other parse errors do not.
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return false;
    for (const QString& out : action.outputNames)
        if (!outputs.contains(out))
            return false;
    // Assigned only after the checks, so a false result leaves the action as it was. Outputs
    // beyond the expected names are kept as well.
    action.outputs = outputs;
    return true;
}

QString redactAuth(const QString& message) {
    // A backslash is matched together with the character after it, so an escaped quote does not
    // end the value: {"auth":"a\"b","n":1} becomes {"auth":"","n":1}.
    static const QRegularExpression auth(QStringLiteral(R"(("auth"\s*:\s*")((?:[^"\\]|\\.)*)("))"));
    QString out = message;
    out.replace(auth, QStringLiteral("\\1\\3"));
    return out;
}

}  // namespace KW_PrivateWire
