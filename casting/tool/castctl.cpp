// Tries the casting stack by hand on a real network:
//   mc-cast [--mode 0|1] [--wait S] list
//     lists what the player's device window would list: the service's
//     televisions and every media renderer, one line per friendly name;
//   mc-cast [--wait S] push <uuid> <file>
//     plays the file on that renderer, then reads commands from standard
//     input: pause, play, seek <seconds>, position, state, stop, quit.
// Ctrl+C (or SIGTERM) during a push stops the renderer before leaving.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "casting/CGLocalPushController.h"
#include "casting/CGUpnp.h"
#include "casting/CGUpnpMediaController.h"
#include "casting/KW_DLNAFramework/KW_ControlPoint.h"
#include "casting/PLocalPushControllerDelegate.h"

namespace {
// Flushed line by line, so that output sent to a pipe or a file appears at once and not when the
// buffer fills.
void out(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// The handler writes to [1] and the event loop watches [0]. Global because a signal handler gets
// no context of its own.
int g_signalPipe[2] = {-1, -1};

// Does nothing but write(), one of the few calls allowed in a signal handler; Qt and printf are
// not. The result is ignored, as the handler could do nothing about a failure.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Prints each report and keeps the table for "list". The push command hooks into the same reports
// through the three callbacks, which stay empty for "list" and are therefore checked before each
// call.
class Printer : public CGUpnpMediaControllerDelegate, public PLocalPushControllerDelegate {
public:
    std::function<void(const QString&)> onRenderer;
    std::function<void(quint32)> onPushed;
    std::function<void()> onState;
    // The device window's merge: one entry per friendly name.
    struct Entry {
        // `udn` is filled by the television path and `uuid` by the renderer path; either stays
        // empty until its side has reported the device.
        QString udn, uuid;
        int version = 0;
    };
    // The key is the friendly name, so two devices with the same name share a row and the later
    // report overwrites the earlier one's field.
    QMap<QString, Entry> entries;

    void deviceAdded(const CGUpnpDevice& d) override {
        out(QStringLiteral("+ television %1 %2").arg(d.udn, d.friendlyName));
        // Finds the row the renderer path may already have made under this name, or makes a new
        // one; its uuid is left as it was.
        Entry& e = entries[d.friendlyName];
        e.udn = d.udn;
        e.version = d.deviceVersion;
    }
    void deviceRemoved(const CGUpnpDevice& d) override {
        out(QStringLiteral("- television %1").arg(d.udn));
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->udn == d.udn) {
                // Removes the whole row, including a renderer uuid merged into it. The loop has to
                // end here, since erase() invalidates the iterator.
                entries.erase(it);
                break;
            }
    }
    void actionResponsed(const QString&, const QString&) override {}
    void deviceEvent(const QString&, const QString&, const QMap<QString, QString>&) override {}
    void deviceInfoUpdated(const CGUpnpDevice& d) override { out(QStringLiteral("~ %1 %2").arg(d.udn, d.friendlyName)); }

    void OnMRAdded(const QString& uuid, const QString& name, int) override {
        out(QStringLiteral("+ renderer %1 %2").arg(uuid, name));
        // Sets the uuid alone, so a udn and version reported earlier under this name are kept.
        entries[name].uuid = uuid;
        if (onRenderer)
            onRenderer(uuid);
    }
    void OnMRRemoved(const QString& uuid) override {
        out(QStringLiteral("- renderer %1").arg(uuid));
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->uuid == uuid) {
                entries.erase(it);
                break;
            }
    }
    void OnPushFileResult(quint32 result, const QString&, const QString& path) override {
        // Cast to a signed value so that a failure prints as -1 and not as 4294967295.
        out(QStringLiteral("pushed %1: %2").arg(path).arg(qint32(result)));
        if (onPushed)
            onPushed(result);
    }
    void OnPlayResult(quint32 result, const QString&) override { out(QStringLiteral("play: %1").arg(qint32(result))); }
    void OnGetPositionInfoResult(quint32 result, const QString&, qint64 at, qint64 duration) override {
        out(QStringLiteral("position %1/%2 s (%3)").arg(at).arg(duration).arg(qint32(result)));
    }
    void OnSeekResult(quint32 result, const QString&, qint64 at) override {
        out(QStringLiteral("seek %1 s: %2").arg(at).arg(qint32(result)));
    }
    void OnSetVolumeResult(quint32, const QString&) override {}
    void OnGetVolumeResult(quint32, const QString&, const QString&, quint32) override {}
    void OnGetTransportInfoResult(quint32 result, const QString&, const QString& state, const QString&,
                                  const QString&) override {
        out(QStringLiteral("state %1 (%2)").arg(state).arg(qint32(result)));
        // Set only while leaving, when this answer is the sign that the renderer has dealt with
        // the stop.
        if (onState)
            onState();
    }
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("mode"),
                      QStringLiteral("televisions found by their announcement: 0 the service's (as the program), "
                                     "1 any announcing a media renderer"),
                      QStringLiteral("mode"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("wait"), QStringLiteral("seconds to listen"), QStringLiteral("seconds"),
                      QStringLiteral("8")});
    parser.addOption({QStringLiteral("resources"), QStringLiteral("the media server's description folder"),
                      QStringLiteral("folder")});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("list, or push <uuid> <file>"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty() || (args[0] != QLatin1String("list") && args[0] != QLatin1String("push")) ||
        (args[0] == QLatin1String("push") && args.size() < 3)) {
        // Ends the process with code 1, so the code below can rely on a valid command and, for
        // push, on args[1] and args[2].
        parser.showHelp(1);
    }
    // In milliseconds: the default "8" gives 8000. Text that is not a number gives 0, and the
    // timer then fires as soon as the event loop runs.
    const int wait = parser.value(QStringLiteral("wait")).toInt() * 1000;
    CGUpnp upnp(CGUpnp::programFolders());
    if (parser.isSet(QStringLiteral("resources")))
        upnp.setResourceFolder(parser.value(QStringLiteral("resources")));
    upnp.setFindDeviceType(parser.value(QStringLiteral("mode")).toInt());
    Printer printer;
    // Both paths, as the player starts them: the televisions and the renderers.
    upnp.start(&printer, &printer);

    if (args[0] == QLatin1String("list")) {
        upnp.search();
        // The table is printed once, after the listening time; until then Printer shows devices as
        // they come and go.
        QTimer::singleShot(wait, &app, [&] {
            out(QStringLiteral("name\ttelevision udn\trenderer uuid\tversion"));
            // QMap iterates in key order, so the rows are sorted by name. "-" marks the side that
            // never reported the device.
            for (auto it = printer.entries.begin(); it != printer.entries.end(); ++it)
                out(QStringLiteral("%1\t%2\t%3\t%4")
                        .arg(it.key(), it->udn.isEmpty() ? QStringLiteral("-") : it->udn,
                             it->uuid.isEmpty() ? QStringLiteral("-") : it->uuid)
                        .arg(it->version));
            upnp.stop();
            app.quit();
        });
        return app.exec();
    }

    // A signal only wakes the event loop; the cast is stopped from there.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        // Installed only when the socket pair exists; otherwise the signals keep their default
        // action.
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // System calls interrupted by the signal are restarted where possible instead of failing
        // with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    const QString uuid = args[1];
    // A relative path is resolved against the directory the tool was started in.
    const QString file = QDir::current().absoluteFilePath(args[2]);
    CGLocalPushController* push = upnp.pushController();
    // `pushed` is set when the file is first offered, `playing` when the renderer has accepted it,
    // `leaving` when the exit has begun. The lambdas below share them by reference, which works
    // because they live in main() until the event loop has ended.
    bool pushed = false;
    bool playing = false;
    bool leaving = false;
    int exitCode = 0;
    // Stops the renderer; the program leaves once the renderer has answered
    // the state query queued behind the stop (or after a time-out).
    auto leave = [&](int code) {
        // The first call decides the exit code. A second Ctrl+C or a "quit" while the renderer is
        // being stopped changes nothing.
        if (leaving)
            return;
        leaving = true;
        exitCode = code;
        // Without an accepted file there is nothing to stop, so the program leaves at once.
        if (!playing) {
            app.exit(code);
            return;
        }
        out(QStringLiteral("stopping the renderer"));
        // Set before the query is sent, so its answer cannot arrive unnoticed. It reads exitCode,
        // which outlives this call, and not the parameter `code`.
        printer.onState = [&] { app.exit(exitCode); };
        // A non-zero code means the request was not sent. No answer would come then, so there is
        // no point in waiting.
        if (push->Stop() != 0 || push->GetTransportInfo() != 0) {
            app.exit(code);
            return;
        }
        // Ends the wait after 15 seconds if the renderer never answers.
        QTimer::singleShot(15000, &app, [&] { app.exit(exitCode); });
    };
    printer.onRenderer = [&](const QString& found) {
        // Renderers other than the wanted one are passed over, and one that is announced again
        // does not get the file twice. Letter case in the typed uuid does not matter.
        if (pushed || found.compare(uuid, Qt::CaseInsensitive) != 0)
            return;
        pushed = true;
        // Uses the uuid as the renderer reported it, not as it was typed.
        push->SelectDMR(found);
        const int code = push->PushFile(file);
        out(QStringLiteral("push request: %1").arg(code));
        // `playing` is still false here, so this leaves immediately with code 1.
        if (code != 0)
            leave(1);
    };
    // Runs when the renderer has answered the push, not when the request was sent.
    printer.onPushed = [&](quint32 result) {
        if (result != 0) {
            leave(1);
            return;
        }
        // From here commands are accepted and leave() stops the renderer before the program ends.
        playing = true;
        push->Play();
        out(QStringLiteral("commands: pause, play, seek <seconds>, position, state, stop, quit"));
    };
    QSocketNotifier signals(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signals, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        // Takes one byte for each activation; bytes of further signals activate the notifier
        // again. Without the read it would keep firing.
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        // Both signals end the program with code 130.
        leave(130);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[256];
        if (!std::fgets(line, sizeof line, stdin)) {
            // The end of the input ends nothing: the renderer plays on until a signal.
            input.setEnabled(false);
            return;
        }
        // Runs of blanks and the newline disappear: "  seek   90" gives "seek" and "90". A blank
        // line gives an empty list, for which value(0) returns an empty string.
        const QStringList words = QString::fromLocal8Bit(line).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command.isEmpty())
            return;
        // "quit" must work while the renderer is still being looked for; the other commands need a
        // file that has been accepted.
        if (!playing && command != QLatin1String("quit")) {
            out(QStringLiteral("nothing plays yet"));
            return;
        }
        int code = 0;
        if (command == QLatin1String("pause")) {
            code = push->Pause();
        } else if (command == QLatin1String("play")) {
            code = push->Play();
        } else if (command == QLatin1String("seek")) {
            bool ok = false;
            // A missing argument gives an empty string, which fails to parse just as "1:30" does,
            // so both get the message below.
            const qint64 seconds = words.value(1).toLongLong(&ok);
            if (!ok || seconds < 0) {
                out(QStringLiteral("seek wants whole seconds"));
                return;
            }
            code = push->Seek(quint64(seconds));
        } else if (command == QLatin1String("position")) {
            code = push->GetPosition();
        } else if (command == QLatin1String("state")) {
            code = push->GetTransportInfo();
        } else if (command == QLatin1String("stop") || command == QLatin1String("quit")) {
            // Both words stop the renderer and end the program.
            leave(0);
            return;
        } else {
            out(QStringLiteral("unknown command: %1").arg(command));
            return;
        }
        // Tells only whether the request went out; the renderer's own answer is printed later by
        // Printer.
        if (code != 0)
            out(QStringLiteral("%1 not sent: %2").arg(command).arg(code));
    });
    // Comes after the callbacks are set, so that a renderer found by it meets a filled onRenderer.
    upnp.search();
    // Limits the search, not the playback: once a push has begun, this does nothing.
    QTimer::singleShot(wait, &app, [&] {
        if (!pushed) {
            out(QStringLiteral("no renderer %1 found").arg(uuid));
            leave(1);
        }
    });
    // Returns the code given to app.exit() in leave(). The facade is stopped only afterwards,
    // because the stop request and the state query need it while the loop runs.
    const int code = app.exec();
    upnp.stop();
    return code;
}
