// A program whose worker waits in a synchronous request on a host that
// accepts and never answers, while the program quits.
//
//   http_exit_helper <time-out ms> abort|wait
// "abort": the quit path aborts the synchronous requests, as the program's
// shutdown does; "wait": the request's own time-out has to end it.
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int timeoutMs = std::atoi(argv[1]);
    const bool abortAtQuit = std::strcmp(argv[2], "abort") == 0;
    std::unique_ptr<QTcpServer> server;
    {
        QCoreApplication app(argc, argv);
        server = std::make_unique<QTcpServer>();
        QTcpServer& silent = *server;
        if (!silent.listen(QHostAddress::LocalHost)) return 3;
        // Once the request is waiting on it, the program quits.
        QObject::connect(&silent, &QTcpServer::newConnection, &app, [&silent] {
            while (QTcpSocket* socket = silent.nextPendingConnection()) socket->setParent(&silent);
            std::printf("request waiting\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [abortAtQuit] {
            if (abortAtQuit) HttpClient::shared().abortSyncRequests();
            std::printf("shutdown complete\n");
            std::fflush(stdout);
        });
        const quint16 port = silent.serverPort();
        dispatchGlobal([port, timeoutMs] {
            HttpRequest request;
            request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/never").arg(port));
            request.timeoutMs = timeoutMs;
            const HttpResponse response = HttpClient::shared().sendSync(request);
            std::printf("request ended: %d%s\n", response.errorCode, response.cancelled ? " cancelled" : "");
            std::fflush(stdout);
        });
        app.exec();
        // The host stays silent until the worker is done (as the application
        // object's own wait would see it), then goes while Qt's network thread
        // can still tidy the connection up.
        QThreadPool::globalInstance()->waitForDone();
        server.reset();
    }
    std::printf("exited\n");
    return 0;
}
