// Lists the renderers and televisions on the local network, or pushes a file
// to one of them:
//   mc-cast [--mode 0|1] [--wait S] list
//   mc-cast [--wait S] push <udn> <file>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

#include "casting/CGLocalPushController.h"
#include "casting/CGUpnp.h"
#include "casting/CGUpnpMediaController.h"
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"
#include "casting/PLocalPushControllerDelegate.h"

namespace {
void out(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

class Printer : public CGUpnpMediaControllerDelegate, public PLocalPushControllerDelegate {
public:
    std::function<void(const QString&)> onRenderer;
    std::function<void(quint32)> onPushed;

    void deviceAdded(const CGUpnpDevice& d) override { out(QStringLiteral("+ %1 %2").arg(d.udn, d.friendlyName)); }
    void deviceRemoved(const CGUpnpDevice& d) override { out(QStringLiteral("- %1").arg(d.udn)); }
    void actionResponsed(const QString&, const QString&) override {}
    void deviceEvent(const QString&, const QString&, const QMap<QString, QString>&) override {}
    void deviceInfoUpdated(const CGUpnpDevice& d) override { out(QStringLiteral("~ %1 %2").arg(d.udn, d.friendlyName)); }

    void OnMRAdded(const QString& uuid, const QString& name, int) override {
        out(QStringLiteral("renderer %1 %2").arg(uuid, name));
        if (onRenderer)
            onRenderer(uuid);
    }
    void OnMRRemoved(const QString& uuid) override { out(QStringLiteral("renderer gone %1").arg(uuid)); }
    void OnPushFileResult(quint32 result, const QString&, const QString& path) override {
        out(QStringLiteral("pushed %1: %2").arg(path).arg(qint32(result)));
        if (onPushed)
            onPushed(result);
    }
    void OnPlayResult(quint32 result, const QString&) override { out(QStringLiteral("play: %1").arg(qint32(result))); }
    void OnGetPositionInfoResult(quint32 result, const QString&, qint64 at, qint64 duration) override {
        out(QStringLiteral("position %1/%2 s (%3)").arg(at).arg(duration).arg(qint32(result)));
    }
    void OnSeekResult(quint32, const QString&, qint64) override {}
    void OnSetVolumeResult(quint32, const QString&) override {}
    void OnGetVolumeResult(quint32, const QString&, const QString&, quint32) override {}
    void OnGetTransportInfoResult(quint32 result, const QString&, const QString& state, const QString&,
                                  const QString&) override {
        out(QStringLiteral("state %1 (%2)").arg(state).arg(qint32(result)));
    }
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("mode"), QStringLiteral("0: the service's televisions, 1: any renderer"),
                      QStringLiteral("mode"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("wait"), QStringLiteral("seconds to listen"), QStringLiteral("seconds"),
                      QStringLiteral("8")});
    parser.addOption({QStringLiteral("resources"), QStringLiteral("the media server's description folder"),
                      QStringLiteral("folder")});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("list, or push <udn> <file>"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty() || (args[0] == QLatin1String("push") && args.size() < 3)) {
        parser.showHelp(1);
    }
    const int wait = parser.value(QStringLiteral("wait")).toInt() * 1000;
    CGUpnp upnp(CGUpnp::programFolders());
    if (parser.isSet(QStringLiteral("resources")))
        upnp.setResourceFolder(parser.value(QStringLiteral("resources")));
    upnp.setFindDeviceType(parser.value(QStringLiteral("mode")).toInt());
    Printer printer;

    if (args[0] == QLatin1String("list")) {
        upnp.start(&printer, nullptr);
        upnp.search();
        QTimer::singleShot(wait, &app, [&] {
            out(QStringLiteral("kind\tversion\tport\tname\tudn"));
            for (const KW_DeviceData& d : upnp.controlPoint()->devices())
                out(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                        .arg(d.m_DeviceKind)
                        .arg(d.m_DeviceVersion)
                        .arg(d.m_PrivatePort)
                        .arg(d.friendlyName, d.udn));
            upnp.stop();
            app.quit();
        });
        return app.exec();
    }

    const QString udn = args[1];
    const QString file = QDir::current().absoluteFilePath(args[2]);
    bool pushed = false;
    printer.onRenderer = [&](const QString& uuid) {
        if (pushed || uuid.compare(udn, Qt::CaseInsensitive) != 0)
            return;
        pushed = true;
        upnp.pushController()->SelectDMR(uuid);
        const int code = upnp.pushController()->PushFile(file);
        out(QStringLiteral("push request: %1").arg(code));
        if (code != 0)
            app.exit(1);
    };
    printer.onPushed = [&](quint32 result) {
        if (result != 0) {
            app.exit(1);
            return;
        }
        upnp.pushController()->Play();
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&] {
            upnp.pushController()->GetPosition();
            upnp.pushController()->GetTransportInfo();
        });
        poll->start(2000);
    };
    upnp.start(&printer, &printer);
    upnp.search();
    QTimer::singleShot(wait, &app, [&] {
        if (!pushed) {
            out(QStringLiteral("no renderer %1 found").arg(udn));
            app.exit(1);
        }
    });
    const int code = app.exec();
    upnp.pushController()->Stop();
    upnp.stop();
    return code;
}
