// The rules of the casting stack that need no network: the private SSDP
// headers, the short-code line, the SOAP answers, the push metadata and the
// casting log's size limit.
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "casting/CGUpnp.h"
#include "casting/KWDmsCore/KWPushController.h"
#include "casting/KW_DLNAFramework/KW_PrivateWire.h"
#include "casting/KW_DLNAFramework/KW_SoapClient.h"
#include "casting/KW_DLNAFramework/KW_SsdpRules.h"
#include "tests/support/TestEnvironment.h"

using KW_SsdpRules::Headers;

// Each row is one announcement, and the two answers are independent. Acceptance looks for "ravlo"
// in mode 0 and "mediarenderer" in mode 1, in either letter case, and modes 2 and -1 refuse even a
// header holding both words. The out flag tells whether the header names RAVLO, also when the
// device is refused.
TEST(SsdpAccept, FollowsTheServerHeaderPerMode) {
    struct Case {
        int mode;
        const char* server;  // nullptr: no header
        bool accepted;
        bool ravlo;
    } cases[] = {
        {0, "Linux/5.10 UPnP/1.0 RAVLO/3.1", true, true},
        {0, "linux upnp/1.0 ravlo-tv", true, true},
        {0, "Linux/5.10 UPnP/1.0 MediaRenderer/1.0", false, false},
        {0, nullptr, false, false},
        {1, "Linux/5.10 UPnP/1.0 MediaRenderer/1.0", true, false},
        {1, "linux upnp/1.0 mediarenderer", true, false},
        // The service's own television needs "MEDIARENDERER" in mode 1 too.
        {1, "Linux/5.10 UPnP/1.0 RAVLO/3.1", false, true},
        {1, "RAVLO MediaRenderer", true, true},
        {2, "RAVLO MediaRenderer", false, false},
        {-1, "RAVLO MediaRenderer", false, false},
    };
    for (const Case& c : cases) {
        Headers headers;
        // A null server leaves the key out of the map altogether, which is a different input from
        // a SERVER header with an empty value.
        if (c.server)
            headers[QStringLiteral("SERVER")] = QString::fromLatin1(c.server);
        bool ravlo = false;
        EXPECT_EQ(KW_SsdpRules::AcceptSsdpDevice(c.mode, QStringLiteral("uuid-1"), headers, &ravlo), c.accepted)
            << c.mode << " " << (c.server ? c.server : "(none)");
        // The flag is compared only in the two working modes. The rows for modes 2 and -1 fix the
        // refusal alone, so their last column is not checked.
        if (c.mode == 0 || c.mode == 1) {
            EXPECT_EQ(ravlo, c.ravlo) << c.server;
        }
    }
    bool ravlo = false;
    // An empty identifier is refused although this header would be accepted in mode 0, as the
    // first rows of the table show.
    EXPECT_FALSE(KW_SsdpRules::AcceptSsdpDevice(0, QString(), {{QStringLiteral("SERVER"), QStringLiteral("RAVLO")}}, &ravlo));
}

// Runs the announcement through CollectCustomHeaders and then SetCustomDeviceProperty, and checks
// the three numbers left on the device. The headers are not read alike: a port of "70a" gives 0
// because the whole text must be a number, while a version of " 7x" gives 7 from its leading
// digits.
TEST(SsdpHeaders, PortKindAndVersionFromTheAnnouncement) {
    struct Case {
        int mode;
        const char* type;
        Headers message;
        bool ravloServer;
        // Expected results. A port that is missing or unreadable is 0. A version of -1 means none
        // was taken, as in the second row, where the kind is 3 but no version header came.
        int port, kind, version;
    } cases[] = {
        {0, "urn:schemas-upnp-org:device:RAVLOMediaRenderer:1",
         {{"RAVLOPORT", "7070"}, {"RAVLODEVICE", "3"}, {"RAVLOVERSION", "12"}}, true, 7070, 3, 12},
        {0, "urn:schemas-upnp-org:device:RAVLOMediaRenderer:1", {{"RAVLOPORT", "70a"}, {"RAVLODEVICE", "3"}}, true, 0, 3, -1},
        {0, "urn:schemas-upnp-org:device:RAVLOMediaRenderer:1", {{"RAVLODEVICE", "tv"}, {"RAVLOVERSION", " 7x"}}, true, 0, 0, 7},
        {0, "urn:schemas-upnp-org:device:RAVLOMediaRenderer:1", {{"RAVLODEVICE", "OLD"}, {"RAVLOVERSION", "9"}}, true, 0, 0, -1},
        // No kind from a television: an old one; its version header is not read.
        {0, "urn:schemas-upnp-org:device:RAVLOMediaRenderer:1", {{"RAVLOVERSION", "9"}}, true, 0, 0, -1},
        {1, "urn:schemas-upnp-org:device:MediaRenderer:1", {{"RAVLOPORT", "+8080"}}, false, 8080, 1, 0},
        {0, "urn:schemas-upnp-org:device:MediaRenderer:1", {{"RAVLODEVICE", "OLD"}}, true, 0, -1, -1},
        {1, "urn:schemas-upnp-org:device:MediaServer:1", {}, false, 0, -1, -1},
    };
    for (const Case& c : cases) {
        Headers message;
        for (auto it = c.message.begin(); it != c.message.end(); ++it)
            message[it.key()] = it.value();
        KW_DeviceData device;
        // The type has to be set before the call because it changes how the same header is read:
        // in mode 0, RAVLODEVICE "OLD" gives kind 0 on a RAVLOMediaRenderer and -1 on a plain
        // MediaRenderer.
        device.deviceType = QString::fromLatin1(c.type);
        KW_SsdpRules::SetCustomDeviceProperty(c.mode, KW_SsdpRules::CollectCustomHeaders(message, c.ravloServer), device);
        EXPECT_EQ(device.m_PrivatePort, c.port) << c.type << " " << message.value("RAVLOPORT").toStdString();
        EXPECT_EQ(device.m_DeviceKind, c.kind) << c.type << " " << message.value("RAVLODEVICE").toStdString();
        EXPECT_EQ(device.m_DeviceVersion, c.version) << c.type << " " << message.value("RAVLOVERSION").toStdString();
    }
}

// Strict is about the text, not the range: trailing letters, an empty value and a missing header
// return -1, while " 80" is read as 80 and "-5" as -5, both with result 0.
TEST(SsdpHeaders, GetCustomPortIsStrict) {
    struct Case {
        const char* value;  // nullptr: no header
        int result, port;
    } cases[] = {{"8080", 0, 8080}, {"80x", -1, 0}, {nullptr, -1, 0}, {"", -1, 0}, {" 80", 0, 80}, {"-5", 0, -5}};
    for (const Case& c : cases) {
        Headers message;
        if (c.value)
            message[QStringLiteral("RAVLOPORT")] = QString::fromLatin1(c.value);
        // Starts at a value no row expects, so the failing rows also prove that the port is
        // overwritten with 0 and not left as it was.
        int port = 99;
        EXPECT_EQ(KW_SsdpRules::GetCustomPort(message, &port), c.result) << (c.value ? c.value : "(none)");
        EXPECT_EQ(port, c.port) << (c.value ? c.value : "(none)");
    }
}

// A code must fit one byte of the line. Cutting 300 (0x12C) down to a byte would send 0x2C, and -1
// would send 0xFF, the byte that belongs to 255, so values outside 0 to 255 are refused. Code 0
// travels as 0x7F, which is why 0x7F itself cannot be sent as a code.
TEST(PrivateLine, ShortCodesAndTheirBytes) {
    struct Case {
        qint64 code;
        int byte;  // -1: refused
    } cases[] = {{0, 0x7F}, {51, 0x33}, {53, 0x35}, {255, 0xFF}, {1, 0x01},
                 {300, -1}, {256, -1}, {-1, -1}, {-7, -1},
                 // These would read as 0, as the heartbeat or as the line's end.
                 {0x7F, -1}, {0x11, -1}, {0x0A, -1}};
    for (const Case& c : cases) {
        const auto byte = KW_PrivateWire::shortCodeByte(c.code);
        if (c.byte < 0)
            EXPECT_FALSE(byte.has_value()) << c.code;
        else
            EXPECT_EQ(byte.has_value() ? int(uchar(*byte)) : -1, c.byte) << c.code;
    }
    // The line is the identifier, the time and the code byte, parted by "#" and ended by a
    // newline. The code is written raw, so 0x33 shows up as the character "3".
    EXPECT_EQ(KW_PrivateWire::line(QStringLiteral("abc-1"), 1700000000123, 0x33), QByteArray("abc-1#1700000000123#3\n"));
    // line() writes the byte it is given without the check in shortCodeByte, so the heartbeat byte
    // 0x11 can pass here. A negative time is written with its sign.
    EXPECT_EQ(KW_PrivateWire::line(QStringLiteral("u"), -5, 0x11), QByteArray("u#-5#\x11\n"));
}

namespace {
// An action with no inputs yet. The names in outputNames are the elements readSoapResponse has to
// find in an answer, so an answer without Result fails.
KW_Action sendMessage() {
    KW_Action action;
    action.name = QStringLiteral("SendMessage");
    action.serviceType = QString::fromLatin1(kPrivateServiceType);
    action.outputNames = {QStringLiteral("Result")};
    return action;
}

// Wraps a body in a complete SOAP envelope. The encoding is a parameter so that one case can send
// a wrong style with everything else valid.
QByteArray envelope(const QByteArray& body, const QByteArray& encoding = "http://schemas.xmlsoap.org/soap/encoding/") {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"" + encoding + "\"><s:Body>" + body + "</s:Body></s:Envelope>";
}
}  // namespace

// Apart from the text that is not XML, each refused row breaks one thing in an otherwise
// well-formed answer: the output, the namespace, the action name or the encoding style, or it
// carries a fault instead. The response element's name is matched without regard to case, and an
// empty Result still counts as an answer.
TEST(PrivateSoap, ReadsOnlyAValidAnswerToItsAction) {
    // Written out instead of taken from kPrivateServiceType, which sendMessage uses, so a changed
    // constant makes these cases fail.
    const QByteArray ns = "urn:schemas-upnp-org:service:PrivateServer:1";
    struct Case {
        const char* what;
        QByteArray body;
        bool ok;
        const char* result;
    } cases[] = {
        {"answer", envelope("<u:SendMessageResponse xmlns:u=\"" + ns + "\"><Result>{\"ok\":1}</Result></u:SendMessageResponse>"), true, "{\"ok\":1}"},
        {"empty result", envelope("<u:SendMessageResponse xmlns:u=\"" + ns + "\"><Result/></u:SendMessageResponse>"), true, ""},
        {"name in another case", envelope("<u:sendmessageresponse xmlns:u=\"" + ns + "\"><Result>x</Result></u:sendmessageresponse>"), true, "x"},
        {"missing output", envelope("<u:SendMessageResponse xmlns:u=\"" + ns + "\"></u:SendMessageResponse>"), false, nullptr},
        {"fault", envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring></s:Fault>"), false, nullptr},
        {"other namespace", envelope("<u:SendMessageResponse xmlns:u=\"urn:other\"><Result>x</Result></u:SendMessageResponse>"), false, nullptr},
        {"other action", envelope("<u:PlayResponse xmlns:u=\"" + ns + "\"><Result>x</Result></u:PlayResponse>"), false, nullptr},
        {"no encoding style", envelope("<u:SendMessageResponse xmlns:u=\"" + ns + "\"><Result>x</Result></u:SendMessageResponse>", "urn:x"), false, nullptr},
        {"not xml", "HTTP error", false, nullptr},
    };
    for (const Case& c : cases) {
        // A new action for each case, so an output read in an earlier row cannot satisfy the
        // checks of a later one.
        KW_Action action = sendMessage();
        EXPECT_EQ(KW_PrivateWire::readSoapResponse(c.body, action), c.ok) << c.what;
        if (c.ok) {
            ASSERT_TRUE(action.hasOutput(QStringLiteral("Result"))) << c.what;
            EXPECT_EQ(action.outputs.value(QStringLiteral("Result")), QString::fromUtf8(c.result)) << c.what;
            // QString compares a null string equal to an empty one, so the comparison above cannot
            // tell them apart. For the "empty result" row this check proves that the value is
            // present and empty.
            EXPECT_FALSE(action.outputs.value(QStringLiteral("Result")).isNull()) << c.what;
        } else {
            // A refused answer must leave no output behind, even when its body holds a readable
            // Result, as in the "other action" and "no encoding style" rows.
            EXPECT_FALSE(action.hasOutput(QStringLiteral("Result"))) << c.what;
        }
    }
}

TEST(PrivateSoap, RequestCarriesTheMessageEscaped) {
    KW_Action action = sendMessage();
    action.setInput(QStringLiteral("InstanceID"), QStringLiteral("0"));
    action.setInput(QStringLiteral("Infor"), QStringLiteral("{\"a\":\"<b>&\"}"));
    const QByteArray body = KW_PrivateWire::soapRequest(action);
    EXPECT_TRUE(body.contains("<u:SendMessage xmlns:u=\"urn:schemas-upnp-org:service:PrivateServer:1\">"));
    // The inputs follow each other in the order they were set. Quotes are escaped along with the
    // angle brackets and the ampersand, so the JSON text arrives as plain element content.
    EXPECT_TRUE(body.contains("<InstanceID>0</InstanceID><Infor>{&quot;a&quot;:&quot;&lt;b&gt;&amp;&quot;}</Infor>"));
    // The double quotes are part of the header's value, around the service type, "#" and the
    // action name.
    EXPECT_EQ(KW_PrivateWire::soapActionHeader(action),
              QByteArray("\"urn:schemas-upnp-org:service:PrivateServer:1#SendMessage\""));
}

// Only the value of "auth" is emptied; the spacing and the other fields stay as they were. The
// first row has an escaped quote inside the cookie: stopping at that quote would leave the x
// behind it in the text.
TEST(PrivateSoap, TheSessionCookieIsBlanked) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"value" : {"platform": "Gphone", "auth": "c00k1e\"x","res": "4"}})",
         R"({"value" : {"platform": "Gphone", "auth": "","res": "4"}})"},
        {R"({"auth":"abc"})", R"({"auth":""})"},
        {R"({"type":"sync"})", R"({"type":"sync"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KW_PrivateWire::redactAuth(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A description may name any host as the control address: the message (and
// the session cookie in it) goes only to the address the device announced.
TEST(PrivateSoap, GoesOnlyToTheAnnouncedAddress) {
    // Listens on the loopback address with a port picked by the system, counts what connects and
    // closes it without an answer, so the count shows whether the client opened a connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied each time;
        // otherwise the count could fall behind.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->close();
            socket->deleteLater();
        }
    });
    struct Case {
        const char* controlHost;
        const char* announced;  // empty: none known
        bool sent;
    } cases[] = {
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.1", "", false},
        {"localhost", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "::ffff:127.0.0.1", true},
    };
    KW_SoapClient soap;
    for (const Case& c : cases) {
        KW_Action action;
        action.deviceUdn = QStringLiteral("uuid-1");
        action.controlUrl = QStringLiteral("http://%1:%2/ctl").arg(QLatin1String(c.controlHost)).arg(server.serverPort());
        action.deviceAddress = QHostAddress(QLatin1String(c.announced));
        action.setInput(QStringLiteral("Infor"), QStringLiteral(R"({"auth":"s3cr3t"})"));
        const int before = connections;
        bool finished = false;
        // Neither of the two expected codes, so the value checked below must have come from the
        // callback.
        int result = 1;
        soap.send(action, 2000, [&](int r, const KW_Action&) {
            result = r;
            finished = true;
        });
        ASSERT_TRUE(waitFor([&] { return finished; }, 3000)) << c.announced;
        if (c.sent) {
            // The listener drops it unanswered: a failed transfer, not a refusal.
            EXPECT_EQ(result, -20101) << c.announced;
        } else {
            EXPECT_EQ(result, -20000) << c.controlHost << " " << c.announced;
            // The condition is never true, so this simply lets 100 ms pass. A connection opened by
            // mistake gets time to be counted before the comparison.
            waitFor([] { return false; }, 100);
            EXPECT_EQ(connections, before) << c.controlHost << " " << c.announced;
        }
    }
}

// Hours, minutes and seconds have at least two digits and the hours may grow beyond that. For
// example 3725 is 3600 + 2 * 60 + 5, so "01:02:05", and 360000 is exactly 100 hours.
TEST(PushMetadata, SeekTargets) {
    struct Case {
        quint64 seconds;
        const char* target;
    } cases[] = {{5, "00:00:05"}, {75, "00:01:15"}, {3725, "01:02:05"}, {0, "00:00:00"}, {360000, "100:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(KWPushController::seekTarget(c.seconds), QString::fromLatin1(c.target)) << c.seconds;
}

// The way back from a renderer's text, with -1 for whatever cannot be read or held. Fractions are
// dropped and outer spaces ignored. The largest row is exactly the top of qint64: 2562047788015215
// hours are 9223372036854774000 seconds, and 30:07 adds the last 1807; at 59:59 the sum no longer
// fits. "1e300" and "nan" are valid floating-point texts that no integer can hold.
TEST(PushMetadata, RendererTimesInSeconds) {
    struct Case {
        const char* text;
        qint64 seconds;
    } cases[] = {
        {"00:00:05", 5},          {"01:02:05.500", 3725},   {" 100:00:00 ", 360000}, {"0:0:0", 0},
        {"NOT_IMPLEMENTED", -1},  {"1:2", -1},              {"a:00:01", -1},         {"0:0:1e300", -1},
        {"0:0:-1e300", -1},       {"0:0:nan", -1},          {"99999999999999999:0:0", -1},
        {"0:99999999999999999999:0", -1}, {"2562047788015215:30:7", 2562047788015215LL * 3600 + 30 * 60 + 7},
        {"2562047788015215:59:59", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(KWPushController::secondsOf(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

// Both answers come from the name alone; none of these files exists. An unknown extension still
// gets the general class "object.item", but its protocol info is empty.
TEST(PushMetadata, ClassesAndProtocolInfoByFileName) {
    struct Case {
        const char* name;
        const char* upnpClass;
        bool protocolInfo;
    } cases[] = {{"movie.mp4", "object.item.videoItem", true},
                 {"song.mp3", "object.item.audioItem.musicTrack", true},
                 {"photo.jpg", "object.item.imageItem.photo", true},
                 {"notes.unknownext", "object.item", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(KWPushController::upnpClassFor(QString::fromLatin1(c.name)), QString::fromLatin1(c.upnpClass)) << c.name;
        EXPECT_EQ(!KWPushController::protocolInfoFor(QString::fromLatin1(c.name)).isEmpty(), c.protocolInfo) << c.name;
    }
    EXPECT_EQ(KWPushController::protocolInfoFor(QStringLiteral("movie.mp4")),
              QStringLiteral("http-get:*:video/mp4:DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000"));
}

// The limit is 4 * 1024 * 1024 = 4194304 bytes. A file of exactly that size is started anew, one
// byte less is kept and appended to, and -1 stands for no file at all, which openLog must create.
TEST(CastingLog, ReplacedAtFourMebibytes) {
    struct Case {
        qint64 size;
        // The least size allowed after opening: what was kept plus at least one new byte, or 0 for
        // a file begun again.
        qint64 after;
    } cases[] = {{4194304, 0}, {4194303, 4194303 + 1}, {-1, 0}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        CGUpnp upnp(CGUpnp::programFolders());
        upnp.setDocumentRoot(dir.path());
        if (c.size >= 0) {
            QFile file(upnp.kwLogFilePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Gives the file its size without writing a log. It is closed at the end of this
            // block, before openLog looks at it.
            ASSERT_TRUE(file.resize(c.size));
        }
        upnp.openLog(QString());
        // The banner goes after whatever the file kept.
        const qint64 size = QFileInfo(upnp.kwLogFilePath()).size();
        EXPECT_GE(size, c.after) << c.size;
        // The banner has to stay under 400 bytes, so a file that should have been replaced but was
        // kept fails here.
        EXPECT_LT(size, c.after + 400) << c.size;
        QFile file(upnp.kwLogFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Skips the kept bytes so that only the new text is read: 4194304 - 1 = 4194303 is the
        // first byte after the old content. For a replaced or new file the offset would be -1, so
        // it is held at 0.
        file.seek(qMax<qint64>(c.after - 1, 0));
        const QByteArray written = file.readAll();
        EXPECT_TRUE(written.contains("\t=====================\n\t=====================")) << c.size;
        // A separator, not a fatal error.
        EXPECT_FALSE(written.contains("FATAL")) << written.toStdString();
    }
}
