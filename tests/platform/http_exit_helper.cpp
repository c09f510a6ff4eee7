// A program whose worker waits in a synchronous request on a host that
// accepts and never answers, while the program quits.
//
//   http_exit_helper <time-out ms> abort|wait|after
// "abort": the quit path aborts the synchronous requests, as the program's
// shutdown does; "wait": the request's own time-out has to end it; "after": a
// thread of its own asks once the application object is gone.
#include "platform/Dispatch.h"
#include "platform/HttpClient.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

void report(const HttpResponse& response) {
    std::printf("request ended: %d%s\n", response.errorCode, response.cancelled ? " cancelled" : "");
    std::fflush(stdout);
}

// Nothing is left to free what the thread would make for the request.
int askAfterTheApplication(int argc, char** argv, int timeoutMs) {
    quint16 port = 0;
    {
        QCoreApplication app(argc, argv);
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost)) return 3;
        port = server.serverPort();
    }
    std::thread late([port, timeoutMs] {
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/late").arg(port));
        request.timeoutMs = timeoutMs;
        report(HttpClient::shared().sendSync(request));
    });
    late.join();
    std::printf("shutdown complete\nexited\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const int timeoutMs = std::atoi(argv[1]);
    if (std::strcmp(argv[2], "after") == 0) return askAfterTheApplication(argc, argv, timeoutMs);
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
            report(HttpClient::shared().sendSync(request));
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
